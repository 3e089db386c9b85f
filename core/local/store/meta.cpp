/*
 * Each function builds one statement over the key-value table, runs it through the storage and
 * hands back the first error unchanged; only storing a value may need a second statement. Reads
 * decode into the private row records first and then move the strings into the answer, so callers
 * never see a storage result.
 */
#include "core/local/store/meta.hpp"

#include <utility>

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::local {

namespace {

constexpr std::string_view meta_table = "Meta";

// The field is a plain string and not an optional, so a NULL in the column is a decoding failure
// and not an empty value.
struct MetaValueRow {
  std::string value;
};
MW_RECORD(MetaValueRow, MW_FIELD(value));

struct MetaEntryRow {
  std::string key;
  std::string value;
};
MW_RECORD(MetaEntryRow, MW_FIELD(key), MW_FIELD(value));

}  // namespace

Result<std::optional<std::string>> fetch_meta_value(Db& db, std::string_view key) {
  auto result =
      db.storage().execute(sql::select({"value"}).from(meta_table).where(sql::eq("key", std::string(key))).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<MetaValueRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // No row and an empty text stay distinct: a missing key answers an empty optional, while a key
  // stored with "" answers an optional that holds "".
  if (rows->empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(rows->front().value)};
}

Result<void> set_meta_value(Db& db, std::string_view key, std::string_view value) {
  // The key is the table's primary key, so at most one row is updated; none
  // means the key is new.
  auto updated = db.storage().execute(sql::update(meta_table)
                                          .set("value", std::string(value))
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("key", std::string(key)))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  // For a key already stored the update reports 1 changed row and the call ends here; for a new
  // key it reports 0 and the insert follows.
  if (updated->changed() > 0) return {};
  // Only key and value are named, so what updated_at holds in a new row is left to the table's
  // definition.
  auto inserted = db.storage().execute(
      sql::insert_into(meta_table).columns({"key", "value"}).values({std::string(key), std::string(value)}).build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

Result<void> remove_meta_value(Db& db, std::string_view key) {
  auto removed = db.storage().execute(sql::delete_from(meta_table).where(sql::eq("key", std::string(key))).build());
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

Result<std::vector<MetaEntry>> fetch_meta_entries_with_prefix(Db& db, std::string_view prefix) {
  auto result = db.storage().execute(sql::select({"key", "value"})
                                         .from(meta_table)
                                         .where(sql::starts_with("key", std::string(prefix)))
                                         .order_by("key")
                                         .build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<MetaEntryRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<MetaEntry> entries;
  entries.reserve(rows->size());
  // The strings are moved out, which leaves the decoded rows empty; nothing reads them afterwards.
  for (MetaEntryRow& row : *rows) entries.push_back({.key = std::move(row.key), .value = std::move(row.value)});
  return entries;
}

}  // namespace mw::local
