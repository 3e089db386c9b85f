/*
 * Keeps numbered snapshots of a note's text, each as a file plus a NoteVersion row, and reads,
 * lists, restores and compares them. Whatever needs a text goes through fetch_note_version, which
 * looks up the row first and then reads the file for that number; a restore is such a read
 * followed by create_note_version. Creation runs in the fixed order number, file, row, pruning, so
 * a row is inserted only once its file has been written. No state is held here between calls: the
 * next number comes from the stored rows each time, so two creations for one note must not
 * overlap.
 */
#include "core/local/versions.hpp"

#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/line_diff.hpp"
#include "core/local/sql/row_decoder.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

namespace fs = std::filesystem;

// Filled by both selects over the six metadata columns. device_id is optional because
// create_note_version stores null for a snapshot made without a device.
struct VersionMetadataRow {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::int64_t content_size = 0;
  std::optional<std::string> device_id;
  std::string created_at;
};
MW_RECORD(VersionMetadataRow, MW_FIELD(id), MW_FIELD(note_id), MW_FIELD(version_number), MW_FIELD(content_size),
          MW_FIELD(device_id), MW_FIELD(created_at));

struct VersionNumberRow {
  std::int64_t version_number = 0;
};
MW_RECORD(VersionNumberRow, MW_FIELD(version_number));

struct ConflictVersionRow {
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
};
MW_RECORD(ConflictVersionRow, MW_FIELD(base_version), MW_FIELD(local_version), MW_FIELD(remote_version));

constexpr std::string_view no_data_dir = "no data directory configured for version storage";

// The lowest snapshot number an unresolved conflict of the note names, 0
// when there is none.
Result<std::int64_t> get_min_protected_version(Db& db, const std::string& note_id) {
  auto result = db.storage().execute(sql::select({"base_version", "local_version", "remote_version"})
                                         .from("Conflict")
                                         .where(sql::all_of({sql::eq("note_id", note_id), sql::eq("resolved", false)}))
                                         .build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<ConflictVersionRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Optional so that the first row sets the minimum; a start value of 0 would win over every
  // positive number.
  std::optional<std::int64_t> lowest;
  for (const auto& row : *rows) {
    // The smallest of the three numbers counts: base 3, local 7 and remote 5 protect everything
    // from 3 upward.
    const std::int64_t least = std::min({row.base_version, row.local_version, row.remote_version});
    lowest = lowest ? std::min(*lowest, least) : least;
  }
  return lowest.value_or(0);
}

// Takes the numbers by value because it sorts them, and expects the new snapshot's number among
// them. Only a failed delete statement comes back as an error; unreadable conflicts and files that
// cannot be removed are logged and passed over.
Result<void> prune_old_versions(Db& db, const std::string& note_id, std::vector<std::int64_t> numbers,
                                std::size_t keep_at_most) {
  if (numbers.size() <= keep_at_most) return {};
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  // The highest number stands at index 0, so index 50 holds the 51st highest. The cutoff itself
  // survives, since only smaller numbers are deleted: with 1 to 52 stored the cutoff is 2 and
  // snapshot 1 goes.
  const std::int64_t cutoff = numbers[keep_at_most];

  // Pruning past snapshots an open conflict may still need would lose them
  // for good, while skipping one round of pruning loses nothing: without a
  // trustworthy answer, keep everything until the next snapshot asks again.
  auto protected_from = get_min_protected_version(db, note_id);
  if (!protected_from) {
    spdlog::warn("Skipping version pruning: unresolved conflicts could not be read note_id={} error={}", note_id,
                 protected_from.error().display());
    return {};
  }
  // Without an open conflict the limit is 0 and the cutoff stands alone. With 1 to 60 stored the
  // cutoff is 10; a conflict whose lowest number is 5 pulls the bound down to 5, so 1 to 4 go and
  // 5 to 9 stay as well.
  const std::int64_t bound = *protected_from <= 0 ? cutoff : std::min(cutoff, *protected_from);
  if (bound <= 0) return {};

  auto deleted = db.storage().execute(
      sql::delete_from("NoteVersion")
          .where(sql::all_of(
              {sql::eq("note_id", note_id), sql::less_than("version_number", bound)}))
          .build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));

  // Rows go first: a file left behind by a failed removal is harmless, a row
  // without its file would answer with an unreadable snapshot.
  for (const std::int64_t number : numbers) {
    // The same bound as in the delete statement, so a file is removed only where its row is gone
    // too.
    if (number >= bound) continue;
    auto path = db.version_file_path(note_id, number);
    if (!path) continue;
    if (::unlink(path->c_str()) != 0) {
      spdlog::debug("Failed to remove pruned version file path={} error={}", display_path(*path),
                    os_error_message(errno));
    }
  }
  return {};
}

}  // namespace

