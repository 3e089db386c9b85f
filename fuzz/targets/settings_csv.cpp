// The CSV-file storage with the input as its "config.csv", read through the
// storage and, when it has the settings table's shape, through the terminal
// UI's settings store. A table that reads is written again and reads back
// equal, and written once more gives the same bytes; changing one row's
// field, adding a row or removing one changes exactly that when read back
// from the file, and so do a setting's update and the defaults added to
// the table. A row that cannot be read fails its statement with an error
// naming the file; a file the storage cannot open is set aside by the
// settings store, which then starts again from its defaults.

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/scratch_files.hpp"
#include "fuzz/targets/table_rows.hpp"

#include "core/daemon/keychain_token_storage.hpp"
#include "core/local/store/csv_table_file.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/storage.hpp"
#include "tui/config/platform_store.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace mw;
namespace fs = std::filesystem;
using local::Storage;
namespace sql = local::sql;
namespace settings = tui::config::platform;

const std::string changed_text = "changed, \"quoted\"\r\nline\n";

using Value = fuzz::StoredValue;
using Row = fuzz::StoredRow;
using fuzz::sorted;

// The table's column names, in order.
std::vector<std::string> columns_of(Storage& storage) {
  auto result = storage.execute_sql("SELECT name FROM pragma_table_info('config') ORDER BY cid");
  MW_FUZZ_CHECK(result && result->rows());
  std::vector<std::string> columns;
  for (const auto& row : result->rows()->rows) columns.push_back(row[0].text);
  return columns;
}

// A name of the row id that no column takes; none when all three are taken.
std::optional<std::string> free_rowid_name(const std::vector<std::string>& columns) {
  for (const std::string name : {"rowid", "_rowid_", "oid"}) {
    const bool taken = std::ranges::any_of(columns, [&](const std::string& column) {
      return std::ranges::equal(column, name,
                                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
    if (!taken) return name;
  }
  return std::nullopt;
}

struct Listed {
  std::vector<std::int64_t> ids;  // the row id of each row
  std::vector<Row> rows;
};

// Every row of the table; a failure names the file it could not read.
std::optional<Listed> list_rows(Storage& storage, const std::string& rowid) {
  auto result = storage.execute_sql("SELECT " + rowid + ", * FROM config");
  if (!result) {
    MW_FUZZ_CHECK(result.error().display().find("config.csv") != std::string::npos);
    return std::nullopt;
  }
  MW_FUZZ_CHECK(result->rows() != nullptr);
  Listed listed;
  for (const auto& cells : result->rows()->rows) {
    listed.ids.push_back(cells.front().integer);
    listed.rows.push_back(fuzz::stored_row(cells, 1));
  }
  return listed;
}

Storage open_again(const fs::path& dir, const platform::Clock& clock) {
  auto storage = Storage::csv(dir, clock);
  MW_FUZZ_CHECK(storage.has_value());
  return std::move(*storage);
}

// What the files hold now, read by a storage opened afresh, is `expected`.
void check_files_hold(const fs::path& dir, const platform::Clock& clock, const std::string& rowid,
                      const std::vector<Row>& expected) {
  Storage storage = open_again(dir, clock);
  auto listed = list_rows(storage, rowid);
  MW_FUZZ_CHECK(listed.has_value());
  MW_FUZZ_CHECK(sorted(listed->rows) == sorted(expected));
}

// Writes the table again without changing a value: every row is touched.
void rewrite(Storage& storage, const std::vector<std::string>& columns) {
  const std::string column = sql::quote_identifier(columns.front());
  auto done = storage.execute_sql("UPDATE config SET " + column + " = " + column);
  MW_FUZZ_CHECK(done.has_value());
}

// One change of one row or one more row, chosen by `choice`; what the table
// must hold afterwards, or none when the engine refused the change (a
// constraint of the header, a text in an integer key).
std::optional<std::vector<Row>> change_one(Storage& storage, const std::vector<std::string>& columns,
                                           const std::string& rowid, const Listed& before, std::size_t choice) {
  std::vector<Row> expected = before.rows;
  if (before.rows.empty() || choice % 3 == 0) {
    std::string text = "INSERT INTO config VALUES (";
    sql::Statement insert{.text = "", .params = {}};
    Row added;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      text += i == 0 ? "?" : ", ?";
      std::string value = "added," + std::to_string(i) + "\"";
      insert.params.emplace_back(value);
      added.push_back(Value::of_text(std::move(value)));
    }
    insert.text = text + ")";
    if (!storage.execute(insert)) return std::nullopt;
    expected.push_back(std::move(added));
    return expected;
  }
  const std::size_t row = choice % before.rows.size();
  if (choice % 3 == 1) {
    auto removed = storage.execute({.text = "DELETE FROM config WHERE " + rowid + " = ?", .params = {before.ids[row]}});
    MW_FUZZ_CHECK(removed && removed->changed() == 1);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(row));
    return expected;
  }
  const std::string column = sql::quote_identifier(columns.back());
  auto updated = storage.execute({.text = "UPDATE config SET " + column + " = ? WHERE " + rowid + " = ?",
                                  .params = {changed_text, before.ids[row]}});
  if (!updated) return std::nullopt;
  MW_FUZZ_CHECK(updated->changed() == 1);
  expected[row].back() = Value::of_text(changed_text);
  return expected;
}

// The settings table exactly as the settings store creates it, so that its
// updates and defaults have one meaning.
bool has_settings_shape(std::string_view file) {
  auto header = local::csv_tables::read_records(file, "config.csv", true);
  if (!header || header->empty()) return false;
  std::vector<std::string> definitions;
  for (const auto& field : header->front().fields) {
    if (!field) return false;
    auto normalized = local::git_tables::normalize_column_definition(*field);
    if (!normalized) return false;
    definitions.push_back(std::move(*normalized));
  }
  return definitions == std::vector<std::string>{"key TEXT PRIMARY KEY", "value TEXT NOT NULL"};
}

// The settings store over the directory; credentials, which are never
// asked for here, would go to a file of their own.
struct Settings {
  Settings(const fs::path& dir, const fs::path& secrets_dir, const platform::Clock& clock)
      : secrets(nullptr, secrets_dir), store(dir, secrets, clock) {}
  daemon::KeychainTokenStorage secrets;
  settings::Store store;
};

bool has_text_key(const std::vector<Row>& rows, std::string_view key) {
  return std::ranges::any_of(rows, [&](const Row& row) { return row[0] == Value::of_text(std::string(key)); });
}

void check_settings_store(const fs::path& dir, const fs::path& secrets_dir, const platform::Clock& clock,
                          const std::string& rowid, std::vector<Row> rows, std::size_t choice) {
  Settings opened(dir, secrets_dir, clock);
  const settings::Store& store = opened.store;
  auto initialised = store.init();
  MW_FUZZ_CHECK(initialised && !*initialised);
  for (const settings::Setting& setting : settings::defaults) {
    if (!has_text_key(rows, setting.key)) {
      rows.push_back({Value::of_text(std::string(setting.key)), Value::of_text(std::string(setting.value))});
    }
  }
  check_files_hold(dir, clock, rowid, rows);

  // An existing key when the file has one of text, else a new one.
  std::string key = "fuzzed key";
  const Row& picked = rows[choice % rows.size()];
  if (picked[0].storage == sql::ValueKind::Text) key = picked[0].text;
  if (daemon::is_secret_key(key)) return;
  MW_FUZZ_CHECK(store.update(key, changed_text).has_value());
  bool found = false;
  for (Row& row : rows) {
    if (row[0] == Value::of_text(key)) {
      row[1] = Value::of_text(changed_text);
      found = true;
    }
  }
  if (!found) rows.push_back({Value::of_text(key), Value::of_text(changed_text)});
  check_files_hold(dir, clock, rowid, rows);
  auto read = store.get(key);
  MW_FUZZ_CHECK(read && *read == changed_text);
}

// A file the storage refuses is kept aside whole, and the settings are the
// defaults again.
void check_set_aside(const fs::path& dir, const fs::path& secrets_dir, const platform::Clock& clock,
                     std::string_view input) {
  Settings opened(dir, secrets_dir, clock);
  const settings::Store& store = opened.store;
  auto initialised = store.init();
  MW_FUZZ_CHECK(initialised && *initialised == dir / "config.csv.damaged");
  MW_FUZZ_CHECK(fuzz::read_bytes(**initialised) == input);
  auto theme = store.get("last_theme");
  MW_FUZZ_CHECK(theme && *theme == "dark");
}

}  // namespace

