#include "core/ffi/cloud/frame.hpp"

#include <fmt/core.h>

namespace mw::ffi::cloud {

FfiError disconnected_during_sync() { return {FfiErrorKind::NetworkError, "Supabase disconnected during sync"}; }

std::expected<ClientTurn, FfiError> retake_client(MarblewickCore& core) {
  ClientTurn turn(core);
  if (!turn) return std::unexpected(disconnected_during_sync());
  return turn;
}

std::string directory_error_line(std::string_view name, std::string_view error) {
  return fmt::format("Directory '{}': {}", name, error);
}

std::string note_error_line(std::string_view name, std::string_view id, std::string_view detail) {
  return fmt::format("Note '{}' ({}): {}", name, id, detail);
}

}  // namespace mw::ffi::cloud