Result<NoteVersion> create_note_version(Db& db, std::string_view note_id_text, std::string_view content,
                                        std::optional<std::string_view> device_id_text) {
  auto note_id = security::validate_uuid(note_id_text);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  std::optional<std::string> device_id;
  if (device_id_text) {
    auto checked = security::validate_uuid(*device_id_text);
    if (!checked) return std::unexpected(std::move(checked.error()));
    device_id = std::move(*checked);
  }

  // Tested before the first statement and before the disk is touched, so an unsupported backend is
  // left unchanged.
  if (db.storage_kind() != Storage::Kind::SingleFile) {
    return std::unexpected(Error::backend_error("version history not supported for this backend"));
  }

  // Reads the number of every snapshot of the note, not just the highest, because the pruning at
  // the end works from the whole list.
  auto found = db.storage().execute(
      sql::select({"version_number"}).from("NoteVersion").where(sql::eq("note_id", *note_id)).build());
  if (!found) return std::unexpected(std::move(found.error()));
  auto rows = sql::rows_of<VersionNumberRow>(*found);
  if (!rows) return std::unexpected(std::move(rows.error()));

  std::vector<std::int64_t> numbers;
  numbers.reserve(rows->size() + 1);
  // Starting at 0 makes a note's first snapshot number 1. Gaps are not filled: rows 1, 2 and 4
  // lead to 5.
  std::int64_t highest = 0;
  for (const auto& row : *rows) {
    numbers.push_back(row.version_number);
    highest = std::max(highest, row.version_number);
  }
  // Checked before the addition, because signed overflow is undefined behaviour in C++.
  if (highest == std::numeric_limits<std::int64_t>::max()) {
    spdlog::error("Version snapshot counter overflow detected note_id={} version={}", *note_id, highest);
    return std::unexpected(
        Error::backend_error("version snapshot overflow for note " + *note_id + ": counter at maximum value"));
  }
  const std::int64_t n = highest + 1;

  auto path = db.version_file_path(*note_id, n);
  if (!path) return std::unexpected(Error::backend_error(std::string(no_data_dir)));
  // With an error_code, create_directories reports a failure here instead of throwing
  // filesystem_error. A directory that already exists is no failure.
  std::error_code made;
  fs::create_directories(path->parent_path(), made);
  if (made) {
    return std::unexpected(
        Error::backend_error("failed to create version directory: " + os_error_message(made.value())));
  }
  // If the insert below fails after this write, no row counts the number, so the next call arrives
  // at the same n and writes to the same path again.
  if (auto written = security::atomic_write(*path, content); !written) {
    return std::unexpected(std::move(written.error()));
  }

  const sql::Assigned device = device_id ? sql::Assigned(*device_id) : sql::Assigned(nullptr);
  // The size is in bytes, not characters. The statement gives no id and no created_at; the answer
  // gets both from the read at the end.
  auto inserted = db.storage().execute(sql::insert_into("NoteVersion")
                                           .columns({"note_id", "version_number", "content_size", "device_id"})
                                           .values({*note_id, n, static_cast<std::int64_t>(content.size()), device})
                                           .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));

  // The new number has to count. With 50 stored before, the list reaches 51 and the cutoff is its
  // lowest number, so nothing is deleted yet.
  numbers.push_back(n);
  if (auto pruned = prune_old_versions(db, *note_id, std::move(numbers), max_versions); !pruned) {
    return std::unexpected(std::move(pruned.error()));
  }
  return fetch_note_version(db, *note_id, n);
}

