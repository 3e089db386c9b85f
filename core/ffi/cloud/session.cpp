// PLACEHOLDER: replaced by the session bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> session_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
}  // namespace

std::shared_ptr<CoreFuture> connect_supabase(const std::shared_ptr<MarblewickCore>&, std::string, std::string, SecretBytes, SecretBytes, std::string, std::string, std::uint64_t) { return session_placeholder(); }
std::shared_ptr<CoreFuture> sign_out(const std::shared_ptr<MarblewickCore>&) { return session_placeholder(); }
std::shared_ptr<CoreFuture> disconnect_supabase(const std::shared_ptr<MarblewickCore>&) { return session_placeholder(); }
std::shared_ptr<CoreFuture> get_current_user(const std::shared_ptr<MarblewickCore>&) { return session_placeholder(); }
std::shared_ptr<CoreFuture> sync_device_to_cloud(const std::shared_ptr<MarblewickCore>&) { return session_placeholder(); }
std::shared_ptr<CoreFuture> enable_realtime(const std::shared_ptr<MarblewickCore>&) { return session_placeholder(); }
std::shared_ptr<CoreFuture> subscribe_all_user_tables(const std::shared_ptr<MarblewickCore>&) { return session_placeholder(); }
std::shared_ptr<CoreFuture> get_note_sync(const std::shared_ptr<MarblewickCore>&, std::string) { return session_placeholder(); }

}  // namespace mw::ffi::bodies
