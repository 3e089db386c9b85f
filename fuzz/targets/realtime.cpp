// The realtime websocket's messages: a Phoenix frame that reads writes back
// to a text that reads as the same frame and writes again byte for byte,
// and the change its payload holds reads the same from that text. The change
// is then put to each table of table_changes.def under its own event type:
// a pair of the file gives nothing or that pair's event, whose rows hold
// exactly the image's values (a partial old row its key columns and nothing
// else), write back to themselves and never show the invitation token in a
// debug form; a change whose images all decode is never dropped. Any other
// pair becomes an Unknown event carrying the change.

#include "fuzz/targets/fuzz_target.hpp"

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "core/supabase/realtime/changes.hpp"
#include "core/supabase/realtime/events.hpp"
#include "core/supabase/realtime/frames.hpp"
#include "core/supabase/realtime/records.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

using namespace mw;
using namespace mw::supabase::realtime;

// A payload is written from its tree (keys in byte order, a repeated one
// once, its last value), so payloads are compared as trees.
bool same_frame(const PhoenixMessage& a, const PhoenixMessage& b) {
  return a.topic == b.topic && a.event == b.event && a.ref == b.ref && a.join_ref == b.join_ref &&
         a.payload.to_json() == b.payload.to_json();
}

// The row as it writes, its secret included.
template <class R>
nlohmann::json written(const R& row) {
  const nlohmann::json out = nlohmann::json::parse(json::to_compact_with_secrets(row).expose(), nullptr, false);
  // Every field but an absent later column.
  MW_FUZZ_CHECK(out.is_object() && out.size() <= json::RecordInfo<R>::size);
  return out;
}

// A written field, null where an absent later column was left out.
nlohmann::json written_field(const nlohmann::json& out, const std::string& name) {
  return out.contains(name) ? out.at(name) : nlohmann::json(nullptr);
}

bool is_key_column(std::string_view name, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), name) != keys.end();
}

template <class R>
void check_debug_form(const R& row) {
  if constexpr (std::is_same_v<R, TeamInvitationRecord>) {
    if (!row.token) return;
    R other = row;
    other.token = SecretString(std::string(row.token->expose()) + "-other");
    MW_FUZZ_CHECK(json::debug_string(row) == json::debug_string(other));
  }
}

// A row decoded from `image`: each field holds the image's value under its
// key (null where there is none) or at its place in the array form, and the
// row reads back from what it writes. Texts are taken as they come, an empty
// id among them, so nothing more is asked of a value.
template <class R>
void check_row(const R& row, const nlohmann::json& image) {
  using Info = json::RecordInfo<R>;
  const nlohmann::json out = written(row);
  MW_FUZZ_CHECK(image.is_object() || (image.is_array() && image.size() <= Info::size));
  for (std::size_t i = 0; i < Info::size; ++i) {
    const std::string name(Info::names[i]);
    nlohmann::json expected(nullptr);
    if (image.is_array()) {
      if (i < image.size()) expected = image[i];
    } else if (image.contains(name)) {
      expected = image[name];
    }
    MW_FUZZ_CHECK(written_field(out, name) == expected);
  }
  auto again = decode_row<R>(out);
  MW_FUZZ_CHECK(again.has_value());
  MW_FUZZ_CHECK(written(*again) == out);
  check_debug_form(row);
}

template <class R>
void check_old_row(const OldRow<R>& old, const nlohmann::json& image) {
  if (!old.partial) return check_row(old.row, image);
  // Only an image that is no whole row is read for its key.
  MW_FUZZ_CHECK(!decode_row<R>(image).has_value());
  using Info = json::RecordInfo<R>;
  const nlohmann::json out = written(old.row);
  const nlohmann::json blank = written(R{});
  for (std::size_t i = 0; i < Info::size; ++i) {
    const std::string name(Info::names[i]);
    if (is_key_column(name, key_columns<R>)) {
      MW_FUZZ_CHECK(image.is_object() && image.contains(name) && image[name].is_string());
      MW_FUZZ_CHECK(written_field(out, name) == image[name]);
    } else {
      MW_FUZZ_CHECK(written_field(out, name) == written_field(blank, name));
    }
  }
  check_debug_form(old.row);
}

// A change's images as trees, made once for all the tables it is put to.
struct Images {
  std::optional<nlohmann::json> new_;
  std::optional<nlohmann::json> old;
};

