// A note's version history on the open notebook: its snapshots, restoring
// one into the note, the line diff of two, and the note's own version
// number. The store checks the ids and caps the diff; the bodies convert.
#include "core/ffi/bodies.hpp"

#include <string>
#include <utility>

#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/sealed_saves.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> get_note_versions(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([note_id = std::move(note_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_note_versions({.note_id = note_id}));
  });
}

std::shared_ptr<CoreFuture> get_note_version(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                             std::int64_t version_number) {
  return core->notebook_call([note_id = std::move(note_id), version_number](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_note_version({.note_id = note_id, .version_number = version_number}));
  });
}

// The notebook's one restore: the snapshot's text saved over the note,
// which keeps the text it replaces, then recorded as its newest snapshot,
// made by no device and answered. A sealed note's plain snapshot is sealed
// with the vault's key first.
std::shared_ptr<CoreFuture> restore_note_version(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                                 std::int64_t version_number) {
  return core->notebook_call([core, note_id = std::move(note_id), version_number](local::LocalBackend& notebook) {
    auto sealed = sealed_save_texts(core);
    auto restored = local::restore_note_version(notebook, {.note_id = note_id,
                                                           .version_number = version_number,
                                                           .opened = std::move(sealed.opened),
                                                           .seal = std::move(sealed.seal)});
    if (!restored) return converted_outcome(Result<NoteVersion>(std::unexpected(std::move(restored.error()))));
    return converted_outcome(Result<NoteVersion>(std::move(restored->snapshot)));
  });
}

std::shared_ptr<CoreFuture> diff_note_versions(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                               std::int64_t from_version, std::int64_t to_version) {
  return core->notebook_call([note_id = std::move(note_id), from_version, to_version](local::LocalBackend& notebook) {
    return converted_outcome(
        notebook.diff_note_versions({.note_id = note_id, .from_version = from_version, .to_version = to_version}));
  });
}

std::shared_ptr<CoreFuture> get_note_version_number(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([note_id = std::move(note_id)](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.fetch_note_version_number({.note_id = note_id}));
  });
}

std::shared_ptr<CoreFuture> set_note_version_number(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                                    std::int64_t version) {
  return core->notebook_call([note_id = std::move(note_id), version](local::LocalBackend& notebook) {
    return outcome_of_result(local::set_note_version_number(notebook, note_id, version));
  });
}

}  // namespace mw::ffi::bodies
