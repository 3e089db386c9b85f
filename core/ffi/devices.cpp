// The notebook's device register, where each device keeps each note's file,
// and the clean-up of this machine's paths whose files are gone. The store
// checks the ids, names and platforms and keeps the current device; the
// bodies convert.
#include "core/ffi/bodies.hpp"

#include <string>
#include <utility>

#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::ffi::bodies {

// A name already registered gives that device back, as it was before this
// call saw it, and makes it this machine's.
std::shared_ptr<CoreFuture> register_device(const std::shared_ptr<MarblewickCore>& core, std::string name,
                                            std::string platform) {
  return core->notebook_call([name = std::move(name), platform = std::move(platform)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.register_device({.name = name, .platform = platform}));
  });
}

std::shared_ptr<CoreFuture> get_device(const std::shared_ptr<MarblewickCore>& core, std::string device_id) {
  return core->notebook_call([device_id = std::move(device_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_device({.device_id = device_id}));
  });
}

std::shared_ptr<CoreFuture> get_devices(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return converted_outcome(notebook.fetch_devices({})); });
}

std::shared_ptr<CoreFuture> touch_device(const std::shared_ptr<MarblewickCore>& core, std::string device_id) {
  return core->notebook_call([device_id = std::move(device_id)](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.touch_device({.device_id = device_id}));
  });
}

// Removing this machine's device leaves the notebook without a current
// device until one is registered again.
std::shared_ptr<CoreFuture> remove_device(const std::shared_ptr<MarblewickCore>& core, std::string device_id) {
  return core->notebook_call([device_id = std::move(device_id)](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.remove_device({.device_id = device_id}));
  });
}

std::shared_ptr<CoreFuture> get_device_mappings(const std::shared_ptr<MarblewickCore>& core, std::string device_id) {
  return core->notebook_call([device_id = std::move(device_id)](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_device_mappings({.device_id = device_id}));
  });
}

std::shared_ptr<CoreFuture> get_note_path(const std::shared_ptr<MarblewickCore>& core, std::string device_id,
                                          std::string note_id) {
  return core->notebook_call(
      [device_id = std::move(device_id), note_id = std::move(note_id)](local::LocalBackend& notebook) {
        return outcome_of_result(notebook.fetch_note_path({.device_id = device_id, .note_id = note_id}));
      });
}

// The path is kept as given: it need not exist, and reconciliation is what
// drops it once it names nothing.
std::shared_ptr<CoreFuture> set_note_path(const std::shared_ptr<MarblewickCore>& core, std::string device_id,
                                          std::string note_id, std::string local_path) {
  return core->notebook_call([device_id = std::move(device_id), note_id = std::move(note_id),
                              local_path = std::move(local_path)](local::LocalBackend& notebook) {
    return outcome_of_result(
        notebook.set_note_path({.device_id = device_id, .note_id = note_id, .local_path = local_path}));
  });
}

std::shared_ptr<CoreFuture> remove_note_path(const std::shared_ptr<MarblewickCore>& core, std::string device_id,
                                             std::string note_id) {
  return core->notebook_call(
      [device_id = std::move(device_id), note_id = std::move(note_id)](local::LocalBackend& notebook) {
        return outcome_of_result(notebook.remove_note_path({.device_id = device_id, .note_id = note_id}));
      });
}

std::shared_ptr<CoreFuture> reconcile_orphaned_mappings(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return converted_outcome(local::reconcile_orphaned_mappings(notebook)); });
}

}  // namespace mw::ffi::bodies
