/*
 * Builds the list of table changes a channel subscribes to and turns that list into JSON. The
 * builder's entries go through `add`, which stamps each one with the filter held at that moment,
 * so setting or resetting `filter_` affects later entries only. The chained calls consume the
 * builder and hand it on by move. The one state shared between callers is the process-wide id
 * counter, from which `ChannelState::create` takes a fresh handle.
 */
#include "core/supabase/realtime/subscription.hpp"

#include <atomic>

#include "core/security/canonical_uuid.hpp"

namespace mw::supabase::realtime {

namespace {

// Starts at 1, so a drawn id differs from the 0 a default-made handle or channel state holds.
std::atomic<std::uint64_t> next_subscription_id{1};

}  // namespace

nlohmann::json change_entry_json(const PostgresChangeConfig& config) {
  nlohmann::json out = {{"event", config.event}, {"schema", config.schema}, {"table", config.table}};
  if (config.filter) out["filter"] = *config.filter;
  return out;
}

nlohmann::json change_list_json(const std::vector<PostgresChangeConfig>& configs) {
  // Made an array explicitly: an empty change list then serialises as [] and not as null.
  nlohmann::json out = nlohmann::json::array();
  for (const PostgresChangeConfig& config : configs) out.push_back(change_entry_json(config));
  return out;
}

void SubscriptionBuilder::add(std::string_view table) {
  configs_.push_back(PostgresChangeConfig{.event = "*", .schema = "public", .table = std::string(table), .filter = filter_});
}

SubscriptionBuilder SubscriptionBuilder::table(std::string_view table) && {
  add(table);
  return std::move(*this);
}

SubscriptionBuilder SubscriptionBuilder::with_filter(std::optional<std::string> filter) && {
  filter_ = std::move(filter);
  return std::move(*this);
}

Result<void> SubscriptionBuilder::filter_by_user(const std::optional<std::string>& user_id) {
  // Without an id the filter stays as it was, so one set through `with_filter` still applies to
  // the tables added next.
  if (!user_id) return {};
  auto id = security::validate_uuid(*user_id);
  if (!id) return std::unexpected(std::move(id.error()));
  // Uses the text of the validated id and not the caller's string, so nothing but a UUID can enter
  // the filter expression.
  filter_ = "user_id=eq." + id->text();
  return {};
}

Result<SubscriptionBuilder> SubscriptionBuilder::sync_tables(const std::optional<std::string>& user_id) && {
  if (auto filtered = filter_by_user(user_id); !filtered) return std::unexpected(std::move(filtered.error()));
  for (std::string_view table : {"notes", "note_versions", "conflicts", "directories"}) add(table);
  filter_.reset();
  return std::move(*this);
}

Result<SubscriptionBuilder> SubscriptionBuilder::metadata_tables(const std::optional<std::string>& user_id) && {
  if (auto filtered = filter_by_user(user_id); !filtered) return std::unexpected(std::move(filtered.error()));
  add("tags");
  add("workspaces");
  // Must stand between the two pairs: a reset further down would put the user filter on the last
  // two tables as well.
  filter_.reset();
  add("note_tags");
  add("note_workspaces");
  return std::move(*this);
}

SubscriptionHandle SubscriptionHandle::next() noexcept {
  // Relaxed order is enough because callers need distinct numbers only; no other data is published
  // through the counter.
  return SubscriptionHandle{next_subscription_id.fetch_add(1, std::memory_order_relaxed)};
}

ChannelState ChannelState::create(std::string topic, std::vector<PostgresChangeConfig> configs, std::string join_ref) {
  const SubscriptionHandle handle = SubscriptionHandle::next();
  return ChannelState{.topic = std::move(topic),
                      .configs = std::move(configs),
                      .join_ref = std::move(join_ref),
                      .join_sent_at = std::chrono::steady_clock::now(),
                      .handle_id = handle.id,
                      .joined = false};
}

}  // namespace mw::supabase::realtime
