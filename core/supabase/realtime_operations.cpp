#include <utility>

#include "core/security/canonical_uuid.hpp"
#include "core/supabase/client.hpp"

namespace mw::supabase {

std::shared_ptr<realtime::RealtimeClient> SupabaseClient::realtime_client() const {
  std::lock_guard lock(realtime_mutex_);
  return realtime_;
}

Result<void> SupabaseClient::enable_realtime(const ops::EnableRealtime&) {
  realtime::RealtimeConfig config;
  {
    std::lock_guard lock(mutex_);
    config = realtime::RealtimeConfig::make(base_url_, anon_key_.expose());
    if (auth_.access_token) config = std::move(config).with_access_token(auth_.access_token->expose());
  }
  auto fresh = std::make_shared<realtime::RealtimeClient>(std::move(config), seams_.realtime);
  if (auto connected = fresh->connect(); !connected) return connected;
  std::shared_ptr<realtime::RealtimeClient> previous;
  {
    std::lock_guard lock(realtime_mutex_);
    previous = std::exchange(realtime_, std::move(fresh));
  }
  return {};
}

Result<void> SupabaseClient::subscribe_all_user_tables(const ops::SubscribeAllUserTables&) {
  const auto user = user_id();
  if (!user) return std::unexpected(Error::supabase("not authenticated"));
  auto id = security::validate_uuid(*user);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::string own = "user_id=eq." + id->text();
  auto synced = realtime::SubscriptionBuilder().sync_tables(user);
  if (!synced) return std::unexpected(std::move(synced.error()));
  auto metadata = std::move(*synced).with_filter(own).table("devices").table("device_note_mappings").metadata_tables(user);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  auto configs = std::move(*metadata)
                     .table("teams")
                     .table("team_members")
                     .table("team_invitations")
                     .table("shared_workspaces")
                     .table("shared_workspace_notes")
                     .with_filter(own)
                     .table("file_mirrors")
                     .build();
  auto handle = subscribe(std::move(configs));
  if (!handle) return std::unexpected(std::move(handle.error()));
  return {};
}

Result<realtime::SubscriptionHandle> SupabaseClient::subscribe(std::vector<realtime::PostgresChangeConfig> configs) {
  auto live = realtime_client();
  if (!live) return std::unexpected(Error::realtime_disconnected());
  return live->subscribe(std::move(configs));
}

std::optional<realtime::RealtimeEvent> SupabaseClient::poll_realtime_event() {
  std::lock_guard lock(realtime_mutex_);
  if (!realtime_) return std::nullopt;
  return realtime_->poll_event();
}

void SupabaseClient::emit_realtime_event(realtime::RealtimeEvent event) {
  std::lock_guard lock(realtime_mutex_);
  if (realtime_) realtime_->emit_event(std::move(event));
}

std::optional<realtime::RealtimeHealth> SupabaseClient::realtime_health() {
  auto live = realtime_client();
  if (!live) return std::nullopt;
  return live->health();
}

}  // namespace mw::supabase
