// PLACEHOLDER: replaced by the body of open_local_backend.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> open_local_backend(const std::shared_ptr<MarblewickCore>&, std::string) {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}

}  // namespace mw::ffi::bodies
