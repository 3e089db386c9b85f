/*
 * Reads a note's stored versions, compares them and writes an old one back as the note's newest.
 * Requests are built in the unnamed namespace and run through the manager; content read for
 * display or comparison then passes through `decrypt_if_needed`, which falls back to the stored
 * text. Restoring takes the stricter path of `text_to_restore`, where a failed decryption stops
 * the work. It adds the history row first and then changes the note only if its version is still
 * the one read; when that change fails, the added row is taken out again.
 */
#include "desktop/services/notes/version_service.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/merge/line_diff.hpp"
#include "core/security/integrity.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/notes/version_records.hpp"
#include "desktop/services/requests.hpp"

namespace mw::services {
namespace {

using ErrorKind = models::MarblewickErrorKind;
using supabase::Is;
using supabase::Order;
using supabase::PostgrestQuery;

// Leaves out `content`, so a list does not carry the text of its versions. The names are the keys
// of VersionInfoRecord, whose required ones must be present or the read fails.
constexpr std::string_view summary_columns = "id,note_id,version_number,device_id,created_at,content_size";
constexpr std::string_view restore_race = "Note was modified by another device during version restore";
// The wait between the two attempts to remove a history row.
constexpr auto cleanup_pause = std::chrono::milliseconds(500);

// The version row `query` picks, converted on the worker.
Request<models::NoteVersion> one_version(Result<PostgrestQuery> query, const platform::Clock& clock) {
  // Takes the query as a result so that callers can pass on a filter chain unchecked; a refused id
  // surfaces here.
  if (!query) return refused<models::NoteVersion>(query.error());
  auto read = notes::read_one<versions::VersionRecord>(notes::versions_table, std::move(*query), "version row");
  // The clock is captured by reference and has to live until the request has run.
  return [read = std::move(read), &clock](supabase::SupabaseClient& client) -> CloudResult<models::NoteVersion> {
    auto row = read(client);
    if (!row) return std::unexpected(std::move(row.error()));
    return versions::to_version(std::move(*row), clock);
  };
}

Request<models::NoteVersion> version_by_id(const std::string& id, const platform::Clock& clock) {
  return one_version(PostgrestQuery().select("*").id_eq("id", id), clock);
}

Request<std::vector<models::NoteVersionInfo>> version_summaries(const std::string& note_id,
                                                                const platform::Clock& clock) {
  auto query = PostgrestQuery().select(summary_columns).id_eq("note_id", note_id);
  if (!query) return refused<std::vector<models::NoteVersionInfo>>(query.error());
  // Newest version first.
  query->order("version_number", Order::descending, supabase::Nulls::last);
  auto read = notes::read_rows<versions::VersionInfoRecord>(notes::versions_table, std::move(*query), "version rows");
  return [read = std::move(read),
          &clock](supabase::SupabaseClient& client) -> CloudResult<std::vector<models::NoteVersionInfo>> {
    auto rows = read(client);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<models::NoteVersionInfo> found;
    found.reserve(rows->size());
    for (auto& row : *rows) found.push_back(versions::to_version_info(std::move(row), clock));
    return found;
  };
}

// The nearest lower version of the note still there, if any.
Request<std::optional<models::NoteVersion>> predecessor_of(const models::NoteVersion& version,
                                                           const platform::Clock& clock) {
  auto query = PostgrestQuery().select("*").id_eq("note_id", version.note_id);
  if (!query) return refused<std::optional<models::NoteVersion>>(query.error());
  // Strictly lower, highest first, one row: when only versions 1, 2 and 5 are left, the
  // predecessor of 5 is 2. Subtracting one would look for 4 and miss it.
  query->lt("version_number", std::to_string(version.version_number))
      .order("version_number", Order::descending, supabase::Nulls::last)
      .limit(1);
  auto read = notes::read_rows<versions::VersionRecord>(notes::versions_table, std::move(*query), "version rows");
  return [read = std::move(read),
          &clock](supabase::SupabaseClient& client) -> CloudResult<std::optional<models::NoteVersion>> {
    auto rows = read(client);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // A list read is used so that having no predecessor is an empty value and not an error.
    if (rows->empty()) return std::optional<models::NoteVersion>();
    return std::optional(versions::to_version(std::move(rows->front()), clock));
  };
}

Request<bool> encryption_flag(const std::string& note_id) {
  auto query = PostgrestQuery().select("is_encrypted").id_eq("id", note_id);
  if (!query) return refused<bool>(query.error());
  auto read = notes::read_one<notes::EncryptionRecord>(notes::notes_table, std::move(*query), "note row");
  return [read = std::move(read)](supabase::SupabaseClient& client) -> CloudResult<bool> {
    auto row = read(client);
    if (!row) return std::unexpected(std::move(row.error()));
    // A flag that is missing or null counts as not encrypted; a failed read stays an error, and
    // `restore_version` stops on it.
    return row->is_encrypted.value_or(false);
  };
}


// The live note's version; a deleted note is not found, so nothing is
// restored into it.
Request<std::int64_t> live_note_version(const std::string& note_id) {
  auto query = PostgrestQuery().select("id,version_number").id_eq("id", note_id);
  if (!query) return refused<std::int64_t>(query.error());
  query->is("deleted_at", Is::null);
  auto read = notes::read_one<notes::VersionRecord>(notes::notes_table, std::move(*query), "note version");
  return [read = std::move(read)](supabase::SupabaseClient& client) -> CloudResult<std::int64_t> {
    auto row = read(client);
    if (!row) return std::unexpected(std::move(row.error()));
    // The number on the note's own row, which a restore counts on from and later uses as its
    // guard.
    return row->version_number;
  };
}

// `only_ours` says how sure the caller is that the row is its own. When true, the delete is
// narrowed to this device's rows; when false, note and version number are enough.
Request<void> restored_row_removal(const std::string& note_id, std::int64_t version,
                                   const std::optional<std::string>& device_id, bool only_ours) {
  auto query = PostgrestQuery().id_eq("note_id", note_id);
  if (!query) return refused<void>(query.error());
  query->eq("version_number", std::to_string(version));
  if (only_ours && device_id) {
    query = std::move(*query).id_eq("device_id", *device_id);
    if (!query) return refused<void>(query.error());
  } else if (only_ours) {
    // Without a device id the row was written with none, and SQL equality does not match null, so
    // it needs the null test.
    query->is("device_id", Is::null);
  }
  return notes::reply_unread(notes::postgrest("DELETE", notes::versions_table, std::move(*query), notes::rows_back()));
}

}  // namespace

VersionService::VersionService(SupabaseClientManager& manager, NoteService& notes, EncryptionService& encryption,
                               const CurrentDevice& device, platform::Sleeper& sleeper)
    : manager_(manager), notes_(notes), encryption_(encryption), device_(device), sleeper_(sleeper) {}

// ---- reads ----------------------------------------------------------------------

QCoro::Task<CloudResult<std::vector<models::NoteVersionInfo>>> VersionService::fetch_versions(std::string note_id) {
  auto request = version_summaries(note_id, manager_.clock());
  co_return co_await manager_.on_client<std::vector<models::NoteVersionInfo>>(std::move(request));
}

// Gives readable content where the vault allows it; `fetch_version_record` gives the content as
// stored.
QCoro::Task<CloudResult<models::NoteVersion>> VersionService::fetch_version(std::string id) {
  auto read = co_await fetch_version_record(std::move(id));
  co_return co_await opened(std::move(read));
}

QCoro::Task<CloudResult<models::NoteVersion>> VersionService::fetch_latest_version(std::string note_id) {
  auto query = PostgrestQuery().select("*").id_eq("note_id", note_id);
  // Skipped for a refused id: the error stays in `query`, and `one_version` turns it into a
  // refused request.
  if (query) query->order("version_number", Order::descending, supabase::Nulls::last).limit(1);
  auto request = one_version(std::move(query), manager_.clock());
  auto read = co_await manager_.on_client<models::NoteVersion>(std::move(request));
  if (!read) co_return std::unexpected(notes::fetch_failure(std::move(read.error()), "version", note_id));
  co_return co_await opened(std::move(read));
}

QCoro::Task<CloudResult<models::NoteVersion>> VersionService::fetch_version_record(std::string id) {
  auto request = version_by_id(id, manager_.clock());
  auto read = co_await manager_.on_client<models::NoteVersion>(std::move(request));
  if (!read) co_return std::unexpected(notes::fetch_failure(std::move(read.error()), "version", id));
  co_return read;
}

QCoro::Task<CloudResult<bool>> VersionService::is_note_encrypted(std::string note_id) {
  auto request = encryption_flag(note_id);
  auto flag = co_await manager_.on_client<bool>(std::move(request));
  if (!flag) co_return std::unexpected(notes::fetch_failure(std::move(flag.error()), "note", note_id));
  co_return flag;
}

// Falls back to the stored text when the vault is locked or opening fails, so a reader gets a
// version rather than an error. That makes it unfit for anything written back: the result may
// still be sealed, with no sign of it.
QCoro::Task<std::string> VersionService::decrypt_if_needed(std::string stored) {
  if (stored.empty() || !encryption_.is_unlocked()) co_return stored;
  // `stored` is not moved, since it is the answer if opening fails.
  auto text = co_await notes::open(encryption_, stored);
  if (!text) co_return stored;
  co_return std::move(*text);
}

// A failed read passes through untouched, so callers can hand over their result without checking
// it first.
QCoro::Task<CloudResult<models::NoteVersion>> VersionService::opened(CloudResult<models::NoteVersion> read) {
  if (!read) co_return read;
  read->content = co_await decrypt_if_needed(std::move(read->content));
  co_return read;
}

// ---- comparisons ----------------------------------------------------------------

models::VersionDiff VersionService::compute_diff(const models::NoteVersion& older, const models::NoteVersion& newer) {
  // The order of the arguments sets the direction: swapped, additions would be counted as
  // deletions.
  auto lines = merge::diff_lines(older.content, newer.content);
  models::VersionDiff diff;
  diff.from_version = older.version_number;
  diff.to_version = newer.version_number;
  diff.diff = std::move(lines.text);
  diff.additions = lines.additions;
  diff.deletions = lines.deletions;
  return diff;
}

// No value means there is nothing to compare with, which is not a failure.
QCoro::Task<CloudResult<std::optional<models::VersionDiff>>> VersionService::diff_with_previous(
    std::string version_id) {
  auto version = co_await fetch_version(std::move(version_id));
  if (!version) co_return std::unexpected(std::move(version.error()));
  // Numbers below 2 are answered without looking for a lower version.
  if (version->version_number < 2) co_return std::optional<models::VersionDiff>();
  auto request = predecessor_of(*version, manager_.clock());
  auto previous = co_await manager_.on_client<std::optional<models::NoteVersion>>(std::move(request));
  if (!previous) co_return std::unexpected(std::move(previous.error()));
  // Lower versions may be gone even for a higher number. The outer check was for the read's
  // failure, this one is for an empty answer.
  if (!*previous) co_return std::optional<models::VersionDiff>();
  (*previous)->content = co_await decrypt_if_needed(std::move((*previous)->content));
  // `version` was already opened by `fetch_version`, while the predecessor came as stored and was
  // opened just above; compared without that, sealed text would be set against plain text.
  co_return std::optional(compute_diff(**previous, *version));
}

QCoro::Task<CloudResult<models::VersionDiff>> VersionService::diff_versions(std::string from_id, std::string to_id) {
  // Both in flight together; the second is awaited even when the first failed.
  auto from_read = fetch_version(std::move(from_id));
  auto to_read = fetch_version(std::move(to_id));
  auto from = co_await std::move(from_read);
  auto to = co_await std::move(to_read);
  // If both reads failed, the error of the first is the one reported.
  if (!from) co_return std::unexpected(std::move(from.error()));
  if (!to) co_return std::unexpected(std::move(to.error()));
  // The direction follows the arguments and not the version numbers, so `from` may be the newer of
  // the two.
  co_return compute_diff(*from, *to);
}

// ---- restore --------------------------------------------------------------------

QCoro::Task<CloudResult<VersionService::TextToRestore>> VersionService::text_to_restore(std::string stored,
                                                                                        bool encrypted) {
  // Empty content takes the plain path even in an encrypted note: there is nothing to open or
  // seal.
  if (!encrypted || stored.empty()) {
    // The hash has to be computed before the next line moves `stored` away.
    std::string hash = security::compute_content_hash(stored);
    co_return TextToRestore{.content = std::move(stored), .content_hash = std::move(hash)};
  }
  // Written unchecked, the stored bytes could put a plain snapshot into a
  // sealed note; sealed again after a failed opening, they would be lost.
  if (!encryption_.is_unlocked()) co_return std::unexpected(notes::failure_of(ErrorKind::vaultLocked));
  auto text = co_await notes::open(encryption_, std::move(stored));
  if (!text) co_return std::unexpected(std::move(text.error()));
  // A stale hash would tell peers the row still holds the text it replaced.
  auto hash = co_await notes::keyed_hash(encryption_, *text);
  if (!hash) co_return std::unexpected(std::move(hash.error()));
  // The text is moved into the sealing, so this comes after the hash, which is taken over the
  // opened text.
  auto sealed = co_await notes::seal(encryption_, std::move(*text));
  if (!sealed) co_return std::unexpected(std::move(sealed.error()));
  co_return TextToRestore{.content = std::move(*sealed), .content_hash = std::move(*hash)};
}

// Tries twice and returns nothing: the caller already has the failure it will report, and a failed
// cleanup does not replace it.
QCoro::Task<void> VersionService::remove_restored_row(std::string note_id, std::int64_t version,
                                                      std::optional<std::string> device_id, bool only_ours) {
  auto removal = restored_row_removal(note_id, version, device_id, only_ours);
  // Passed without a move because the same request is sent again after the pause.
  auto removed = co_await manager_.on_client<void>(removal);
  if (removed) co_return;
  // A stopped pause counts as waited.
  (void)co_await wait_for(sleeper_, cleanup_pause, {});
  removed = co_await manager_.on_client<void>(removal);
  if (removed) co_return;
  // The log is the only trace of a row left behind, hence the note and the version number in it.
  spdlog::error("Orphaned version cleanup failed (note: {}, v{}): {}", note_id, version,
                removed.error().localized_description);
}

QCoro::Task<CloudResult<models::Note>> VersionService::restore_version(std::string version_id) {
  if (!manager_.is_configured()) co_return std::unexpected(detail::not_initialized());

  // Read as stored, without `opened`: whether the content may be written back is for
  // `text_to_restore` to decide.
  auto record_read = sent_each_run(manager_, version_by_id(version_id, manager_.clock()));
  auto version = co_await manager_.with_valid_session<models::NoteVersion>(std::move(record_read));
  if (!version) co_return std::unexpected(notes::fetch_failure(std::move(version.error()), "version", version_id));
  const std::string note_id = version->note_id;

  auto encrypted = co_await is_note_encrypted(note_id);
  // Guessing is not an option here: taking an encrypted note for a plain one would skip the
  // opening and resealing.
  if (!encrypted) {
    spdlog::error("Cannot determine encryption status for note {}: {}", note_id,
                  encrypted.error().localized_description);
    co_return std::unexpected(
        notes::failure_of(ErrorKind::internal, "Cannot restore version: unable to verify encryption status"));
  }
  auto chosen = co_await text_to_restore(std::move(version->content), *encrypted);
  if (!chosen) co_return std::unexpected(std::move(chosen.error()));
  // Kept unchanged to the end, because the history row, the note's update and the check for a lost
  // answer must all use the same text.
  const std::string content = std::move(chosen->content);

  auto note_read = sent_each_run(manager_, live_note_version(note_id));
  auto current = co_await manager_.with_valid_session<std::int64_t>(std::move(note_read));
  if (!current) co_return std::unexpected(notes::fetch_failure(std::move(current.error()), "note", note_id));
  // Adding one to the largest value would be signed overflow, which is undefined behaviour in C++.
  if (*current == std::numeric_limits<std::int64_t>::max()) {
    co_return std::unexpected(
        notes::failure_of(ErrorKind::internal, "Cannot restore version: the note has no next version number"));
  }
  // A restore moves the note forward: bringing back version 3 of a note at 7 writes its text as
  // version 8, and version 3 stays in the history.
  const std::int64_t next = *current + 1;
  // Read once, so that the history row, its possible removal and the note's update name the same
  // device.
  const auto device_id = device_.current_device_id();

  // Never retried: the backend chooses the row's id.
  auto insert = notes::guarded_version_insert(note_id, next, content, device_id);
  auto inserted = co_await manager_.on_client<void>(std::move(insert));
  if (!inserted) {
    // Without an answer the row may have gone in all the same; left there,
    // it would refuse every later version of the number.
    if (inserted.error().domain == FailureDomain::url_loading) {
      // Limited to this device's row: the insert is unconfirmed, so a row with this number may
      // have come from another device.
      co_await remove_restored_row(note_id, next, device_id, true);
    }
    co_return std::unexpected(std::move(inserted.error()));
  }

  notes::ContentUpdateBody body;
  body.content = content;
  body.version_number = next;
  body.updated_at = notes::now_text(manager_);
  body.last_device_id = device_id;
  // The hash made together with this content; the two must be written as a pair.
  body.content_hash = std::move(chosen->content_hash);
  // Guarded by the version read above: in the example the update applies only while the note is
  // still at 7.
  auto patch = notes::guarded_content_patch(note_id, *current, json::to_string(body));
  auto changed = co_await manager_.on_client<bool>(std::move(patch));
  // True means that the guarded update found its row. The note is then read afresh, so the caller
  // gets what is stored.
  if (changed && *changed) co_return co_await notes_.fetch_note(note_id);
  // The update may have landed although its answer was lost. If the note now has the new number
  // and this content, the restore counts as done; removing the history row then would leave the
  // note's current version without one.
  if (!changed && changed.error().domain == FailureDomain::url_loading) {
    auto check = notes::update_landed(note_id, next, content);
    auto landed = co_await manager_.on_client<bool>(std::move(check));
    if (landed && *landed) co_return co_await notes_.fetch_note(note_id);
  }

  // The insert was confirmed, so the row of this number is the one added above and needs no
  // narrowing by device.
  co_await remove_restored_row(note_id, next, device_id, false);
  if (!changed) co_return std::unexpected(std::move(changed.error()));
  // The update was answered but matched no row: the note was no longer at the version read, which
  // is reported as a conflict.
  co_return std::unexpected(notes::failure_of(ErrorKind::conflict, std::string(restore_race)));
}

}  // namespace mw::services
