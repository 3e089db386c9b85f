#pragma once

// What a realtime channel listens to and what the client remembers of it.
//
// `SubscriptionBuilder` assembles a channel's change list with this
// system's defaults (every event, schema "public") and, for the tables it is
// told to filter, the row filter "user_id=eq.<user id>" that restricts a
// table's feed to the user's own rows.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::supabase::realtime {

struct PostgresChangeConfig {
  std::string event;
  std::string schema;
  std::string table;
  std::optional<std::string> filter;

  bool operator==(const PostgresChangeConfig&) const = default;
};

// The entry as a join frame carries it: "event", "schema", "table" and,
// only when there is one, "filter" (keys in ascending byte order).
[[nodiscard]] nlohmann::json change_entry_json(const PostgresChangeConfig& config);
// A change list as the "postgres_changes" array of a join's "config".
[[nodiscard]] nlohmann::json change_list_json(const std::vector<PostgresChangeConfig>& configs);

class SubscriptionBuilder {
 public:
  SubscriptionBuilder() = default;

  // One entry for `table` with event "*", schema "public" and the current
  // filter.
  [[nodiscard]] SubscriptionBuilder table(std::string_view table) &&;
  // The filter the next entries take (none: every row the service shows).
  [[nodiscard]] SubscriptionBuilder with_filter(std::optional<std::string> filter) &&;
  // "notes", "note_versions", "conflicts", "directories", filtered by the
  // user when an id is given (else by the current filter); the builder
  // holds no filter afterwards. An id that is no UUID is the validation
  // error of `validate_uuid`, and the builder is gone.
  [[nodiscard]] Result<SubscriptionBuilder> sync_tables(const std::optional<std::string>& user_id) &&;
  // "tags" and "workspaces" filtered as above, then "note_tags" and
  // "note_workspaces" unfiltered; the builder holds no filter afterwards.
  [[nodiscard]] Result<SubscriptionBuilder> metadata_tables(const std::optional<std::string>& user_id) &&;

  const std::vector<PostgresChangeConfig>& configs() const noexcept { return configs_; }
  const std::optional<std::string>& filter() const noexcept { return filter_; }
  // The list, leaving the builder empty.
  [[nodiscard]] std::vector<PostgresChangeConfig> build() && { return std::move(configs_); }

 private:
  Result<void> filter_by_user(const std::optional<std::string>& user_id);
  void add(std::string_view table);

  std::vector<PostgresChangeConfig> configs_;
  std::optional<std::string> filter_;
};

// Names one subscription request; ids come from one process-wide counter
// that starts at 1, whichever thread draws them.
struct SubscriptionHandle {
  std::uint64_t id = 0;

  [[nodiscard]] static SubscriptionHandle next() noexcept;
  bool operator==(const SubscriptionHandle&) const = default;
};

// One channel of the client, kept under its topic.
struct ChannelState {
  std::string topic;
  std::vector<PostgresChangeConfig> configs;
  // The ref of the latest join sent; a reply carrying it as its join ref
  // confirms the channel.
  std::string join_ref;
  std::chrono::steady_clock::time_point join_sent_at;
  std::uint64_t handle_id = 0;
  bool joined = false;
  // The reason the service refused the latest join.
  std::optional<std::string> refusal;

  // A new handle's id, unjoined, sent now.
  [[nodiscard]] static ChannelState create(std::string topic, std::vector<PostgresChangeConfig> configs,
                                           std::string join_ref);
};

}  // namespace mw::supabase::realtime
