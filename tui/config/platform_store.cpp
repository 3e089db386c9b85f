/*
 * Keeps settings as key and value rows of a config table stored as CSV, and sends the keys that
 * is_secret_key names to the secret storage instead. The store's directory is chosen from the
 * environment, then the home directory, then the current one. Reads and updates rely on the table
 * that init creates, so init comes first. Every operation on the table opens the storage afresh,
 * so no open storage is held between calls.
 */
#include "tui/config/platform_store.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/core.h>

#include "core/platform/user_paths.hpp"
#include "core/text/utf8.hpp"
#include "tui/util/log_result.hpp"

namespace mw::tui::config::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view store_folder = ".marblewick/";

// Gives a typed cell back as text, since callers of get expect strings: an Integer cell of 50
// becomes "50". Null has no case of its own because get returns before calling this.
std::string cell_text(const local::sql::Cell& cell) {
  switch (cell.kind) {
    case local::sql::ValueKind::Integer:
    case local::sql::ValueKind::Boolean:
      return std::to_string(cell.integer);
    case local::sql::ValueKind::Real:
      return fmt::format("{}", cell.real);
    default:
      return cell.text;
  }
}

}  // namespace

fs::path choose_store_directory(const char* configured, const std::optional<fs::path>& home,
                                const std::optional<fs::path>& current) {
  // A configured directory is used exactly as given, without the folder name the other choices
  // append. One that is not well-formed UTF-8 is passed over: with a home of /home/u the result is
  // then /home/u/.marblewick/.
  if (configured != nullptr && utf8::is_well_formed(configured)) return fs::path(configured);
  if (home) return *home / store_folder;
  if (current) return *current / store_folder;
  return fs::path(".") / store_folder;
}

fs::path store_directory_from_environment() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  return choose_store_directory(std::getenv("MARBLEWICK_CONFIG_DIR"), mw::platform::home_directory(),
                                error ? std::nullopt : std::optional<fs::path>(std::move(current)));
}

Result<local::Storage> Store::open_store() const { return local::Storage::csv(directory_, *clock_); }

namespace {

// `file` renamed to the first free "<name>.damaged[.N]" beside it, never
// over another entry; none when that cannot be done.
std::optional<fs::path> move_aside(const fs::path& file) {
  // For config.csv the names tried are config.csv.damaged, then config.csv.damaged.1 up to
  // config.csv.damaged.999.
  for (int n = 0; n < 1000; ++n) {
    fs::path target = file;
    target += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
    // The kernel checks for an existing target and renames in one step, so a file that appears in
    // between is not overwritten.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    // Only a name already taken is worth another try; any other error ends the search.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<fs::path>> Store::init() const {
  std::optional<fs::path> set_aside;
  auto storage = open_store();
  if (!storage) {
    // A settings file cut short (a crash mid-write, a full disk) would block
    // every setting until someone deleted it: it is kept under another name
    // and the store starts again from the defaults.
    const fs::path file = directory_ / "config.csv";
    std::error_code error;
    // Without a regular settings file there is nothing to set aside, so the failure to open is
    // passed on as it is.
    if (!fs::is_regular_file(file, error)) return std::unexpected(std::move(storage.error()));
    set_aside = move_aside(file);
    // The storage result still holds the first open's error, which tells more than the failed
    // rename.
    if (!set_aside) return std::unexpected(std::move(storage.error()));
    storage = open_store();
    if (!storage) return std::unexpected(std::move(storage.error()));
  }
  auto created = storage->execute_sql("CREATE TABLE IF NOT EXISTS config (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  if (!created) return std::unexpected(std::move(created.error()));
  // One statement, so a fresh store writes its file once; a key that has a
  // row keeps it.
  local::sql::Statement seed{.text = "INSERT OR IGNORE INTO config (key, value) VALUES ", .params = {}};
  // Text and parameters grow together, key before value: two defaults give "(?, ?), (?, ?)" and
  // four parameters.
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    seed.text += i == 0 ? "(?, ?)" : ", (?, ?)";
    seed.params.emplace_back(std::string(defaults[i].key));
    seed.params.emplace_back(std::string(defaults[i].value));
  }
  (void)storage->execute(seed);
  // Empty when the store opened normally; otherwise the new path of the damaged file, so that the
  // caller can tell the user.
  return set_aside;
}

// Has three results: the text, an empty optional when the key has no row or a null value, and an
// error when the read failed.
Result<std::optional<std::string>> Store::get(std::string_view key) const {
  if (daemon::is_secret_key(key)) {
    auto secret = secrets_->get_secret(key);
    if (!secret) return std::unexpected(daemon::to_core_error(secret.error()));
    if (!*secret) return std::optional<std::string>();
    return std::optional<std::string>(std::string((*secret)->expose()));
  }
  auto storage = open_store();
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto selected = storage->execute({.text = "SELECT value FROM config WHERE key = ?", .params = {std::string(key)}});
  // A failed read is not an unset key: the caller says it.
  if (!selected) return std::unexpected(std::move(selected.error()));
  const local::sql::RowSet* rows = selected->rows();
  if (rows == nullptr) return std::unexpected(Error::invalid_state("payload is not from select query"));
  if (rows->rows.empty() || rows->rows.front().empty()) return std::optional<std::string>();
  const local::sql::Cell& cell = rows->rows.front().front();
  if (cell.kind == local::sql::ValueKind::Null) return std::optional<std::string>();
  return std::optional<std::string>(cell_text(cell));
}

Result<void> Store::update(std::string_view key, std::string_view value) const {
  // Tested before the storage is opened, so a secret value is not written to the settings file;
  // get makes the same test and looks in the same place.
  if (daemon::is_secret_key(key)) {
    auto stored = secrets_->store_secret(key, SecretString(std::string(value)));
    if (!stored) return std::unexpected(daemon::to_core_error(stored.error()));
    return {};
  }
  auto storage = open_store();
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto updated = storage->execute(
      {.text = "UPDATE config SET value = ? WHERE key = ?", .params = {std::string(value), std::string(key)}});
  if (!updated) return std::unexpected(std::move(updated.error()));
  // A changed row means the key existed and the work is done. With none changed the key has no row
  // yet, so the insert below does not collide with the primary key.
  if (updated->changed() > 0) return {};
  auto inserted = storage->execute(
      {.text = "INSERT INTO config (key, value) VALUES (?, ?)", .params = {std::string(key), std::string(value)}});
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

}  // namespace mw::tui::config::platform
