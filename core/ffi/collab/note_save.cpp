// An editor's whole text saved by the notebook's one save, in one call: the
// file read once and compared with what the editor was shown, the version
// checked, and the file replaced only while it holds what was read. A sealed
// note's text is sealed first (a text sealed already is kept as it is).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/sealed_text.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::ffi::bodies {
namespace {

// `text` as a sealed note's file holds it.
std::expected<std::string, FfiError> sealed_for_file(const MarblewickCore& core, std::string text) {
  return core.with_key([&text](const encryption::EncryptionKey* key) -> std::expected<std::string, FfiError> {
    if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
    if (open_sealed_text(*key, text)) return std::move(text);
    auto sealed = encryption::encrypt_to_text(*key, text);
    if (!sealed) return std::unexpected(FfiError{FfiErrorKind::EncryptionError, sealed.error().display()});
    return std::move(*sealed);
  });
}

FfiNoteSaved answered(local::NoteSaved saved) {
  if (saved.outcome == local::NoteSaved::Outcome::Conflict) {
    return {FfiNoteSaved::Conflict{to_ffi(std::move(*saved.conflict))}};
  }
  if (saved.outcome == local::NoteSaved::Outcome::ChangedOnDisk) return {FfiNoteSaved::ChangedOnDisk{}};
  return {FfiNoteSaved::Saved{.new_version = saved.version}};
}

}  // namespace

std::shared_ptr<CoreFuture> save_note_text(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                           std::string content, std::int64_t expected_version,
                                           std::optional<std::string> seen_display) {
  return core->notebook_call([core, note_id = std::move(note_id), content = std::move(content), expected_version,
                              seen_display = std::move(seen_display)](local::LocalBackend& notebook) mutable
                             -> CallOutcome {
    auto note = local::fetch_note(notebook, note_id);
    if (!note) return CallOutcome::failed(FfiError::from(std::move(note.error())));
    local::NoteSave save{.note_id = note_id,
                         .text = std::move(content),
                         .expected_version = expected_version,
                         .seen_display = std::move(seen_display),
                         .copy_on_change = false};
    if (note->is_encrypted) {
      auto sealed = sealed_for_file(*core, std::move(save.text));
      if (!sealed) return CallOutcome::failed(std::move(sealed.error()));
      save.text = std::move(*sealed);
      save.opened = [core](const std::string& file_text) -> Result<std::string> {
        auto opened = core->with_key([&file_text](const encryption::EncryptionKey* key)
                                         -> std::expected<std::string, FfiError> {
          if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
          return open_sealed_text(*key, file_text);
        });
        if (!opened) return std::unexpected(Error::encryption(opened.error().message));
        return std::move(*opened);
      };
    }
    auto saved = local::save_note_text(notebook, save);
    if (!saved) return CallOutcome::failed(FfiError::from(std::move(saved.error())));
    // A file gone is answered as reading the note answers it.
    if (saved->outcome == local::NoteSaved::Outcome::NotFound) return CallOutcome::failed(FfiError::from(*saved->missing));
    return outcome_of<FfiNoteSaved>(answered(std::move(*saved)));
  });
}

}  // namespace mw::ffi::bodies
