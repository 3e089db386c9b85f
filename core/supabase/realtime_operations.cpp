/*
 * Keeps one realtime connection in realtime_ and, beside it in subscriptions_, the channel lists
 * that have to outlive it. A list is identified by its configs, while its handle changes whenever
 * a channel is joined anew, so subscribe, rejoin and enable_realtime all write fresh handles back.
 * realtime_mutex_ guards both fields and mutex_ the session; connecting and joining run outside
 * realtime_mutex_, on copies taken under it. enable_realtime has to succeed before subscribe or
 * rejoin can do anything but report a disconnected client.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "core/security/canonical_uuid.hpp"
#include "core/supabase/client.hpp"

namespace mw::supabase {

namespace {

// The channel `known` names while the connection holds it (joined or
// joining), else a new one; a refused channel is left first, so that its
// old join stops waiting. With `refused_only`, a channel the connection
// gave up keeps its name too.
Result<realtime::SubscriptionHandle> join(realtime::RealtimeClient& live,
                                          std::optional<realtime::SubscriptionHandle> known,
                                          std::vector<realtime::PostgresChangeConfig> configs,
                                          bool refused_only = false) {
  if (known) {
    switch (live.join_status(*known).kind) {
      case realtime::JoinStatus::Kind::joined:
      case realtime::JoinStatus::Kind::waiting: return *known;
      case realtime::JoinStatus::Kind::refused: live.unsubscribe(*known); break;
      case realtime::JoinStatus::Kind::gone:
        // Handing back the known handle makes rejoin see no change, so the entry is neither stored
        // again nor counted.
        if (refused_only) return *known;
        break;
    }
  }
  return live.subscribe(std::move(configs));
}

}  // namespace

// Returns a shared owner, so a caller can go on using the connection after the lock is released,
// even if enable_realtime replaces it meanwhile.
std::shared_ptr<realtime::RealtimeClient> SupabaseClient::realtime_client() const {
  std::lock_guard lock(realtime_mutex_);
  return realtime_;
}

// Builds and connects the new client completely before anyone can see it: if connecting fails,
// realtime_ and subscriptions_ stay as they were.
Result<void> SupabaseClient::enable_realtime(const ops::EnableRealtime&) {
  realtime::RealtimeConfig config;
  {
    std::lock_guard lock(mutex_);
    // A connection made again after a long sleep comes before any request
    // renewed the session; a failed renewal is the service's to refuse.
    (void)ensure_valid_token();
    config = realtime::RealtimeConfig::make(base_url_, anon_key_.expose());
    // Without an access token the configuration keeps just the base URL and the anon key.
    if (auth_.access_token) config = std::move(config).with_access_token(auth_.access_token->expose());
  }
  auto fresh = std::make_shared<realtime::RealtimeClient>(std::move(config), seams_.realtime);
  if (auto connected = fresh->connect(); !connected) return connected;
  std::vector<Subscription> carried;
  {
    std::lock_guard lock(realtime_mutex_);
    carried = subscriptions_;
  }
  for (auto& subscription : carried) {
    auto joined = fresh->subscribe(subscription.configs);
    if (!joined) {
      // Kept under no handle: restore_subscriptions joins it later.
      spdlog::warn("Failed to join a realtime channel again on the new connection: {}", joined.error().display());
    }
    // A failed join does not fail the whole call; the entry stays in the list with a default
    // handle.
    subscription.handle = joined.value_or(realtime::SubscriptionHandle{});
  }
  // Declared outside the locked block, so that this reference to the old client is dropped only
  // after realtime_mutex_ is released.
  std::shared_ptr<realtime::RealtimeClient> previous;
  {
    std::lock_guard lock(realtime_mutex_);
    previous = std::exchange(realtime_, fresh);
    subscriptions_ = std::move(carried);
    // Emitted under the same lock that stores the new handles, so a poller that reads Reconnected
    // finds them in place. With no subscriptions carried over, as on a first connection, there is
    // no event.
    if (!subscriptions_.empty()) fresh->emit_event(realtime::RealtimeEvent(realtime::events::Reconnected{.attempt = 1}));
  }
  return {};
}

Result<void> SupabaseClient::subscribe_all_user_tables(const ops::SubscribeAllUserTables&) {
  const auto user = user_id();
  if (!user) return std::unexpected(Error::supabase("not authenticated"));
  auto id = security::validate_uuid(*user);
  if (!id) return std::unexpected(std::move(id.error()));
  // The filter is built from the validated id's text, not from the session's raw string.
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
  // All tables travel in one config list and so form one entry; its handle is not returned because
  // subscribe keeps it in subscriptions_.
  auto handle = subscribe(std::move(configs));
  if (!handle) return std::unexpected(std::move(handle.error()));
  return {};
}

// Subscribing twice with an equal list reuses the channel if it is joined or still waiting, and
// otherwise replaces the handle in the existing entry.
Result<realtime::SubscriptionHandle> SupabaseClient::subscribe(std::vector<realtime::PostgresChangeConfig> configs) {
  auto live = realtime_client();
  if (!live) return std::unexpected(Error::realtime_disconnected());
  std::optional<realtime::SubscriptionHandle> known;
  {
    std::lock_guard lock(realtime_mutex_);
    for (const auto& subscription : subscriptions_) {
      if (subscription.configs == configs) known = subscription.handle;
    }
  }
  // configs is passed as a copy because it is compared again, and perhaps stored, after the join.
  auto handle = join(*live, known, configs);
  if (!handle) return handle;
  std::lock_guard lock(realtime_mutex_);
  // Searched again, since the lock was released during the join and the list may have changed; an
  // iterator from the first search could be dangling.
  const auto same = std::ranges::find_if(subscriptions_, [&](const Subscription& s) { return s.configs == configs; });
  if (same != subscriptions_.end()) {
    same->handle = *handle;
  } else {
    subscriptions_.push_back({.configs = std::move(configs), .handle = *handle});
  }
  return handle;
}

Result<std::size_t> SupabaseClient::restore_subscriptions() { return rejoin(false); }
Result<std::size_t> SupabaseClient::rejoin_refused_subscriptions() { return rejoin(true); }

// Counts the entries whose handle changed. With one channel joined, one refused and one gone,
// restore_subscriptions joins two anew and returns 2, while rejoin_refused_subscriptions leaves
// the gone one alone and returns 1.
Result<std::size_t> SupabaseClient::rejoin(bool refused_only) {
  auto live = realtime_client();
  if (!live) return std::unexpected(Error::realtime_disconnected());
  {
    // A join the service refused offered a token that expired during the
    // outage; a due session is renewed before the lists are joined again.
    std::lock_guard lock(mutex_);
    (void)ensure_valid_token();
  }
  std::vector<Subscription> subscribed;
  {
    std::lock_guard lock(realtime_mutex_);
    subscribed = subscriptions_;
  }
  std::size_t restored = 0;
  for (auto& subscription : subscribed) {
    const realtime::SubscriptionHandle before = subscription.handle;
    auto handle = join(*live, before, subscription.configs, refused_only);
    // The first failure ends the pass and its count is not reported, but handles stored for
    // earlier entries stay, so a later call finds those channels held.
    if (!handle) return std::unexpected(std::move(handle.error()));
    if (*handle == before) continue;
    ++restored;
    std::lock_guard lock(realtime_mutex_);
    // Matched by configs, not by position, because the list may have changed since the copy; if
    // the entry is no longer there, nothing is stored.
    for (auto& kept : subscriptions_) {
      if (kept.configs == subscription.configs) kept.handle = *handle;
    }
  }
  return restored;
}

// With a connected client and no subscriptions this is true, as all_of holds for an empty list.
bool SupabaseClient::realtime_subscriptions_joined() const {
  std::lock_guard lock(realtime_mutex_);
  if (!realtime_ || realtime_->state().kind != realtime::ConnectionState::Kind::Connected) return false;
  return std::ranges::all_of(subscriptions_, [&](const Subscription& s) { return realtime_->joined(s.handle); });
}

std::optional<realtime::RealtimeEvent> SupabaseClient::poll_realtime_event() {
  std::lock_guard lock(realtime_mutex_);
  if (!realtime_) return std::nullopt;
  return realtime_->poll_event();
}

// Without a connection the event is dropped, not queued for a later one.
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
