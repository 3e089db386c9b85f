#pragma once

// The notebook's own key–value rows (the Meta table): the schema's version
// and whatever the front ends keep beside the notes. Keys and values are
// texts taken as they are; the record answered (MetaEntry) is the local
// notebook's own (core/local/local_notebook.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::local {

// The value stored under `key`, or none.
// Fails with the statement's error, or RowConversion for an undecodable row.
[[nodiscard]] Result<std::optional<std::string>> fetch_meta_value(Db& db, std::string_view key);

// Stores `value` under `key`, in place of any value there (updated_at then
// becomes now).
// Fails with a statement's error; nothing changed.
[[nodiscard]] Result<void> set_meta_value(Db& db, std::string_view key, std::string_view value);

// Removes the row of `key`; a key without a row changes nothing.
// Fails with the statement's error.
[[nodiscard]] Result<void> remove_meta_value(Db& db, std::string_view key);

// Every row whose key begins with exactly `prefix` ("%" and "_" in it are
// no wildcards), in the order of their keys.
// Fails with the statement's error, or RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<MetaEntry>> fetch_meta_entries_with_prefix(Db& db, std::string_view prefix);

}  // namespace mw::local
