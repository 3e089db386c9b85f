// One-way file mirrors of the open notebook: set up, changed, removed and
// copied. The notebook's own mirror operations do all of it (the path
// checks, the mirror rules, the copy without the metadata block), the same
// ones the terminal and the daemon use; the bodies only convert.
#include "core/ffi/bodies.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/ffi/conversions.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"

namespace mw::ffi::bodies {

// Both paths are required, and one empty path is enough to refuse: a source of "a.md" with a
// target of "" never reaches the notebook.
std::shared_ptr<CoreFuture> create_mirror(const std::shared_ptr<MarblewickCore>& core, std::string source_path,
                                          std::string target_path) {
  // Refused before the notebook is asked for, so also while none is open.
  if (source_path.empty() || target_path.empty()) return missing_required_field();
  // Moves both paths into the body, so the check above has to come first.
  return core->notebook_call(
      [source_path = std::move(source_path), target_path = std::move(target_path)](local::LocalBackend& notebook) {
        // The request's fields are set by name, which keeps two strings of the same type from
        // being swapped unnoticed.
        return converted_outcome(notebook.create_mirror({.source_path = source_path, .target_path = target_path}));
      });
}

// Lists without a filter; `get_source_mirrors` is the call that narrows by source path.
std::shared_ptr<CoreFuture> get_mirrors(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return converted_outcome(notebook.fetch_mirrors({})); });
}

// The path is handed on as given, with no check for an empty one here.
std::shared_ptr<CoreFuture> get_source_mirrors(const std::shared_ptr<MarblewickCore>& core, std::string source_path) {
  return core->notebook_call([source_path = std::move(source_path)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_source_mirrors({.source_path = source_path}));
  });
}

// Looks up by the mirror's id, not by a path; a failed lookup is answered with the notebook's own
// error.
std::shared_ptr<CoreFuture> get_mirror(const std::shared_ptr<MarblewickCore>& core, std::string mirror_id) {
  return core->notebook_call([mirror_id = std::move(mirror_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_mirror({.mirror_id = mirror_id}));
  });
}

// Both settings are optional and passed on as they come, so an absent `enabled` stays distinct
// from false. An empty `target_path` is not refused here as it is in `create_mirror`.
std::shared_ptr<CoreFuture> update_mirror(const std::shared_ptr<MarblewickCore>& core, std::string mirror_id,
                                          std::optional<bool> enabled, std::optional<std::string> target_path) {
  return core->notebook_call([mirror_id = std::move(mirror_id), enabled,
                              target_path = std::move(target_path)](local::LocalBackend& notebook) {
    return converted_outcome(
        notebook.update_mirror({.mirror_id = mirror_id, .enabled = enabled, .target_path = target_path}));
  });
}

// `delete_target` is only handed on: this body touches no file itself.
std::shared_ptr<CoreFuture> remove_mirror(const std::shared_ptr<MarblewickCore>& core, std::string mirror_id,
                                          bool delete_target) {
  // The flag is captured by value, like the id, since the body may not refer to this function's
  // parameters.
  return core->notebook_call([mirror_id = std::move(mirror_id), delete_target](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.remove_mirror({.mirror_id = mirror_id, .delete_target = delete_target}));
  });
}

// The narrowest of the three copying calls: one mirror, chosen by id.
std::shared_ptr<CoreFuture> sync_mirror(const std::shared_ptr<MarblewickCore>& core, std::string mirror_id) {
  return core->notebook_call([mirror_id = std::move(mirror_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.sync_mirror({.mirror_id = mirror_id}));
  });
}

// Copies for one source, which may have several mirrors, in a single notebook call instead of one
// `sync_mirror` per id.
std::shared_ptr<CoreFuture> sync_source_mirrors(const std::shared_ptr<MarblewickCore>& core,
                                                std::string source_path) {
  return core->notebook_call([source_path = std::move(source_path)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.sync_source_mirrors({.source_path = source_path}));
  });
}

// Takes no selection, so the request is empty and the choice of mirrors is the notebook's.
std::shared_ptr<CoreFuture> sync_all_mirrors(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return converted_outcome(notebook.sync_all_mirrors({})); });
}

// Takes a bare path, not a mirror's id, so a caller can ask about a file without first looking up
// its mirrors.
std::shared_ptr<CoreFuture> get_mirror_status_for_path(const std::shared_ptr<MarblewickCore>& core,
                                                       std::string path) {
  return core->notebook_call([path = std::move(path)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.get_mirror_status_for_path({.path = path}));
  });
}

}  // namespace mw::ffi::bodies
