#include "core/local/store/versions.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/merge/line_diff.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/transaction.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/side_syncs.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

MW_RECORD(VersionNumberRow, MW_FIELD(version_number), MW_FIELD(note_version));

namespace {

namespace fs = std::filesystem;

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


struct NoteVersionNumberRow {
  std::int64_t version_number = 0;
};
MW_RECORD(NoteVersionNumberRow, MW_FIELD(version_number));

struct ConflictVersionRow {
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
};
MW_RECORD(ConflictVersionRow, MW_FIELD(base_version), MW_FIELD(local_version), MW_FIELD(remote_version));

constexpr std::string_view no_data_dir = "no data directory configured for version storage";

// A write refused because the text it replaces could not be kept.
Error history_refusal(const Error& cause) {
  const std::string* text = cause.kind() == ErrorKind::FileWrite ? cause.text() : nullptr;
  return Error::file_write(std::string(history_refusal_text) + (text ? *text : cause.display()));
}

// The row of snapshot n; a missing or unreadable one is VersionNotFound.
Result<VersionMetadataRow> snapshot_row(Db& db, const Uuid& note_id, std::int64_t n) {
  auto result =
      db.storage().execute(sql::select({"id", "note_id", "version_number", "content_size", "device_id", "created_at"})
                               .from("NoteVersion")
                               .where(sql::all_of({sql::eq("note_id", note_id), sql::eq("version_number", n)}))
                               .build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::decode_one<VersionMetadataRow>(*result);
  if (!row) {
    return std::unexpected(
        Error::version_not_found("version " + std::to_string(n) + " not found for note " + note_id.text()));
  }
  return std::move(*row);
}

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
  std::optional<std::int64_t> lowest;
  for (const auto& row : *rows) {
    const std::int64_t least = std::min({row.base_version, row.local_version, row.remote_version});
    lowest = lowest ? std::min(*lowest, least) : least;
  }
  return lowest.value_or(0);
}

// The first snapshot number from which every snapshot stays because an open
// conflict may still need it: the lowest number holding the note version
// `lowest_needed` or a later one. Snapshots from before the note version was
// stored are taken to hold the version of their number, as conflicts of
// that time counted them.
std::optional<std::int64_t> first_protected_number(const std::vector<VersionNumberRow>& rows,
                                                   std::int64_t lowest_needed) {
  std::optional<std::int64_t> first;
  for (const VersionNumberRow& row : rows) {
    if (row.note_version.value_or(row.version_number) < lowest_needed) continue;
    first = first ? std::min(*first, row.version_number) : row.version_number;
  }
  return first;
}

// Deletes the rows of the snapshots pruning removes and answers their
// numbers, whose files the caller removes once the deletion is kept.
Result<std::vector<std::int64_t>> prune_old_version_rows(Db& db, const Uuid& note_id,
                                                         const std::vector<VersionNumberRow>& rows,
                                                         std::size_t keep_at_most) {
  std::vector<std::int64_t> pruned;
  if (rows.size() <= keep_at_most) return pruned;
  std::vector<std::int64_t> numbers;
  numbers.reserve(rows.size());
  for (const VersionNumberRow& row : rows) numbers.push_back(row.version_number);
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  const std::int64_t cutoff = numbers[keep_at_most];

  // Pruning past snapshots an open conflict may still need would lose them
  // for good, while skipping one round of pruning loses nothing: without a
  // trustworthy answer, keep everything until the next snapshot asks again.
  auto lowest_needed = get_min_protected_version(db, note_id);
  if (!lowest_needed) {
    spdlog::warn("Skipping version pruning: unresolved conflicts could not be read note_id={} error={}", note_id,
                 lowest_needed.error().display());
    return pruned;
  }
  std::int64_t bound = cutoff;
  if (*lowest_needed > 0) {
    if (auto first = first_protected_number(rows, *lowest_needed)) bound = std::min(cutoff, *first);
  }
  if (bound <= 0) return pruned;

  auto deleted = db.storage().execute(
      sql::delete_from("NoteVersion")
          .where(sql::all_of(
              {sql::eq("note_id", note_id), sql::less_than("version_number", bound)}))
          .build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  for (const std::int64_t number : numbers) {
    if (number < bound) pruned.push_back(number);
  }
  return pruned;
}

Result<void> prune_old_versions(Db& db, const Uuid& note_id, const std::vector<VersionNumberRow>& rows,
                                std::size_t keep_at_most) {
  auto pruned = prune_old_version_rows(db, note_id, rows, keep_at_most);
  if (!pruned) return std::unexpected(std::move(pruned.error()));
  remove_pruned_snapshot_files(db, note_id, *pruned);
  return {};
}

// The note version whose text `content` is, judged by the note itself: its
// stored version when `content` is its present text. Anything that cannot
// be read leaves the version unknown.
std::optional<std::int64_t> version_holding(Db& db, const Uuid& note_id, std::string_view content) {
  auto present = fetch_note_content(db, note_id);
  if (!present || *present != content) return std::nullopt;
  auto result =
      db.storage().execute(sql::select({"version_number"}).from("Note").where(sql::eq("id", note_id)).build());
  if (!result) return std::nullopt;
  auto row = sql::one_row_of<NoteVersionNumberRow>(*result);
  if (!row) return std::nullopt;
  return row->version_number;
}

Error version_folder_error(int error) {
  return Error::backend_error("failed to create version directory: " + os_error_message(error));
}

// Every call the history makes on the disk goes through the notebook's
// file-system seam, as the writer's do.
Result<void> flushed(const platform::FileSystem& files, int fd, std::string_view what, const fs::path& path) {
  if (files.fsync(fd) != 0) {
    return std::unexpected(
        Error::file_write(fmt::format("{} {}: {}", what, display_path(path), os_error_message(errno))));
  }
  return {};
}

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The data folder and its versions folder may be links the user set up; a
// note's own snapshot folder never is followed.
constexpr int parent_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The note's snapshot folder, made (and data_dir/versions with it, where
// that is missing) with the note's first snapshot, and opened. A folder made
// just now is a new entry of its parent, which its own sync makes durable
// on Linux file systems, as a new file's sync does the file's: the
// snapshot's syncs below reach it.
Result<security::UniqueFd> make_versions_folder(const Db& db, const fs::path& folder) {
  const platform::FileSystem& files = db.file_system();
  const fs::path versions = folder.parent_path();
  // data_dir/versions is there but for the very first snapshot.
  security::UniqueFd parent(files.openat(AT_FDCWD, versions.c_str(), parent_flags));
  if (!parent.is_open() && errno == ENOENT) {
    const security::UniqueFd data(files.openat(AT_FDCWD, versions.parent_path().c_str(), parent_flags));
    if (!data.is_open()) return std::unexpected(version_folder_error(errno));
    const std::string name = versions.filename();
    if (files.mkdirat(data.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(version_folder_error(errno));
    }
    parent.reset(files.openat(data.get(), name.c_str(), parent_flags));
  }
  if (!parent.is_open()) return std::unexpected(version_folder_error(errno));
  const std::string leaf = folder.filename();
  if (files.mkdirat(parent.get(), leaf.c_str(), 0777) != 0 && errno != EEXIST) {
    return std::unexpected(version_folder_error(errno));
  }
  security::UniqueFd opened(files.openat(parent.get(), leaf.c_str(), folder_flags));
  if (!opened.is_open()) return std::unexpected(version_folder_error(errno));
  return opened;
}

// The note's snapshot folder, opened, or nothing where it is missing.
Result<std::optional<security::UniqueFd>> open_present_versions_folder(const Db& db, const fs::path& folder) {
  security::UniqueFd opened(db.file_system().openat(AT_FDCWD, folder.c_str(), folder_flags));
  if (opened.is_open()) return std::optional(std::move(opened));
  if (errno != ENOENT) return std::unexpected(version_folder_error(errno));
  return std::optional<security::UniqueFd>();
}

// The note's snapshot folder, opened; made only when it is not there yet.
Result<security::UniqueFd> open_versions_folder(const Db& db, const fs::path& folder) {
  auto present = open_present_versions_folder(db, folder);
  if (!present) return std::unexpected(std::move(present.error()));
  if (*present) return std::move(**present);
  return make_versions_folder(db, folder);
}

// A snapshot is read only through its row, which comes after its file, so
// the file is written once under its own name: no reader meets it
// part-written, and one a killed process left under a number no row holds
// gives way to the next snapshot of that number. Answers the file's flush,
// for the caller to run: a new file's sync makes its entry durable with it
// (and a new folder's, up the chain), as every create, write and sync save
// counts on.
Result<security::SideSyncs::Task> write_snapshot_file(const platform::FileSystem& files,
                                                      const security::UniqueFd& folder, const fs::path& path,
                                                      std::string_view content) {
  // A file left under this number is removed, never written into: it may
  // be another name of a note's file.
  const fs::path leaf = path.filename();
  constexpr int create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  security::UniqueFd file(files.openat(folder.get(), leaf.c_str(), create, 0666));
  if (!file.is_open() && errno == EEXIST && files.unlinkat(folder.get(), leaf.c_str(), 0) == 0) {
    file.reset(files.openat(folder.get(), leaf.c_str(), create, 0666));
  }
  if (!file.is_open()) {
    return std::unexpected(
        Error::file_write(fmt::format("create {}: {}", display_path(path), os_error_message(errno))));
  }
  for (std::size_t written = 0; written < content.size();) {
    const ssize_t count = files.write(file.get(), content.data() + written, content.size() - written);
    if (count <= 0) {
      return std::unexpected(Error::file_write(
          fmt::format("write to {}: {}", display_path(path), os_error_message(count < 0 ? errno : EIO))));
    }
    written += static_cast<std::size_t>(count);
  }
  return security::SideSyncs::Task([&files, file = std::move(file), path]() -> Result<void> {
    return flushed(files, file.get(), "sync", path);
  });
}

// Removes the files of snapshots `numbers`, logging `failure` at `level`
// (a file already gone too, unless `expected_gone`). Each is held open
// across its unlink and closed aside, so that freeing it (the last name of
// a file put aside by an edit, as often as not) does not hold up the caller.
struct Failure {
  std::string_view text;
  spdlog::level::level_enum level;
  bool expected_gone;
};
void remove_snapshot_files(const Db& db, const Uuid& note_id, const std::vector<std::int64_t>& numbers,
                           const Failure& failure) {
  if (numbers.empty()) return;
  const auto folder_path = db.versions_dir(note_id.text());
  if (!folder_path) return;
  const platform::FileSystem& files = db.file_system();
  const security::UniqueFd folder(files.openat(AT_FDCWD, folder_path->c_str(), folder_flags));
  if (!folder.is_open()) {
    if (errno != ENOENT || !failure.expected_gone) {
      spdlog::log(failure.level, "{} path={} error={}", failure.text, display_path(*folder_path),
                  os_error_message(errno));
    }
    return;
  }
  std::vector<security::UniqueFd> held;
  for (const std::int64_t number : numbers) {
    const std::string leaf = std::to_string(number) + ".md";
    security::UniqueFd file(
        files.openat(folder.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (files.unlinkat(folder.get(), leaf.c_str(), 0) != 0) {
      if (errno != ENOENT || !failure.expected_gone) {
        spdlog::log(failure.level, "{} path={} error={}", failure.text, display_path(*folder_path / leaf),
                    os_error_message(errno));
      }
      continue;
    }
    if (file.is_open()) held.push_back(std::move(file));
  }
  security::close_aside(db.sync_threads(), std::move(held));
}

// Snapshot `path`'s file replaced whole by one holding `content`: written
// under a name of its own, synced, renamed over it, the folder synced.
Result<void> rewrite_snapshot_file(const Db& db, const fs::path& path, std::string_view content) {
  const platform::FileSystem& files = db.file_system();
  auto folder = open_present_versions_folder(db, path.parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (!*folder) return std::unexpected(Error::file_write("open " + display_path(path.parent_path()) + ": " +
                                                         os_error_message(ENOENT)));
  const int at = (*folder)->get();
  const std::string leaf = path.filename();
  // A link in a snapshot's place is no snapshot of ours: it stays, unwritten.
  struct stat status {};
  if (files.fstatat(at, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
    return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
  }
  const std::string temp = "." + leaf + ".new";
  auto copied = write_snapshot_file(files, **folder, path.parent_path() / temp, content);
  Result<void> done = copied ? (*copied)() : Result<void>(std::unexpected(std::move(copied.error())));
  if (done && files.renameat2(at, temp.c_str(), at, leaf.c_str(), 0) != 0) {
    done = std::unexpected(
        Error::file_write(fmt::format("rename to {}: {}", display_path(path), os_error_message(errno))));
  }
  if (!done) {
    (void)files.unlinkat(at, temp.c_str(), 0);
    return done;
  }
  return flushed(files, at, "sync", path.parent_path());
}

// Snapshot `path`'s text, read through the seam as it was written: only a
// regular file, never one a link in its place leads to. Failures say as
// read_to_string_no_follow's do, except the disk's own (an open, stat or
// read the system refused), which are Io: the snapshot is there, unread.
Result<std::string> read_snapshot_file(const platform::FileSystem& files, const fs::path& path) {
  const security::UniqueFd file(
      files.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const auto read_failure = [&](int error) {
    return std::unexpected(Error::io("failed to read " + display_path(path) + ": " + os_error_message(error)));
  };
  if (!file.is_open()) {
    const int error = errno;
    if (error == ELOOP) return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
    if (error == ENOENT) return std::unexpected(Error::not_found("file not found: " + display_path(path)));
    return std::unexpected(Error::io("failed to open " + display_path(path) + ": " + os_error_message(error)));
  }
  struct stat status {};
  if (files.fstat(file.get(), &status) != 0) return read_failure(errno);
  if (S_ISDIR(status.st_mode)) {
    return std::unexpected(Error::file_read("failed to read " + display_path(path) + ": " + os_error_message(EISDIR)));
  }
  if (!S_ISREG(status.st_mode)) return std::unexpected(Error::file_read("not a regular file: " + display_path(path)));
  const auto too_large = [&] {
    return std::unexpected(Error::file_read("file exceeds " + std::to_string(security::max_read_bytes) +
                                            " bytes: " + display_path(path)));
  };
  if (static_cast<std::uint64_t>(status.st_size) > security::max_read_bytes) return too_large();
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = files.pread(file.get(), buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (count < 0) return read_failure(errno);
    if (count == 0) break;
    if (text.size() + static_cast<std::size_t>(count) > security::max_read_bytes) return too_large();
    text.append(buffer, static_cast<std::size_t>(count));
  }
  if (!security::is_well_formed_utf8(text)) {
    return std::unexpected(Error::file_read("binary file (not valid UTF-8): " + display_path(path)));
  }
  return text;
}

// The note's stored version number, none where the note has no row.
Result<std::optional<std::int64_t>> stored_note_version(Db& db, const std::string& note_id) {
  auto result =
      db.storage().execute(sql::select({"version_number"}).from("Note").where(sql::eq("id", note_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<NoteVersionNumberRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::optional<std::int64_t>();
  return std::optional(rows->front().version_number);
}

Result<void> insert_snapshot_row(Db& db, const std::string& note_id, std::int64_t n, std::size_t size,
                                 const std::optional<std::string>& device_id,
                                 std::optional<std::int64_t> note_version) {
  const sql::Assigned device = sql::nullable(device_id);
  const sql::Assigned version = note_version ? sql::Assigned(*note_version) : sql::Assigned(nullptr);
  auto inserted =
      db.storage().execute(sql::insert_into("NoteVersion")
                               .columns({"note_id", "version_number", "content_size", "device_id", "note_version"})
                               .values({note_id, n, static_cast<std::int64_t>(size), device, version})
                               .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

Result<std::int64_t> store_snapshot(Db& db, const Uuid& note_id, std::string_view content,
                                    const std::optional<std::string>& device_id,
                                    std::optional<std::int64_t> note_version,
                                    std::vector<VersionNumberRow>& rows, security::SideSyncs* durable_by = nullptr,
                                    bool* not_durable = nullptr, const SnapshotHolder* holder = nullptr) {
  if (db.storage_kind() != Storage::Kind::SingleFile) {
    return std::unexpected(Error::backend_error("version history not supported for this backend"));
  }
  std::int64_t highest = 0;
  for (const auto& row : rows) highest = std::max(highest, row.version_number);
  // The note's version reads the note's present text, and the numbers
  // below it the texts kept as they were replaced: the snapshot takes the
  // note's version only when it holds that version, and otherwise goes
  // past it, unless the note has no text to read there (no file).
  auto stored = stored_note_version(db, note_id.text());
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored && **stored > 0) {
    if (note_version == **stored) {
      highest = std::max(highest, **stored - 1);
    } else if (fetch_note_content_unshown(db, note_id)) {
      highest = std::max(highest, **stored);
    }
  }
  if (highest == std::numeric_limits<std::int64_t>::max()) {
    spdlog::error("Version snapshot counter overflow detected note_id={} version={}", note_id, highest);
    return std::unexpected(
        Error::backend_error("version snapshot overflow for note " + note_id.text() + ": counter at maximum value"));
  }
  const std::int64_t n = highest + 1;

  auto path = db.version_file_path(note_id, n);
  if (!path) return std::unexpected(Error::backend_error(std::string(no_data_dir)));
  // Each flush starts as soon as what it writes is there, beside the
  // caller's work until its next wait, which joins them and answers their
  // failure; without the caller's syncs they run here, before the row.
  std::vector<security::SideSyncs::Task> later;
  const auto begin = [&](security::SideSyncs::Task flush) {
    if (!durable_by || !not_durable) {
      later.push_back(std::move(flush));
      return;
    }
    durable_by->start([flush = std::move(flush), not_durable]() mutable -> Result<void> {
      auto synced = flush();
      if (synced) return {};
      *not_durable = true;
      return std::unexpected(history_refusal(synced.error()));
    });
  };
  auto folder = holder && holder->versions ? holder->versions->take() : open_versions_folder(db, path->parent_path());
  if (!folder) return std::unexpected(std::move(folder.error()));
  const platform::FileSystem& files = db.file_system();
  const std::string leaf = path->filename();
  auto copied = write_snapshot_file(files, *folder, *path, content);
  if (!copied) {
    (void)files.unlinkat(folder->get(), leaf.c_str(), 0);
    return std::unexpected(std::move(copied.error()));
  }
  begin(std::move(*copied));
  for (auto& flush : later) {
    if (auto synced = flush(); !synced) {
      // The row, committed on its own, comes after the file is on stable
      // storage.
      (void)files.unlinkat(folder->get(), leaf.c_str(), 0);
      return std::unexpected(std::move(synced.error()));
    }
  }

  if (auto inserted = insert_snapshot_row(db, note_id, n, content.size(), device_id, note_version); !inserted) {
    return std::unexpected(std::move(inserted.error()));
  }
  rows.push_back(VersionNumberRow{n, note_version});
  return n;
}

}  // namespace

void remove_note_history_folder(const Db& db, std::string_view note_id) {
  const auto folder = db.versions_dir(note_id);
  if (!folder) return;
  const platform::FileSystem& files = db.file_system();
  // A note that never had a snapshot has no folder: nothing to remove.
  const auto failed = [&](int error) {
    if (error == ENOENT) return;
    spdlog::warn("Failed to remove version history directory path={} error={}", folder->string(),
                 os_error_message(error));
  };
  const security::UniqueFd parent(files.openat(AT_FDCWD, folder->parent_path().c_str(), parent_flags));
  if (!parent.is_open()) return failed(errno);
  const std::string leaf = folder->filename();
  const security::UniqueFd opened(files.openat(parent.get(), leaf.c_str(), folder_flags));
  if (!opened.is_open()) {
    // A link or a file in its place is removed itself, never followed.
    if ((errno == ELOOP || errno == ENOTDIR) && files.unlinkat(parent.get(), leaf.c_str(), 0) == 0) return;
    return failed(errno);
  }
  std::vector<std::string> names;
  if (files.list(opened.get(), names) != 0) return failed(errno);
  std::vector<security::UniqueFd> held;
  for (const std::string& name : names) {
    // Held open across the unlink and closed aside, as pruned snapshots are.
    security::UniqueFd file(
        files.openat(opened.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (files.unlinkat(opened.get(), name.c_str(), 0) == 0 && file.is_open()) held.push_back(std::move(file));
  }
  security::close_aside(db.sync_threads(), std::move(held));
  if (files.unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0) failed(errno);
}

void discard_note_snapshot_file(const Db& db, const Uuid& note_id, std::int64_t n) {
  remove_snapshot_files(db, note_id, {n},
                        {"Failed to remove the snapshot of a write that did not happen", spdlog::level::warn, true});
}

Result<std::vector<std::int64_t>> prune_note_snapshot_rows(Db& db, const Uuid& note_id,
                                                           const std::vector<VersionNumberRow>& numbers) {
  return prune_old_version_rows(db, note_id, numbers, max_versions);
}

// Rows go first: a file left behind by a failed removal is harmless, a row
// without its file would answer with an unreadable snapshot.
void remove_pruned_snapshot_files(const Db& db, const Uuid& note_id, const std::vector<std::int64_t>& numbers) {
  remove_snapshot_files(db, note_id, numbers, {"Failed to remove pruned version file", spdlog::level::debug, false});
}

Result<NoteVersion> create_note_version(Db& db, const Uuid& note_id, std::string_view content,
                                        const std::optional<Uuid>& device_id,
                                        std::optional<std::int64_t> note_version) {
  if (db.storage_kind() != Storage::Kind::SingleFile) {
    return std::unexpected(Error::backend_error("version history not supported for this backend"));
  }
  if (!note_version) note_version = version_holding(db, note_id, content);

  auto rows = fetch_note_snapshot_numbers(db, note_id);
  if (!rows) return std::unexpected(std::move(rows.error()));
  const std::optional<std::string> device = device_id ? std::optional(device_id->text()) : std::nullopt;
  auto n = store_snapshot(db, note_id, content, device, note_version, *rows);
  if (!n) return std::unexpected(std::move(n.error()));
  if (auto pruned = prune_old_versions(db, note_id, *rows, max_versions); !pruned) {
    return std::unexpected(std::move(pruned.error()));
  }
  return fetch_note_version(db, note_id, *n);
}

Result<NoteVersion> create_note_version(Db& db, const ops::CreateNoteVersion& request) {
  auto note_id = security::validate_uuid(request.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  std::optional<Uuid> device_id;
  if (request.device_id) {
    auto checked = security::validate_uuid(*request.device_id);
    if (!checked) return std::unexpected(std::move(checked.error()));
    device_id = std::move(*checked);
  }
  return create_note_version(db, *note_id, request.content, device_id);
}

SnapshotFolderAhead::SnapshotFolderAhead(const Db& db, const Uuid& note_id)
    : folder_(std::unexpected(Error::backend_error(std::string(no_data_dir)))), opening_(&db.sync_threads()) {
  auto folder = db.versions_dir(note_id.text());
  if (!folder) return;
  // A folder that is there is opened here: only a first snapshot's making
  // is worth a hand-over.
  auto present = open_present_versions_folder(db, *folder);
  if (!present) {
    folder_ = std::unexpected(std::move(present.error()));
    return;
  }
  if (*present) {
    folder_ = std::move(**present);
    return;
  }
  opening_.start([this, &db, folder = std::move(*folder)]() -> Result<void> {
    folder_ = make_versions_folder(db, folder);
    return {};
  });
}

Result<security::UniqueFd> SnapshotFolderAhead::take() {
  (void)opening_.wait();
  return std::exchange(folder_, std::unexpected(Error::backend_error("snapshot folder taken already")));
}

Result<std::vector<VersionNumberRow>> fetch_note_snapshot_numbers(Db& db, const Uuid& note_id) {
  auto found = db.storage().execute(
      sql::select({"version_number", "note_version"}).from("NoteVersion").where(sql::eq("note_id", note_id)).build());
  if (!found) return std::unexpected(std::move(found.error()));
  return sql::rows_of<VersionNumberRow>(*found);
}

Result<std::optional<std::string>> fetch_note_version_text(Db& db, const Uuid& note_id, std::int64_t note_version) {
  auto numbers = fetch_note_snapshot_numbers(db, note_id);
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  return fetch_note_version_text(db, note_id, note_version, *numbers);
}

Result<std::optional<std::string>> fetch_note_version_text(Db& db, const Uuid& note_id, std::int64_t note_version,
                                                           const std::vector<VersionNumberRow>& numbers) {
  // Snapshots of one version hold one text; the newest is the one pruning
  // keeps longest.
  std::optional<std::int64_t> newest;
  for (const VersionNumberRow& row : numbers) {
    if (row.note_version != note_version) continue;
    newest = std::max(newest.value_or(row.version_number), row.version_number);
  }
  if (!newest) return std::optional<std::string>();
  auto snapshot = fetch_note_version(db, note_id, *newest);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  return std::optional<std::string>(std::move(snapshot->content));
}

Result<NoteVersion> fetch_note_version(Db& db, const ops::FetchNoteVersion& request) {
  auto note_id = security::validate_uuid(request.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  return fetch_named_version(db, *note_id, request.version_number);
}

Result<NoteVersion> fetch_named_version(Db& db, const Uuid& note_id, std::int64_t n) {
  auto snapshot = fetch_note_version(db, note_id, n);
  if (snapshot || snapshot.error().kind() != ErrorKind::VersionNotFound) return snapshot;
  // A number no snapshot has: note version n, as a write answered it.
  if (auto row = snapshot_row(db, note_id, n); row) return snapshot;
  auto note = fetch_note(db, note_id);
  if (!note) return snapshot;
  if (n != note->version_number) {
    // Its text, kept when a later write replaced it (the cloud's too,
    // whose number may be below n); or, where no write since replaced a
    // text of n or later, still the present text.
    auto numbers = fetch_note_snapshot_numbers(db, note_id);
    if (!numbers) return std::unexpected(std::move(numbers.error()));
    std::optional<std::int64_t> holding;
    bool replaced_since = false;
    for (const VersionNumberRow& row : *numbers) {
      if (!row.note_version || *row.note_version < n) continue;
      replaced_since = replaced_since || *row.note_version < note->version_number;
      if (*row.note_version == n) holding = std::max(holding.value_or(row.version_number), row.version_number);
    }
    if (holding) {
      auto kept = fetch_note_version(db, note_id, *holding);
      if (!kept) return kept;
      kept->version_number = n;
      return kept;
    }
    if (replaced_since || n > note->version_number) return snapshot;
  }
  auto present = fetch_note_content(db, note_id);
  if (!present) return std::unexpected(std::move(present.error()));
  return NoteVersion{.id = note->id,
                     .note_id = note->id,
                     .version_number = n,
                     .content = std::move(*present),
                     .device_id = note->last_device_id,
                     .created_at = note->updated_at};
}

Result<NoteVersion> fetch_note_version(Db& db, const Uuid& note_id, std::int64_t n) {
  auto row = snapshot_row(db, note_id, n);
  if (!row) return std::unexpected(std::move(row.error()));

  auto path = db.version_file_path(note_id, n);
  if (!path) return std::unexpected(Error::backend_error(std::string(no_data_dir)));
  auto text = read_snapshot_file(db.file_system(), *path);
  // A snapshot the disk fails to give is said as such, never as one that
  // is not there (which its number's note version might then answer for).
  if (!text && text.error().kind() == ErrorKind::Io) {
    return std::unexpected(Error::file_read("version " + std::to_string(n) + " of note " + note_id.text() +
                                            " could not be read: " + text.error().display()));
  }
  if (!text) {
    return std::unexpected(
        Error::version_not_found("failed to read version file " + display_path(*path) + ": " + text.error().display()));
  }

  return NoteVersion{std::move(row->id),        std::move(row->note_id),    row->version_number, std::move(*text),
                     std::move(row->device_id), std::move(row->created_at), std::nullopt};
}

namespace {

// Snapshot file `from` under the name `to` as well, on stable storage: a
// second name where the disk has hard links, else a copy of `text` (when
// it could be read). Answers false where `from` is not there: its row
// names no file to carry. A name left under `to` by a killed process is no
// snapshot's (no row has that number) and gives way.
Result<bool> carry_snapshot_file(const platform::FileSystem& files, const security::UniqueFd& folder,
                                 const fs::path& folder_path, const std::string& from, const std::string& to,
                                 const std::optional<std::string>& text) {
  const int at = folder.get();
  const fs::path to_path = folder_path / to;
  int linked = files.linkat(at, from.c_str(), at, to.c_str(), 0);
  if (linked != 0 && errno == EEXIST && files.unlinkat(at, to.c_str(), 0) == 0) {
    linked = files.linkat(at, from.c_str(), at, to.c_str(), 0);
  }
  if (linked == 0) {
    // A new name is an entry of the folder, which only the folder's sync
    // makes durable.
    if (auto synced = flushed(files, at, "sync", folder_path); !synced) {
      (void)files.unlinkat(at, to.c_str(), 0);
      return std::unexpected(std::move(synced.error()));
    }
    return true;
  }
  const int error = errno;
  if (error == ENOENT) return false;
  // exFAT and some FUSE drives have no hard links.
  const bool no_links = error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK;
  if (!no_links || !text) {
    return std::unexpected(
        Error::file_write(fmt::format("link {}: {}", display_path(to_path), os_error_message(error))));
  }
  auto copied = write_snapshot_file(files, folder, to_path, *text);
  Result<void> done = copied ? (*copied)() : Result<void>(std::unexpected(std::move(copied.error())));
  if (!done) {
    (void)files.unlinkat(at, to.c_str(), 0);
    return std::unexpected(std::move(done.error()));
  }
  return true;
}

// The present text kept under the number the note leaves, where no
// snapshot answers for that number yet: what it read before the set, it
// reads after (an edit's answer the cloud renumbered). Its row is the
// caller's transaction's; its file, and the folder where this made it,
// go with a refused set (undo), and the snapshots pruning drops go once
// the set is committed (done).
struct LeftNumberText {
  std::optional<std::int64_t> kept;
  bool folder_made = false;
  std::vector<std::int64_t> pruned;

  void undo(const Db& db, const Uuid& note_id) const {
    if (kept) discard_note_snapshot_file(db, note_id, *kept);
    if (folder_made) remove_made_versions_folder(db, note_id);
  }
  void done(const Db& db, const Uuid& note_id) const { remove_pruned_snapshot_files(db, note_id, pruned); }

  // A folder this set made, empty again: removed, as it was not there.
  static void remove_made_versions_folder(const Db& db, const Uuid& note_id) {
    const auto folder = db.versions_dir(note_id.text());
    if (!folder) return;
    const platform::FileSystem& files = db.file_system();
    const security::UniqueFd parent(files.openat(AT_FDCWD, folder->parent_path().c_str(), parent_flags));
    const std::string leaf = folder->filename();
    if (parent.is_open()) (void)files.unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR);
  }
};

Result<LeftNumberText> keep_text_of_number_left(Db& db, const Uuid& note_id, std::int64_t version) {
  LeftNumberText left;
  auto stored = stored_note_version(db, note_id.text());
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored || **stored == version) return left;
  const std::int64_t leaving = **stored;
  auto numbers = fetch_note_snapshot_numbers(db, note_id);
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  // A snapshot of that number, or one holding that version (the text a
  // cloud's text replaced just before), answers for it already.
  for (const VersionNumberRow& row : *numbers) {
    if (row.version_number == leaving || row.note_version == leaving) return left;
  }
  // No text to read: the number reads none now either.
  auto present = fetch_note_content_unshown(db, note_id);
  if (!present) return left;
  auto folder_path = db.versions_dir(note_id.text());
  if (!folder_path) return std::unexpected(Error::backend_error(std::string(no_data_dir)));
  {
    auto there = open_present_versions_folder(db, *folder_path);
    if (!there) return std::unexpected(std::move(there.error()));
    left.folder_made = !*there;
  }
  auto n = store_snapshot(db, note_id, *present, db.current_device_id(), leaving, *numbers);
  if (!n) {
    left.undo(db, note_id);
    return std::unexpected(std::move(n.error()));
  }
  left.kept = *n;
  auto pruned = prune_old_version_rows(db, note_id, *numbers, max_versions);
  if (!pruned) {
    left.undo(db, note_id);
    return std::unexpected(std::move(pruned.error()));
  }
  left.pruned = std::move(*pruned);
  return left;
}

// free_number_for_version within its transaction, which this commits.
Result<void> free_number_in(Db& db, const Uuid& note_id, std::int64_t version,
                            const std::function<Result<void>()>& set_version, Transaction& transaction) {
  const auto set_alone = [&]() -> Result<void> {
    if (auto set = set_version(); !set) return set;
    return transaction.commit();
  };
  auto row = snapshot_row(db, note_id, version);
  if (!row && row.error().kind() == ErrorKind::VersionNotFound) return set_alone();
  if (!row) return std::unexpected(std::move(row.error()));
  auto stored = stored_note_version(db, note_id.text());
  if (!stored) return std::unexpected(std::move(stored.error()));
  // No note: its version is set nowhere.
  if (!*stored) return set_alone();
  auto kept = fetch_note_version(db, note_id, version);
  auto present = fetch_note_content_unshown(db, note_id);
  if (kept && present && kept->content == *present) return set_alone();

  auto numbers = fetch_note_snapshot_numbers(db, note_id);
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  // Past every number named so far: the snapshots', the note's version
  // before and after.
  std::int64_t highest = std::max(version, **stored);
  for (const VersionNumberRow& number : *numbers) highest = std::max(highest, number.version_number);
  if (highest == std::numeric_limits<std::int64_t>::max()) {
    return std::unexpected(Error::backend_error("version snapshot overflow for note " + note_id.text() +
                                                ": counter at maximum value"));
  }
  const std::int64_t moved = highest + 1;
  auto folder_path = db.versions_dir(note_id.text());
  if (!folder_path) return std::unexpected(Error::backend_error(std::string(no_data_dir)));
  auto folder = open_present_versions_folder(db, *folder_path);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const platform::FileSystem& files = db.file_system();
  const std::string from = std::to_string(version) + ".md";
  const std::string to = std::to_string(moved) + ".md";
  // The file first, under both names until the rows that name it are
  // committed: no moment has a row without its file.
  bool carried = false;
  if (*folder) {
    auto carry = carry_snapshot_file(files, **folder, *folder_path, from, to,
                                     kept ? std::optional(kept->content) : std::nullopt);
    if (!carry) return std::unexpected(std::move(carry.error()));
    carried = *carry;
  }
  const auto undone = [&](Error error) -> Result<void> {
    transaction.rollback();
    if (carried) (void)files.unlinkat((*folder)->get(), to.c_str(), 0);
    return std::unexpected(std::move(error));
  };
  auto renumbered = db.storage().execute(
      sql::update("NoteVersion")
          .set("version_number", moved)
          .where(sql::all_of({sql::eq("note_id", note_id), sql::eq("version_number", version)}))
          .build());
  if (!renumbered) return undone(std::move(renumbered.error()));
  // A text the cloud's number took from it is that version's no longer;
  // holding it still, the moved snapshot, now the newest, would read for
  // it past the texts kept under the cloud's meaning of it.
  auto unnamed = db.storage().execute(
      sql::update("NoteVersion")
          .set("note_version", sql::Assigned(nullptr))
          .where(sql::all_of({sql::eq("note_id", note_id), sql::eq("version_number", moved),
                              sql::eq("note_version", version)}))
          .build());
  if (!unnamed) return undone(std::move(unnamed.error()));
  if (auto set = set_version(); !set) return undone(std::move(set.error()));
  if (auto committed = transaction.commit(); !committed) return undone(std::move(committed.error()));
  if (carried && files.unlinkat((*folder)->get(), from.c_str(), 0) != 0) {
    spdlog::warn("Failed to remove a moved snapshot's old name path={} error={}", display_path(*folder_path / from),
                 os_error_message(errno));
  }
  spdlog::info("Snapshot moved to a free number for the note's version note_id={} from={} to={}", note_id, version,
               moved);
  return {};
}

}  // namespace

Result<void> free_number_for_version(Db& db, const Uuid& note_id, std::int64_t version,
                                     const std::function<Result<void>()>& set_version) {
  if (db.storage_kind() != Storage::Kind::SingleFile) return set_version();
  // The kept text, the renumbering and the note's version land together or
  // not at all.
  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto left = keep_text_of_number_left(db, note_id, version);
  if (!left) return std::unexpected(std::move(left.error()));
  if (auto freed = free_number_in(db, note_id, version, set_version, *transaction); !freed) {
    transaction->rollback();
    left->undo(db, note_id);
    return freed;
  }
  left->done(db, note_id);
  return {};
}

Result<void> replace_note_version_text(Db& db, const Uuid& note_id, std::int64_t n, std::string_view content) {
  if (db.storage_kind() != Storage::Kind::SingleFile) {
    return std::unexpected(Error::backend_error("version history not supported for this backend"));
  }
  if (auto row = snapshot_row(db, note_id, n); !row) return std::unexpected(std::move(row.error()));
  auto path = db.version_file_path(note_id, n);
  if (!path) return std::unexpected(Error::backend_error(std::string(no_data_dir)));

  // The new size is held back until the file holds the new text, so a
  // failed write leaves the row as true as the file.
  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto updated = db.storage().execute(
      sql::update("NoteVersion")
          .set("content_size", static_cast<std::int64_t>(content.size()))
          .where(sql::all_of({sql::eq("note_id", note_id), sql::eq("version_number", n)}))
          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  if (auto written = rewrite_snapshot_file(db, *path, content); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return transaction->commit();
}

Result<std::vector<NoteVersionInfo>> fetch_note_versions(Db& db, const ops::FetchNoteVersions& request) {
  // A text that is no UUID names no note, so it has no snapshots.
  auto note_id = security::validate_uuid(request.note_id);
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
    versions.push_back(NoteVersionInfo{std::move(row.id), std::move(row.note_id), row.version_number,
                                       std::move(row.device_id), std::move(row.created_at),
                                       static_cast<std::uint64_t>(std::max<std::int64_t>(row.content_size, 0))});
  }
  std::stable_sort(versions.begin(), versions.end(),
                   [](const NoteVersionInfo& a, const NoteVersionInfo& b) { return a.version_number > b.version_number; });
  return versions;
}

namespace {

// Whether the history holds `replaced` already (keep_replaced_text).
bool in_history(Db& db, const Uuid& note_id, const ReplacedText& replaced,
                const std::vector<VersionNumberRow>& numbers) {
  const VersionNumberRow* newest = nullptr;
  const VersionNumberRow* of_version = nullptr;
  for (const VersionNumberRow& row : numbers) {
    if (newest == nullptr || row.version_number > newest->version_number) newest = &row;
    if (replaced.note_version && row.note_version == replaced.note_version &&
        (of_version == nullptr || row.version_number > of_version->version_number)) {
      of_version = &row;
    }
  }
  const auto holds = [&](const VersionNumberRow* row) {
    if (row == nullptr) return false;
    auto kept = fetch_note_version(db, note_id, row->version_number);
    return kept && kept->content == replaced.text;
  };
  if (holds(of_version)) return true;
  return newest != of_version && (!newest || !newest->note_version || !replaced.note_version) && holds(newest);
}

}  // namespace

Result<std::optional<std::int64_t>> keep_replaced_text(Db& db, const Uuid& note_id, const ReplacedText& given,
                                                       const KeptWithWrite* with_write) {
  if (db.storage_kind() != Storage::Kind::SingleFile) return std::optional<std::int64_t>();
  // The present text is the note's stored version (as its number reads
  // it): kept so, that number goes on reading it once the note's version
  // moves on without a write (the cloud's set as it is).
  ReplacedText replaced = given;
  if (!replaced.note_version) {
    auto present = fetch_note_content_unshown(db, note_id);
    if (present && *present == replaced.text) {
      if (auto stored = stored_note_version(db, note_id.text()); stored) replaced.note_version = *stored;
    }
  }
  auto kept = [&]() -> Result<std::optional<std::int64_t>> {
    auto read = fetch_note_snapshot_numbers(db, note_id);
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<VersionNumberRow> own;
    std::vector<VersionNumberRow>& numbers = with_write ? with_write->numbers : own;
    numbers = std::move(*read);
    if (in_history(db, note_id, replaced, numbers)) return std::optional<std::int64_t>();
    const std::optional<std::string> device = db.current_device_id();
    auto n = with_write ? store_snapshot(db, note_id, replaced.text, device, replaced.note_version, numbers,
                                         &with_write->durable_by, &with_write->not_durable, with_write->holder)
                        : store_snapshot(db, note_id, replaced.text, device, replaced.note_version, numbers);
    if (!n) return std::unexpected(std::move(n.error()));
    if (!with_write) {
      if (auto pruned = prune_old_versions(db, note_id, numbers, max_versions); !pruned) {
        return std::unexpected(std::move(pruned.error()));
      }
    }
    return std::optional<std::int64_t>(*n);
  }();
  if (!kept) return std::unexpected(history_refusal(kept.error()));
  return kept;
}

Result<void> keep_snapshot_of_refused_write(Db& db, const Uuid& note_id, std::int64_t n,
                                            const ReplacedText& replaced) {
  return insert_snapshot_row(db, note_id, n, replaced.text.size(), db.current_device_id(), replaced.note_version);
}

Result<VersionDiff> diff_note_versions(Db& db, const ops::DiffNoteVersions& request) {
  const std::int64_t from_version = request.from_version;
  const std::int64_t to_version = request.to_version;
  auto note_id = security::validate_uuid(request.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  auto from = fetch_named_version(db, *note_id, from_version);
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = fetch_named_version(db, *note_id, to_version);
  if (!to) return std::unexpected(std::move(to.error()));

  return merge::diff_versions(from_version, from->content, to_version, to->content);
}

}  // namespace mw::local
