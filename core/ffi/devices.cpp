// PLACEHOLDER: replaced by the devices bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> devices_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError devices_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::shared_ptr<CoreFuture> register_device(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> get_device(const std::shared_ptr<MarblewickCore>&, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> get_devices(const std::shared_ptr<MarblewickCore>&) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> touch_device(const std::shared_ptr<MarblewickCore>&, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> remove_device(const std::shared_ptr<MarblewickCore>&, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> get_device_mappings(const std::shared_ptr<MarblewickCore>&, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> get_note_path(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> set_note_path(const std::shared_ptr<MarblewickCore>&, std::string, std::string, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> remove_note_path(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return devices_placeholder(); }
std::shared_ptr<CoreFuture> reconcile_orphaned_mappings(const std::shared_ptr<MarblewickCore>&) { return devices_placeholder(); }

}  // namespace mw::ffi::bodies
