// The signed-in user's synced settings.

#include "core/supabase/client.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/settings_rows.hpp"

namespace mw::supabase {

// Sends no user filter, so the server decides which rows come back, and the first one is taken as
// the settings. An empty optional means the request succeeded without a row, which a caller must
// tell apart from an error.
Result<std::optional<UserSettingsRecord>> SupabaseClient::fetch_user_settings(const ops::FetchUserSettings&) {
  std::lock_guard lock(mutex_);
  auto reply = accepted_quietly(get_with_query("user_settings", {{"select", "*"}}), "fetch user settings failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<UserSettingsRecord>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::optional<UserSettingsRecord>();
  return std::optional<UserSettingsRecord>(std::move(rows->front()));
}

Result<void> SupabaseClient::save_user_settings(const ops::SaveUserSettings& request) {
  std::lock_guard lock(mutex_);
  const UpsertUserSettings body{.p_settings = request.settings, .p_sync_enabled = request.sync_enabled};
  auto reply = post_rpc("upsert_user_settings", json::to_string(body));
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Tested before accepted_quietly consumes the reply, so a 401 gets this fixed message rather
  // than whatever that step makes of it.
  if (reply->status == 401) return std::unexpected(Error::supabase("authentication rejected"));
  reply = accepted_quietly(std::move(reply), "save user settings failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

}  // namespace mw::supabase
