/*
 * Stores small sync records in a single database file: a base (cloud version and body hash) and an
 * own removal per note, and a metadata text per item. Opening prepares the directory, the file,
 * its mode and the tables in that order; after that each call runs its statements on the one
 * storage under the one mutex. Ids are lower-cased on each read and write, so two spellings of an
 * id share a row. Recording a base erases the note's removal and recording a removal erases its
 * base, so a note has at most one of the two.
 */
#include "core/sync/sync_base.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/storage.hpp"
#include "core/local/store/transaction.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/integrity.hpp"
#include "core/security/validation.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

namespace {

// Run at each open, so each statement must do nothing where its table exists. A column changed
// here would therefore not reach a file made earlier.
constexpr std::string_view schema = R"sql(
CREATE TABLE IF NOT EXISTS sync_base (
  note_id TEXT PRIMARY KEY NOT NULL,
  cloud_version INTEGER NOT NULL,
  body_hash TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS own_removal (
  note_id TEXT PRIMARY KEY NOT NULL,
  deleted_at TEXT NOT NULL,
  removed_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS metadata_base (
  item_id TEXT PRIMARY KEY NOT NULL,
  fields TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql";

// The statements of `run` in one transaction.
template <class Run>
Result<void> in_one_transaction(local::Storage& storage, Run run) {
  // `run` must use this same storage, or its statements fall outside the transaction. When one of
  // them fails, the return comes before the commit, so the ones before it are not committed
  // either.
  auto transaction = local::Transaction::begin(storage);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  if (auto ran = run(); !ran) return ran;
  return transaction->commit();
}

// A row holds the kinds of values the store writes unless its file was
// damaged or written by another program; such a row is refused rather than
// read as a base or removal this device never recorded.
Error foreign_row(std::string_view table, std::string_view note_id) {
  return Error::row_conversion(
      {std::string(table) + " row of note " + std::string(note_id) + " holds values the store never writes"});
}

}  // namespace

// Only the text below the metadata is hashed, so an edit of the metadata alone leaves the hash as
// it was. Text that does not parse gives no hash, which is not the same as the hash of an empty
// body.
std::optional<std::string> body_hash_of(std::string_view note_text) {
  auto document = ParsedDocument::parse(note_text);
  if (!document) return std::nullopt;
  return security::compute_content_hash(frontmatter::body_below_metadata(*document));
}

struct SyncBaseStore::Impl {
  local::Storage storage;
};

SyncBaseStore::SyncBaseStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs the full type to delete it.
SyncBaseStore::~SyncBaseStore() = default;

Result<std::unique_ptr<SyncBaseStore>> SyncBaseStore::open(const fs::path& config_dir, const platform::Clock& clock) {
  std::error_code error;
  if (!fs::exists(fs::status(config_dir, error))) {
    // create_directories answers false without an error when the directory has turned up in the
    // meantime, so only false together with an error is a failure.
    if (!fs::create_directories(config_dir, error) && error) {
      return std::unexpected(Error::io("cannot create configuration directory " + display_path(config_dir) + ": " +
                                       error.message()));
    }
    // Only a directory made here is narrowed to its owner; one that was there already keeps its
    // mode.
    fs::permissions(config_dir, fs::perms::owner_all, error);
  }
  const fs::path file = config_dir / std::string(sync_state_file_name);
  // Comes before the chmod below, which fails unless the file exists.
  auto storage = local::Storage::single_file(file, clock);
  if (!storage) return std::unexpected(std::move(storage.error()));
  // A file left by an older run may be wider.
  if (::chmod(file.c_str(), 0600) != 0) {
    return std::unexpected(Error::io("cannot make " + display_path(file) + " owner-only: " + os_error_message(errno)));
  }
  // A base lost to a crash costs at most a conflict copy that was not
  // needed, never text; a flush per commit would cost one per file written.
  if (auto relaxed = storage->execute_sql("PRAGMA synchronous = NORMAL"); !relaxed) {
    return std::unexpected(std::move(relaxed.error()));
  }
  if (auto created = storage->execute_sql(schema); !created) return std::unexpected(std::move(created.error()));
  return std::unique_ptr<SyncBaseStore>(new SyncBaseStore(std::make_unique<Impl>(Impl{std::move(*storage)})));
}

Result<std::optional<SyncBase>> SyncBaseStore::base_of(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto result = impl_->storage.execute(
      {"SELECT cloud_version, body_hash FROM sync_base WHERE note_id = ?", {security::ascii_lower(note_id)}});
  if (!result) return std::unexpected(std::move(result.error()));
  const auto* rows = result->rows();
  // No row is a success with an empty optional, so a caller can tell a note never recorded from a
  // failed read.
  if (rows == nullptr || rows->rows.empty()) return std::optional<SyncBase>{};
  const auto& row = rows->rows.front();
  // SQLite does not hold an ordinary table's cells to the declared column types, so the kinds are
  // checked before the values are used.
  if (row[0].kind != local::sql::ValueKind::Integer || row[1].kind != local::sql::ValueKind::Text) {
    return std::unexpected(foreign_row("sync_base", note_id));
  }
  return std::optional<SyncBase>(SyncBase{.cloud_version = row[0].integer, .body_hash = row[1].text});
}

Result<void> SyncBaseStore::record(std::string_view note_id, const SyncBase& base) {
  std::lock_guard lock(mutex_);
  const std::string id = security::ascii_lower(note_id);
  // Both statements commit together: a base stored without the delete would leave the note with a
  // base and an own removal at once.
  return in_one_transaction(impl_->storage, [&]() -> Result<void> {
    // A second record overwrites the row: version 3 and then version 4 leave one row with 4.
    // Versions are not compared, so an older one recorded later replaces a newer one.
    auto recorded = impl_->storage.execute(
        {"INSERT INTO sync_base (note_id, cloud_version, body_hash, updated_at) VALUES (?, ?, ?, now()) "
         "ON CONFLICT (note_id) DO UPDATE SET cloud_version = excluded.cloud_version, "
         "body_hash = excluded.body_hash, updated_at = excluded.updated_at",
         {id, base.cloud_version, base.body_hash}});
    if (!recorded) return std::unexpected(std::move(recorded.error()));
    auto cleared = impl_->storage.execute({"DELETE FROM own_removal WHERE note_id = ?", {id}});
    if (!cleared) return std::unexpected(std::move(cleared.error()));
    return {};
  });
}

// Drops the base alone; an own removal of the note stays. An id without a row deletes nothing and
// still succeeds.
Result<void> SyncBaseStore::forget(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto result =
      impl_->storage.execute({"DELETE FROM sync_base WHERE note_id = ?", {security::ascii_lower(note_id)}});
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

Result<void> SyncBaseStore::record_own_removal(std::string_view note_id, const OwnRemoval& removal) {
  std::lock_guard lock(mutex_);
  const std::string id = security::ascii_lower(note_id);
  // The counterpart of record: once this has followed a record of the same note, base_of finds
  // nothing and own_removal_of finds the removal, until a later record turns that round.
  return in_one_transaction(impl_->storage, [&]() -> Result<void> {
    auto forgotten = impl_->storage.execute({"DELETE FROM sync_base WHERE note_id = ?", {id}});
    if (!forgotten) return std::unexpected(std::move(forgotten.error()));
    auto recorded = impl_->storage.execute(
        {"INSERT INTO own_removal (note_id, deleted_at, removed_at) VALUES (?, ?, now()) "
         "ON CONFLICT (note_id) DO UPDATE SET deleted_at = excluded.deleted_at, removed_at = excluded.removed_at",
         {id, removal.deleted_at}});
    if (!recorded) return std::unexpected(std::move(recorded.error()));
    return {};
  });
}

Result<std::optional<OwnRemoval>> SyncBaseStore::own_removal_of(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto result = impl_->storage.execute(
      {"SELECT deleted_at FROM own_removal WHERE note_id = ?", {security::ascii_lower(note_id)}});
  if (!result) return std::unexpected(std::move(result.error()));
  const auto* rows = result->rows();
  if (rows == nullptr || rows->rows.empty()) return std::optional<OwnRemoval>{};
  const auto& cell = rows->rows.front()[0];
  // Only the kind of the cell is checked; deleted_at goes back as the text that was stored,
  // without a look at its form.
  if (cell.kind != local::sql::ValueKind::Text) return std::unexpected(foreign_row("own_removal", note_id));
  return std::optional<OwnRemoval>(OwnRemoval{.deleted_at = cell.text});
}

Result<std::optional<std::string>> SyncBaseStore::metadata_base_of(std::string_view item_id) {
  std::lock_guard lock(mutex_);
  auto result = impl_->storage.execute(
      {"SELECT fields FROM metadata_base WHERE item_id = ?", {security::ascii_lower(item_id)}});
  if (!result) return std::unexpected(std::move(result.error()));
  const auto* rows = result->rows();
  if (rows == nullptr || rows->rows.empty()) return std::optional<std::string>{};
  const auto& cell = rows->rows.front()[0];
  if (cell.kind != local::sql::ValueKind::Text) return std::unexpected(foreign_row("metadata_base", item_id));
  return std::optional<std::string>(cell.text);
}

// Replaces the whole stored text and merges nothing, so `fields` must be complete. It is one
// statement and needs no transaction around it. Neither forget nor record_own_removal touches this
// table, so the metadata base outlives the note's other rows.
Result<void> SyncBaseStore::record_metadata_base(std::string_view item_id, std::string_view fields) {
  std::lock_guard lock(mutex_);
  auto recorded = impl_->storage.execute(
      {"INSERT INTO metadata_base (item_id, fields, updated_at) VALUES (?, ?, now()) "
       "ON CONFLICT (item_id) DO UPDATE SET fields = excluded.fields, updated_at = excluded.updated_at",
       {security::ascii_lower(item_id), std::string(fields)}});
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return {};
}

}  // namespace mw::sync
