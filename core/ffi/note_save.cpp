// An editor's whole text saved by the notebook's one save, in one call: the
// row and the file read once, the file compared with what the editor was
// shown, the hidden block put back, the version checked, and the file
// replaced only while it holds what was read. A sealed note's text is
// sealed once its block is back (a text sealed already is kept as it is).
// No expected version: the stored one. The caller may ask for the edits to
// be kept beside a file another program changed (the answer names the
// copy) and for a file gone to be written anew at the note's place.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/sealed_saves.hpp"
#include "core/ffi/sealed_text.hpp"
#include "core/local/note_text.hpp"

namespace mw::ffi {

SealedSaveTexts sealed_save_texts(const std::shared_ptr<MarblewickCore>& core) {
  return {
      .opened = [core](const std::string& file_text) -> Result<std::string> {
        return core->with_key([&file_text](const encryption::EncryptionKey* key) -> Result<std::string> {
          if (key == nullptr) return std::unexpected(Error::vault_locked());
          auto opened = open_sealed_text(*key, file_text);
          if (!opened) return std::unexpected(Error::encryption(opened.error().message));
          return std::move(*opened);
        });
      },
      .seal = [core](std::string text) -> Result<std::string> {
        return core->with_key([&text](const encryption::EncryptionKey* key) -> Result<std::string> {
          if (key == nullptr) return std::unexpected(Error::vault_locked());
          return encryption::encrypt_to_text(*key, text);
        });
      },
  };
}

}  // namespace mw::ffi

namespace mw::ffi::bodies {
namespace {

FfiNoteSaved answered(local::NoteSaved saved) {
  if (saved.outcome == local::NoteSaved::Outcome::Conflict) {
    return {FfiNoteSaved::Conflict{to_ffi(std::move(*saved.conflict))}};
  }
  if (saved.outcome == local::NoteSaved::Outcome::ChangedOnDisk) {
    std::optional<std::string> copy;
    if (saved.conflict_copy) copy = saved.conflict_copy->string();
    return {FfiNoteSaved::ChangedOnDisk{.conflict_copy = std::move(copy)}};
  }
  return {FfiNoteSaved::Saved{.new_version = saved.version}};
}

}  // namespace

std::shared_ptr<CoreFuture> save_note_text(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                           std::string content, bool shown,
                                           std::optional<std::int64_t> expected_version,
                                           std::optional<std::string> seen_display, bool recreate_missing,
                                           bool copy_on_change) {
  return core->notebook_call([core, note_id = std::move(note_id), content = std::move(content), shown,
                              expected_version, seen_display = std::move(seen_display), recreate_missing,
                              copy_on_change](
                                 local::LocalBackend& notebook) mutable -> CallOutcome {
    local::NoteSave save{.note_id = note_id,
                         .text = std::move(content),
                         .shown = shown,
                         .expected_version = expected_version,
                         .seen_display = std::move(seen_display),
                         .recreate_missing = recreate_missing,
                         .copy_on_change = copy_on_change};
    // Used only where the note's row says it is sealed.
    auto sealed = sealed_save_texts(core);
    save.opened = std::move(sealed.opened);
    save.seal = std::move(sealed.seal);
    auto saved = local::save_note_text(notebook, save);
    if (!saved) return CallOutcome::failed(FfiError::from(std::move(saved.error())));
    // A file gone is answered as reading the note answers it.
    if (saved->outcome == local::NoteSaved::Outcome::NotFound) return CallOutcome::failed(FfiError::from(*saved->missing));
    return outcome_of<FfiNoteSaved>(answered(std::move(*saved)));
  });
}

}  // namespace mw::ffi::bodies
