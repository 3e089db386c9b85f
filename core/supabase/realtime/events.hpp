#pragma once

// `RealtimeEvent`: the one value the realtime client hands on. Either a
// change of one row of the user's tables, carrying the decoded row, or a
// notice about the connection, the channels or the user's teams. Events are
// moved from producer to consumer, never copied.
//
// An insert carries the new row as `record`, an update the old and the new
// row (`old`, `new_`), a delete the old row. An old row may be partial: a
// table that does not send full old rows gives its key columns only.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "core/data/json/codec.hpp"
#include "core/data/json/describe.hpp"
#include "core/platform/channel.hpp"
#include "core/supabase/realtime/records.hpp"

namespace mw::supabase::realtime {

// The row image before a change. A `partial` one held only the key columns
// (`key_columns<R>`): those fields are set, the others are empty.
template <class R>
struct OldRow {
  R row;
  bool partial = false;
};

namespace events {

#define MW_TABLE_CHANGE_Insert(Variant, Record) \
  struct Variant {                              \
    Record record;                              \
  };                                            \
  MW_RECORD(Variant, MW_FIELD(record));
#define MW_TABLE_CHANGE_Update(Variant, Record) \
  struct Variant {                              \
    OldRow<Record> old;                         \
    Record new_;                                \
  };                                            \
  MW_RECORD(Variant, MW_FIELD(old), ::mw::json::field("new", &Self::new_));
#define MW_TABLE_CHANGE_Delete(Variant, Record) \
  struct Variant {                              \
    OldRow<Record> old;                         \
  };                                            \
  MW_RECORD(Variant, MW_FIELD(old));
#define MW_TABLE_CHANGE(Kind, Variant, Record, table) MW_TABLE_CHANGE_##Kind(Variant, Record)
#include "core/supabase/realtime/table_changes.def"
#undef MW_TABLE_CHANGE
#undef MW_TABLE_CHANGE_Insert
#undef MW_TABLE_CHANGE_Update
#undef MW_TABLE_CHANGE_Delete

// The websocket is open.
struct Connected {};

struct Reconnected {
  std::uint32_t attempt = 0;
};
MW_RECORD(Reconnected, MW_FIELD(attempt));

// A connection was lost, whatever took it (closed, reset, dead, faulty):
// told once a loss, ahead of the Reconnecting that follows.
struct Disconnected {
  std::string reason;
};
MW_RECORD(Disconnected, MW_FIELD(reason));

struct Reconnecting {
  std::uint32_t attempt = 0;
};
MW_RECORD(Reconnecting, MW_FIELD(attempt));

struct Error {
  std::string message;
};
MW_RECORD(Error, MW_FIELD(message));

struct SubscriptionConfirmed {
  std::string topic;
};
MW_RECORD(SubscriptionConfirmed, MW_FIELD(topic));

// A table change no variant stands for, or any table change of a client
// that does not decode them (both texts present, the payload the change's
// seven keys), or a frame the client does not handle (no table, the
// frame's event, its payload).
struct Unknown {
  std::optional<std::string> table;
  std::optional<std::string> event_type;
  nlohmann::json payload;
};

// Events were dropped for want of room while the connection was down.
struct FullSyncRequired {
  std::string reason;
  std::uint64_t dropped_count = 0;
};
MW_RECORD(FullSyncRequired, MW_FIELD(reason), MW_FIELD(dropped_count));

struct TeamMembershipLost {
  std::string team_id;
  std::optional<std::string> team_name;
};
MW_RECORD(TeamMembershipLost, MW_FIELD(team_id), MW_FIELD(team_name));

struct TeamMembershipGained {
  std::string team_id;
  std::string team_name;
};
MW_RECORD(TeamMembershipGained, MW_FIELD(team_id), MW_FIELD(team_name));

struct TeamMembershipReconciled {
  std::size_t lost_count = 0;
  std::size_t gained_count = 0;
};
MW_RECORD(TeamMembershipReconciled, MW_FIELD(lost_count), MW_FIELD(gained_count));

}  // namespace events

#define MW_TABLE_CHANGE(Kind, Variant, Record, table) events::Variant,
using RealtimeEventVariant = std::variant<
#include "core/supabase/realtime/table_changes.def"
    events::Connected, events::Reconnected, events::Disconnected, events::Reconnecting, events::Error,
    events::SubscriptionConfirmed, events::Unknown, events::FullSyncRequired, events::TeamMembershipLost,
    events::TeamMembershipGained, events::TeamMembershipReconciled>;
#undef MW_TABLE_CHANGE

class RealtimeEvent : public RealtimeEventVariant {
 public:
  using RealtimeEventVariant::RealtimeEventVariant;
  RealtimeEvent(RealtimeEvent&&) noexcept = default;
  RealtimeEvent& operator=(RealtimeEvent&&) noexcept = default;
  RealtimeEvent(const RealtimeEvent&) = delete;
  RealtimeEvent& operator=(const RealtimeEvent&) = delete;
  ~RealtimeEvent() = default;

  const RealtimeEventVariant& variant() const noexcept { return *this; }
  RealtimeEventVariant& variant() noexcept { return *this; }
};

// For log lines: the variant's name and its fields in braces ("Connected"
// alone). Texts are quoted and escaped, an invitation's token is masked, and
// an Unknown payload is named by its kind, never shown.
[[nodiscard]] std::string debug_text(const RealtimeEvent& event);

// "Full(..)" or "Closed(..)" in double quotes, as the warnings print an
// event the channel to the consumer refused.
[[nodiscard]] const char* refusal_text(platform::SendError refusal);

}  // namespace mw::supabase::realtime

template <class R>
struct mw::json::Codec<mw::supabase::realtime::OldRow<R>> {
  // A partial row shows its key fields only, then "..".
  static void debug(const mw::supabase::realtime::OldRow<R>& old, std::string& out) {
    if (!old.partial) {
      Codec<R>::debug(old.row, out);
      return;
    }
    using Info = RecordInfo<R>;
    out += Info::desc.name;
    out += " { ";
    show_keys(old.row, out, std::make_index_sequence<Info::size>{});
    out += ".. }";
  }

 private:
  template <std::size_t... I>
  static void show_keys(const R& row, std::string& out, std::index_sequence<I...>) {
    (show_key<I>(row, out), ...);
  }
  template <std::size_t I>
  static void show_key(const R& row, std::string& out) {
    using Info = RecordInfo<R>;
    const auto& f = std::get<I>(Info::desc.fields);
    for (std::string_view key : mw::supabase::realtime::key_columns<R>) {
      if (key != f.name) continue;
      out += f.name;
      out += ": ";
      Codec<typename Info::template MemberType<I>>::debug(row.*(f.member), out);
      out += ", ";
    }
  }
};
