// The error log of the home's data directory, read and emptied without the
// notebook: the file every front end's bug report reads.
#include "core/ffi/bodies.hpp"

#include <filesystem>
#include <utility>

#include "core/daemon/error_log.hpp"
#include "core/ffi/conversions.hpp"

namespace mw::ffi::bodies {
namespace {

// Without a home the data directory answers: an open notebook's, or the
// reason there is none.
std::expected<std::filesystem::path, FfiError> error_log_file(const MarblewickCore& core) {
  if (auto path = daemon::error_log_path(core.paths())) return std::move(*path);
  auto data = core.data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  return *data / "errors.log";
}

}  // namespace

std::expected<std::vector<FfiErrorLogEntry>, FfiError> get_recent_errors(MarblewickCore& core, std::uint32_t count) {
  auto path = error_log_file(core);
  if (!path) return std::unexpected(std::move(path.error()));
  return to_ffi(daemon::FileErrorCapture(std::move(*path)).get_recent(count));
}

std::expected<void, FfiError> clear_error_log(MarblewickCore& core) {
  auto path = error_log_file(core);
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto cleared = daemon::FileErrorCapture(std::move(*path)).clear(); !cleared) {
    return std::unexpected(FfiError{FfiErrorKind::IoError, "Failed to clear error log: " + cleared.error().display()});
  }
  return {};
}

}  // namespace mw::ffi::bodies