MW_FUZZ_TARGET(settings_csv) {
  const std::string_view input = fuzz::as_text(data, size);
  const fuzz::ScratchDirectory scratch;
  const fs::path dir = scratch.path() / "settings";
  const fs::path secrets_dir = scratch.path() / "secrets";
  fs::create_directory(dir);
  fuzz::write_bytes(dir / "config.csv", input);
  const fuzz::FixedClock clock;

  std::vector<std::string> columns;
  std::optional<std::string> rowid;
  std::optional<Listed> before;
  {
    auto storage = Storage::csv(dir, clock);
    if (!storage) {
      check_set_aside(dir, secrets_dir, clock, input);
      return 0;
    }
    columns = columns_of(*storage);
    MW_FUZZ_CHECK(!columns.empty());
    rowid = free_rowid_name(columns);
    if (!rowid) return 0;
    before = list_rows(*storage, *rowid);
    if (!before) return 0;
    if (!before->rows.empty()) rewrite(*storage, columns);
  }
  check_files_hold(dir, clock, *rowid, before->rows);
  const std::string written = fuzz::read_bytes(dir / "config.csv");

  std::vector<Row> rows;
  {
    Storage storage = open_again(dir, clock);
    auto listed = list_rows(storage, *rowid);
    MW_FUZZ_CHECK(listed.has_value());
    rows = listed->rows;
    if (!rows.empty()) {
      rewrite(storage, columns);
      MW_FUZZ_CHECK(fuzz::read_bytes(dir / "config.csv") == written);
    }
    if (auto expected = change_one(storage, columns, *rowid, *listed, size)) rows = std::move(*expected);
  }
  check_files_hold(dir, clock, *rowid, rows);

  if (has_settings_shape(written)) check_settings_store(dir, secrets_dir, clock, *rowid, rows, size);
  return 0;
}
