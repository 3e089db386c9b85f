// A note's whole text replaced only while it still has the version its
// editor started from; a stale edit becomes a conflict to resolve. The text
// is stored as given, never sealed: the caller's bytes are the file's.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/sealed_saves.hpp"
#include "core/local/note_text.hpp"
#include "core/security/integrity.hpp"
#include "core/security/validation.hpp"

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> update_note_content_versioned(const std::shared_ptr<MarblewickCore>& core,
                                                          std::string note_id, std::string content,
                                                          std::int64_t expected_version) {
  return core->notebook_call([note_id = std::move(note_id), content = std::move(content),
                              expected_version](local::LocalBackend& notebook) mutable -> CallOutcome {
    std::string hash = security::compute_content_hash(content);
    return converted_outcome(notebook.update_note_content_versioned({.note_id = note_id,
                                                                     .content = std::move(content),
                                                                     .expected_version = expected_version,
                                                                     .content_hash = std::move(hash)}));
  });
}

namespace {

// The save's answer as the versioned update answers it; a save that wrote
// nothing (a file gone, or changed by another program, the text then kept
// beside it) is refused with the reason.
Result<UpdateResult> update_result_of(Result<local::NoteSaved> saved) {
  if (!saved) return std::unexpected(std::move(saved.error()));
  switch (saved->outcome) {
    case local::NoteSaved::Outcome::Saved:
      return UpdateResult{UpdateResult::Success{saved->version}};
    case local::NoteSaved::Outcome::Conflict:
      return UpdateResult{UpdateResult::Conflict{std::move(*saved->conflict)}};
    case local::NoteSaved::Outcome::NotFound:
    case local::NoteSaved::Outcome::ChangedOnDisk:
      break;
  }
  return std::unexpected(local::unsaved_text_error(std::move(*saved)));
}

}  // namespace

std::shared_ptr<CoreFuture> update_note_content_versioned_over(const std::shared_ptr<MarblewickCore>& core,
                                                               std::string note_id, std::string content,
                                                               std::int64_t expected_version,
                                                               std::optional<std::string> read_content) {
  return core->notebook_call([core, note_id = std::move(note_id), content = std::move(content), expected_version,
                              read_content = std::move(read_content)](
                                 local::LocalBackend& notebook) mutable -> CallOutcome {
    // A text the write would refuse is refused before anything is read.
    if (auto id = security::validate_uuid(note_id); !id) return CallOutcome::failed(FfiError::from(id.error()));
    auto checked = security::validate_note_content(std::move(content));
    if (!checked) return CallOutcome::failed(FfiError::from(checked.error()));
    local::NoteSave save{.note_id = note_id,
                         .text = std::move(*checked),
                         .expected_version = expected_version,
                         .recreate_missing = true,
                         .as_given = true};
    if (read_content) {
      save.read_hash = security::compute_content_hash(*read_content);
      // A sealed note's present text is compared as the caller read it:
      // opened, which a locked vault refuses before anything is written.
      save.opened = sealed_save_texts(core).opened;
    }
    return converted_outcome(update_result_of(local::save_note_text(notebook, save)));
  });
}

}  // namespace mw::ffi::bodies
