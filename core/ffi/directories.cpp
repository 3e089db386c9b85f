// The directories of the open notebook: listing, creating, renaming,
// removing, moving and reordering, and the root. The root anchors the whole
// tree: it may be renamed, but never removed, moved or reordered.
#include "core/ffi/bodies.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ffi/conversions.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"

namespace mw::ffi::bodies {
namespace {

// Compared as passed, before any read: the refusal must not depend on what
// the store would make of another spelling of the id.
bool is_notebook_root_directory(const local::LocalBackend& notebook, std::string_view directory_id) {
  // The root's id comes from the notebook, so this test can run only inside a notebook call,
  // unlike the checks for an empty name.
  return directory_id == notebook.root_id();
}

// The kind brings its own prefix when displayed: "access denied" reads "Permission denied: access
// denied".
CallOutcome root_directory_refused(std::string message) {
  return CallOutcome::failed({FfiErrorKind::PermissionDenied, std::move(message)});
}


}  // namespace

std::shared_ptr<CoreFuture> list_directories(const std::shared_ptr<MarblewickCore>& core, std::string parent_id) {
  // The id is moved into the closure, which thus refers to none of this call's parameters and may
  // run after they are gone.
  return core->notebook_call([parent_id = std::move(parent_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_directories({.parent_id = parent_id}));
  });
}

std::shared_ptr<CoreFuture> create_directory(const std::shared_ptr<MarblewickCore>& core, std::string parent_id,
                                             std::string name) {
  // Refused before the notebook is asked for, so also while none is open.
  if (name.empty()) return missing_required_field();
  // Only the empty name is stopped above; a name of spaces goes on to the notebook, whose answer
  // is passed back.
  return core->notebook_call(
      [parent_id = std::move(parent_id), name = std::move(name)](local::LocalBackend& notebook) {
        return converted_outcome(notebook.add_directory({.parent_id = parent_id, .name = name}));
      });
}

std::shared_ptr<CoreFuture> rename_directory(const std::shared_ptr<MarblewickCore>& core, std::string directory_id,
                                             std::string new_name) {
  // Answered without a notebook, as in `create_directory`. The id is not looked at here, so an
  // empty name is reported even when the directory does not exist.
  if (new_name.empty()) return missing_required_field();
  return core->notebook_call(
      [directory_id = std::move(directory_id), new_name = std::move(new_name)](local::LocalBackend& notebook) {
        return outcome_of_result(notebook.rename_directory({.directory_id = directory_id, .name = new_name}));
      });
}

std::shared_ptr<CoreFuture> delete_directory(const std::shared_ptr<MarblewickCore>& core, std::string directory_id) {
  return core->notebook_call([directory_id = std::move(directory_id)](local::LocalBackend& notebook) {
    // Has to come before the removal, since the refusal is decided here and not read from the
    // notebook's answer.
    if (is_notebook_root_directory(notebook, directory_id)) return root_directory_refused("access denied");
    return outcome_of_result(notebook.remove_directory({.directory_id = directory_id}));
  });
}

std::shared_ptr<CoreFuture> move_directory(const std::shared_ptr<MarblewickCore>& core, std::string directory_id,
                                           std::string new_parent_id) {
  return core->notebook_call(
      [directory_id = std::move(directory_id), new_parent_id = std::move(new_parent_id)](local::LocalBackend& notebook) {
        // Only the directory being moved is tested. The new parent may well be the root, which is
        // how a directory gets back to the top level; whether the target is otherwise allowed is
        // left to `move_directory`.
        if (is_notebook_root_directory(notebook, directory_id)) return root_directory_refused("access denied");
        return outcome_of_result(notebook.move_directory({.directory_id = directory_id, .parent_id = new_parent_id}));
      });
}

// The sort order is handed on as it is: negative or already used values are not checked here.
std::shared_ptr<CoreFuture> reorder_directory(const std::shared_ptr<MarblewickCore>& core, std::string directory_id,
                                              std::int64_t new_sort_order) {
  return core->notebook_call([directory_id = std::move(directory_id), new_sort_order](local::LocalBackend& notebook) {
    if (is_notebook_root_directory(notebook, directory_id)) {
      // Has its own message, unlike removing and moving, so callers that compare texts see two
      // different refusals of the same kind.
      return root_directory_refused("cannot reorder root directory");
    }
    return outcome_of_result(
        notebook.reorder_directory({.directory_id = directory_id, .sort_order = new_sort_order}));
  });
}

std::shared_ptr<CoreFuture> get_root_directory(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call([](local::LocalBackend& notebook) {
    // The id is read when the call runs, so it belongs to the notebook being worked on; the root
    // then takes the same path as another directory, errors included.
    return converted_outcome(notebook.fetch_directory({.directory_id = notebook.root_id()}));
  });
}

}  // namespace mw::ffi::bodies
