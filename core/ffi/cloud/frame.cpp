/*
 * Gives the cloud bodies their shared error values and error lines, a second take of the client
 * slot, and one deletion routine whose request is picked by a member pointer.
 */
#include "core/ffi/cloud/frame.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include "core/supabase/client.hpp"

namespace mw::ffi::cloud {

FfiError disconnected_during_sync() { return {FfiErrorKind::NetworkError, "Supabase disconnected during sync"}; }

std::expected<ClientTurn, FfiError> retake_client(MarblewickCore& core) {
  ClientTurn turn(core);
  if (!turn) return std::unexpected(disconnected_during_sync());
  // A turn can only be moved, so it moves into the expected here and the local one is left empty.
  return turn;
}

std::expected<bool, FfiError> push_deletion(MarblewickCore& core, std::string_view kind, const std::string& id,
                                            Result<void> (supabase::SupabaseClient::*remove)(std::string_view)) {
  const ClientTurn client(core);
  if (!client) {
    spdlog::debug("sync_{}_deletion_to_cloud: Supabase not connected, skipping", kind);
    return false;
  }
  // A call binds tighter than `.*`, hence the parentheses; the error is built while the turn is
  // still held.
  if (auto removed = ((*client).*remove)(id); !removed) {
    return std::unexpected(
        FfiError{FfiErrorKind::NetworkError,
                 fmt::format("Failed to soft-delete {} from Supabase: {}", kind, removed.error().display())});
  }
  spdlog::info("Soft-deleted {} from Supabase {}_id={}", kind, kind, id);
  return true;
}

std::string directory_error_line(std::string_view name, std::string_view error) {
  return fmt::format("Directory '{}': {}", name, error);
}

std::string note_error_line(std::string_view name, std::string_view id, std::string_view detail) {
  return fmt::format("Note '{}' ({}): {}", name, id, detail);
}

}  // namespace mw::ffi::cloud