// The row is asked for first, so a file without a row is never answered as a snapshot. An
// unreadable file gives the same kind of error as a missing row; only the message tells them
// apart.
Result<NoteVersion> fetch_note_version(Db& db, std::string_view note_id_text, std::int64_t n) {
  auto note_id = security::validate_uuid(note_id_text);
  if (!note_id) return std::unexpected(std::move(note_id.error()));

  auto result =
      db.storage().execute(sql::select({"id", "note_id", "version_number", "content_size", "device_id", "created_at"})
                               .from("NoteVersion")
                               .where(sql::all_of({sql::eq("note_id", *note_id), sql::eq("version_number", n)}))
                               .build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::decode_one<VersionMetadataRow>(*result);
  if (!row) {
    return std::unexpected(
        Error::version_not_found("version " + std::to_string(n) + " not found for note " + *note_id));
  }

  auto path = db.version_file_path(*note_id, n);
  if (!path) return std::unexpected(Error::backend_error(std::string(no_data_dir)));
  auto text = security::read_to_string_no_follow(*path);
  if (!text) {
    return std::unexpected(
        Error::version_not_found("failed to read version file " + display_path(*path) + ": " + text.error().display()));
  }

  return NoteVersion{std::move(row->id),        std::move(row->note_id),    row->version_number, std::move(*text),
                     std::move(row->device_id), std::move(row->created_at), std::nullopt};
}

Result<std::vector<NoteVersionInfo>> fetch_note_versions(Db& db, std::string_view note_id_text) {
  // A text that is no UUID names no note, so it has no snapshots.
  auto note_id = security::validate_uuid(note_id_text);
  if (!note_id) return std::vector<NoteVersionInfo>{};

  auto result =
      db.storage().execute(sql::select({"id", "note_id", "version_number", "content_size", "device_id", "created_at"})
                               .from("NoteVersion")
                               .where(sql::eq("note_id", *note_id))
                               .build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<VersionMetadataRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));

  std::vector<NoteVersionInfo> versions;
  versions.reserve(rows->size());
  for (VersionMetadataRow& row : *rows) {
    // The size is clamped before the cast, since a stored -1 would otherwise turn into
    // 18446744073709551615.
    versions.push_back(NoteVersionInfo{std::move(row.id), std::move(row.note_id), row.version_number,
                                       std::move(row.device_id), std::move(row.created_at),
                                       static_cast<std::uint64_t>(std::max<std::int64_t>(row.content_size, 0))});
  }
  // The statement asks for no order, so the newest-first order is made here.
  std::stable_sort(versions.begin(), versions.end(),
                   [](const NoteVersionInfo& a, const NoteVersionInfo& b) { return a.version_number > b.version_number; });
  return versions;
}

// The text is held in memory before the new snapshot is made, because creating it can prune
// snapshot n itself. With 1 to 51 stored and no open conflict, restoring 1 creates 52, moves the
// cutoff to 2 and deletes 1, while its text lives on in 52.
Result<NoteVersion> restore_note_version(Db& db, std::string_view note_id, std::int64_t n) {
  auto old = fetch_note_version(db, note_id, n);
  if (!old) return std::unexpected(std::move(old.error()));
  return create_note_version(db, note_id, old->content);
}

Result<VersionDiff> diff_note_versions(Db& db, std::string_view note_id, std::int64_t from_version,
                                       std::int64_t to_version) {
  auto from = fetch_note_version(db, note_id, from_version);
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = fetch_note_version(db, note_id, to_version);
  if (!to) return std::unexpected(std::move(to.error()));

  // Both texts are already loaded here; the limit bounds the comparison, not the reading. The
  // longer text decides, and one of exactly max_diff_bytes is still compared.
  const std::uint64_t size = std::max(from->content.size(), to->content.size());
  if (size > max_diff_bytes) return std::unexpected(Error::content_too_large("diff", size, max_diff_bytes));

  LineDiff diff = diff_lines(from->content, to->content);
  return VersionDiff{from_version, to_version, std::move(diff.text), diff.additions, diff.deletions};
}

}  // namespace mw::local
