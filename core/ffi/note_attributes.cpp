// A directory's notes, one note, the attributes of a note, and its removal
// with the file it has on this device. The attribute calls change the
// note's row only: its file keeps its name, place and text.
#include "core/ffi/bodies.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ffi/conversions.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/notefiles/note_service.hpp"

namespace mw::ffi::bodies {
std::shared_ptr<CoreFuture> list_notes(const std::shared_ptr<MarblewickCore>& core, std::string directory_id) {
  return core->notebook_call([directory_id = std::move(directory_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_notes({.directory_id = directory_id}));
  });
}

std::shared_ptr<CoreFuture> get_note(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([note_id = std::move(note_id)](local::LocalBackend& notebook) {
    return converted_outcome(local::fetch_note(notebook, note_id));
  });
}

std::shared_ptr<CoreFuture> rename_note(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                        std::string new_name) {
  // Refused before the notebook is asked for, so also while none is open.
  if (new_name.empty()) return missing_required_field();
  return core->notebook_call(
      [note_id = std::move(note_id), new_name = std::move(new_name)](local::LocalBackend& notebook) {
        return outcome_of_result(notebook.rename_note({.note_id = note_id, .name = new_name}));
      });
}

std::shared_ptr<CoreFuture> set_note_alias(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                           std::optional<std::string> alias) {
  return core->notebook_call([note_id = std::move(note_id), alias = std::move(alias)](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.update_note_alias({.note_id = note_id, .alias = alias}));
  });
}

std::shared_ptr<CoreFuture> toggle_note_pin(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([note_id = std::move(note_id)](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.toggle_note_pin({.note_id = note_id}));
  });
}

std::shared_ptr<CoreFuture> move_note(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                      std::string target_directory_id) {
  return core->notebook_call([note_id = std::move(note_id),
                              target_directory_id = std::move(target_directory_id)](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.move_note({.note_id = note_id, .directory_id = target_directory_id}));
  });
}

std::shared_ptr<CoreFuture> reorder_note(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                         std::int64_t new_sort_order) {
  return core->notebook_call([note_id = std::move(note_id), new_sort_order](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.reorder_note({.note_id = note_id, .sort_order = new_sort_order}));
  });
}

std::shared_ptr<CoreFuture> delete_note(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([note_id = std::move(note_id), paths = core->paths()](local::LocalBackend& notebook) {
    // Read first: the note's origin says what becomes of its file.
    auto note = local::fetch_note(notebook, note_id);
    if (!note) return CallOutcome::failed(FfiError::from(note.error()));
    // A file the notebook made goes through its writer, which keeps a text
    // another program writes into it as it goes.
    const auto seam = notebook.db().writer_seam();
    auto removed = NoteService(notebook).delete_note(*note, paths, NoteService::CreatedFile::Removed, &seam);
    if (!removed) return CallOutcome::failed(FfiError::from(removed.error()));
    return CallOutcome{};
  });
}

}  // namespace mw::ffi::bodies