template <class R>
bool decodes(const std::optional<nlohmann::json>& image) {
  return image && decode_row<R>(*image).has_value();
}

// The event of the pair at `index` of table_changes.def.
template <class Event, class R>
void check_event(const std::optional<RealtimeEvent>& event, const Images& images, std::size_t index) {
  constexpr bool insert = requires(Event e) { e.record; };
  constexpr bool update = requires(Event e) { e.new_; };
  if (!event) {
    if constexpr (insert) {
      MW_FUZZ_CHECK(!decodes<R>(images.new_));
    } else if constexpr (update) {
      MW_FUZZ_CHECK(!decodes<R>(images.old) || !decodes<R>(images.new_));
    } else {
      MW_FUZZ_CHECK(!decodes<R>(images.old));
    }
    return;
  }
  MW_FUZZ_CHECK(event->index() == index);
  const Event* found = std::get_if<Event>(&event->variant());
  MW_FUZZ_CHECK(found != nullptr);
  if constexpr (insert) {
    MW_FUZZ_CHECK(images.new_.has_value());
    check_row(found->record, *images.new_);
  } else {
    MW_FUZZ_CHECK(images.old.has_value());
    check_old_row(found->old, *images.old);
    if constexpr (update) {
      MW_FUZZ_CHECK(images.new_.has_value());
      check_row(found->new_, *images.new_);
    }
  }
  MW_FUZZ_CHECK(!debug_text(*event).empty());
}

struct TableChange {
  std::string_view table;
  std::string_view event_type;
  void (*check)(const std::optional<RealtimeEvent>&, const Images&, std::size_t);
};

constexpr std::string_view event_type_Insert = "INSERT";
constexpr std::string_view event_type_Update = "UPDATE";
constexpr std::string_view event_type_Delete = "DELETE";

// In the order of the event's variants.
constexpr TableChange table_changes[] = {
#define MW_TABLE_CHANGE(K, Variant, Record, table_name) \
  {table_name, event_type_##K, &check_event<events::Variant, Record>},
#include "core/supabase/realtime/table_changes.def"
#undef MW_TABLE_CHANGE
};

void check_change(const PostgresChangePayload& change, const Images& images) {
  for (std::size_t i = 0; i < std::size(table_changes); ++i) {
    if (change.table == table_changes[i].table && change.eventType == table_changes[i].event_type) {
      return table_changes[i].check(parse_postgres_change(change), images, i);
    }
  }
  const auto event = parse_postgres_change(change);
  MW_FUZZ_CHECK(event.has_value());
  const auto* unknown = std::get_if<events::Unknown>(&event->variant());
  MW_FUZZ_CHECK(unknown != nullptr);
  MW_FUZZ_CHECK(unknown->table == change.table && unknown->event_type == change.eventType);
  MW_FUZZ_CHECK(unknown->payload == change_to_json(change));
}

}  // namespace

MW_FUZZ_TARGET(realtime) {
  // A row that does not decode warns once; the lines would be most of the work.
  static const bool quiet = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;

  const auto frame = read_frame(fuzz::as_text(data, size));
  if (!frame) return 0;
  const std::string text = write_frame(*frame);
  const auto again = read_frame(text);
  MW_FUZZ_CHECK(again.has_value());
  MW_FUZZ_CHECK(same_frame(*frame, *again));
  MW_FUZZ_CHECK(write_frame(*again) == text);

  // A change refused for a repeated key may read once the key is written
  // once: only a change that read must read again.
  const auto change = read_change(frame->payload);
  if (!change) return 0;
  const auto rewritten = read_change(again->payload);
  MW_FUZZ_CHECK(rewritten.has_value());
  MW_FUZZ_CHECK(change_to_json(*change) == change_to_json(*rewritten));

  // The change as it came, and put to each table under its own event type.
  const Images images{.new_ = change->new_ ? std::optional(change->new_->to_json()) : std::nullopt,
                      .old = change->old ? std::optional(change->old->to_json()) : std::nullopt};
  bool known = false;
  for (std::size_t i = 0; i < std::size(table_changes); ++i) {
    const std::string_view table = table_changes[i].table;
    known = known || change->table == table;
    if (i > 0 && table_changes[i - 1].table == table) continue;  // the same table's next pair
    PostgresChangePayload put = *change;
    put.table = std::string(table);
    check_change(put, images);
  }
  if (!known) check_change(*change, images);
  return 0;
}
