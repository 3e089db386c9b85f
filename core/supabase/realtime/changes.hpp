#pragma once

// Turning one row change into at most one event.
//
// The pair (table, event type), compared byte for byte, picks the record
// and the variant (table_changes.def); any other pair becomes an Unknown
// event holding the change's seven keys. A row image that does not decode
// drops the change with one warning, "Failed to deserialize realtime event
// payload — event will be dropped", whose fields are `table`, `event` and
// `error`; the image itself never reaches a log.
//
// An old image that holds only the key columns (what the service sends
// unless a table sends full old rows) becomes a partial old row, so updates
// and deletes arrive; an old image without its key is dropped.

#include <optional>
#include <string_view>

#include "core/data/json/raw_value.hpp"
#include "core/data/json/reader.hpp"
#include "core/supabase/realtime/events.hpp"
#include "core/supabase/realtime/frames.hpp"

namespace mw::supabase::realtime {

[[nodiscard]] std::optional<RealtimeEvent> parse_postgres_change(PostgresChangePayload change);

// The change as an Unknown event, whatever its table: both texts and the
// change's seven keys.
[[nodiscard]] RealtimeEvent undecoded_change(PostgresChangePayload change);

// A row image read as a record: an object's keys in ascending byte order,
// one value per key (the last of a repeated key), or the array form of
// every field in declaration order. Failures carry no position.
template <class R>
[[nodiscard]] json::ReadResult<R> decode_row(const nlohmann::json& image);

// The record of `image`, or none after the warning.
template <class R>
[[nodiscard]] std::optional<R> deser_or_warn(const json::OwnedRawValue& image, std::string_view table,
                                             std::string_view event);

// As deser_or_warn for an old image, which may hold the key columns only.
template <class R>
[[nodiscard]] std::optional<OldRow<R>> old_row_or_warn(const json::OwnedRawValue& image, std::string_view table,
                                                       std::string_view event);

}  // namespace mw::supabase::realtime
