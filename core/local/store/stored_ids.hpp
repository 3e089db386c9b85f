#pragma once

// Ids of the notebook's own rows: the id a new row gets, and id lists read
// back from rows (link tables, mappings) before they go into a lookup.

#include <string>
#include <string_view>
#include <vector>

#include "core/local/db.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// A new time-ordered id (UUID version 7, stamped by the database's clock)
// for a row this store creates. Never fails.
[[nodiscard]] Uuid new_row_id(const Db& db);

// The canonical texts of those `ids` that are UUIDs, in their order. Stored
// rows may hold anything (a table file edited by hand, a row from an older
// build); a text that is no UUID names no row, so one such id must not fail
// a whole listing: it is dropped, with a warning naming `what` (the table
// looked up) and the id. Pure but for the log; safe from any thread.
[[nodiscard]] std::vector<std::string> canonical_stored_ids(const std::vector<std::string>& ids,
                                                            std::string_view what);

}  // namespace mw::local
