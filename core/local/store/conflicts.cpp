/*
 * Keeps each conflict as a database row plus a folder of three texts, and makes the two change
 * together although no transaction spans them. Creation first looks for an open conflict to
 * refresh and otherwise inserts a row. In both paths the row is written before the files, so a
 * failed file write is answered by undoing the row and then the folder. Reading also starts at the
 * row, which decides whether the folder is opened at all. Strict readers stop at the first text
 * they cannot have, tolerant ones keep a failure per file.
 */
#include "core/local/store/conflicts.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/stored_ids.hpp"
#include "core/local/store/versions.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

namespace fs = std::filesystem;

// One wording for a store without a data directory, whichever function notices it first.
constexpr std::string_view no_file_storage = "conflict file storage not available";

// One text of a conflict folder, under its name on disk and its name in messages.
struct ConflictFile {
  std::string_view name;  // file name in the folder
  std::string_view side;  // the word in the read error
};
// The order is a contract: the loops below move slots 0, 1 and 2 into the base, local and remote
// fields, and conflict_file_failure treats index 0 as the base. Swapping two entries would still
// compile and would exchange the sides.
constexpr std::array<ConflictFile, 3> conflict_files = {
    {{"base.md", "base"}, {"local.md", "local"}, {"remote.md", "remote"}}};

// Builds the path only and creates nothing. The id is joined as it stands, so callers pass the
// form validate_uuid returned: std::filesystem lets an absolute right-hand side replace the whole
// path, and ".." would lead out of the folder.
std::optional<fs::path> conflict_dir(const Db& db, const std::string& canonical_id) {
  if (!db.data_dir()) return std::nullopt;
  return *db.data_dir() / "conflicts" / canonical_id;
}

// Has three outcomes: an absent id succeeds with an empty optional, a valid one succeeds with its
// canonical text, and a malformed one is an error. A successful result may therefore hold nothing,
// and callers must not take success for presence.
Result<std::optional<std::string>> validate_optional_uuid(std::optional<std::string_view> text) {
  if (!text) return std::optional<std::string>();
  auto checked = security::validate_uuid(*text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::optional<std::string>(std::move(*checked));
}

// Folds the cause into a message, so its error kind is gone afterwards. Code that treats NotFound
// specially has to test the kind before calling this.
Error read_failure(std::string_view side, const Error& cause) {
  return Error::backend_error(fmt::format("failed to read {} content: {}", side, cause.display()));
}

// Reads the folder's files, answering nothing for a file that is missing, so
// that a refresh knows what to put back should it fail. Any other read
// failure (a link, bytes that are not UTF-8, no permission) is an error.
Result<SavedConflictTexts> read_saved_texts(const fs::path& folder) {
  // Optionals keep a missing file apart from an empty one: on rollback an empty text is written
  // back as an empty file, while a missing one is removed.
  std::array<std::optional<std::string>, 3> texts;
  for (std::size_t i = 0; i < conflict_files.size(); ++i) {
    auto text = security::read_to_string_no_follow(folder / conflict_files[i].name);
    if (text) {
      texts[i] = std::move(*text);
    } else if (text.error().kind() != ErrorKind::NotFound) {
      return std::unexpected(read_failure(conflict_files[i].side, text.error()));
    }
  }
  return SavedConflictTexts{std::move(texts[0]), std::move(texts[1]), std::move(texts[2])};
}

// Declared here because update_conflict_versions needs it, and defined in the second unnamed
// namespace further down. Both blocks are the same namespace within one source file.
Result<ConflictInfo> conflict_with_id(Db& db, const Uuid& id, std::string_view given);

// An open conflict as it stood before the refresh touched anything. `row` and `saved` are the two
// halves a rollback puts back, so neither may be altered with new values on the way.
struct FoundConflict {
  Uuid id;  // the row's, checked
  ConflictMetadataRow row;
  SavedConflictTexts saved;
};

// Whether a stored local side holds the text `local_content` holds: the
// same bytes, or, for a sealed note, the same text once both are opened
// (`opened_local` is `local_content` opened, when it could be).
bool holds_same_text(const std::string& stored, std::string_view local_content, const SealedTextReader& opened,
                     const std::optional<std::string>& opened_local) {
  // Equal bytes settle plain notes, and sealed ones stored from the very same sealing, without
  // opening anything.
  if (stored == local_content) return true;
  // An empty std::function tests false. Without a reader, or when the incoming text could not be
  // opened, differing bytes count as differing texts, which leads to a separate conflict and not
  // to an overwrite.
  if (!opened || !opened_local) return false;
  auto text = opened(stored);
  // A stored side that fails to open is also "not the same", for the same reason.
  return text && *text == *opened_local;
}

// The open conflict of the note on this device that a stale write of
// `local_content` refreshes: the one already holding that text, or one whose
// local side is lost (rewriting it loses nothing). A conflict holding another
// text is left alone, so every writer told "conflict" keeps its text.
Result<std::optional<FoundConflict>> fetch_unresolved_conflict_for_note(Db& db, const Uuid& note_id,
                                                                        const std::optional<std::string>& device,
                                                                        std::string_view local_content,
                                                                        const SealedTextReader& opened) {
  // In SQL a comparison with NULL is never true, so a store without a current device needs IS NULL
  // to find the rows it wrote itself.
  sql::Condition same_device = device ? sql::eq("local_device_id", *device) : sql::is_null("local_device_id");
  // No order is requested: if several rows qualify, the first one the storage returns is
  // refreshed.
  auto result = db.storage().execute(
      sql::select(conflict_columns())
          .from("Conflict")
          .where(sql::all_of({sql::eq("note_id", note_id), sql::eq("resolved", false), std::move(same_device)}))
          .build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<ConflictMetadataRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));

  // The incoming text is opened once before the loop and compared with each row's stored side, and
  // not at all when there are no rows. A failure here is no error; the comparison then rests on
  // the stored bytes alone.
  std::optional<std::string> opened_local;
  if (opened && !rows->empty()) {
    if (auto text = opened(std::string(local_content))) opened_local = std::move(*text);
  }
  for (ConflictMetadataRow& row : *rows) {
    auto canonical = security::validate_uuid(row.id);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    // From here on the row carries the canonical id, so the folder path and later log lines agree
    // with the `Uuid` kept beside it.
    row.id = canonical->text();
    auto folder = conflict_dir(db, row.id);
    if (!folder) return std::unexpected(Error::backend_error(std::string(no_file_storage)));
    // Files that vanished do not block the refresh: it writes all three anew.
    auto saved = read_saved_texts(*folder);
    // An unreadable file ends the whole search, even in a folder whose local text would not have
    // matched. Nothing has been changed at this point.
    if (!saved) return std::unexpected(std::move(saved.error()));
    // Suppose the stale write carries "B". A folder whose local.md holds "A" is skipped, one
    // holding "B" is taken, and one without local.md is taken too, because the first test is then
    // false.
    if (saved->local_content && !holds_same_text(*saved->local_content, local_content, opened, opened_local)) {
      continue;
    }
    return std::optional<FoundConflict>(FoundConflict{std::move(*canonical), std::move(row), std::move(*saved)});
  }
  return std::optional<FoundConflict>();
}

// Repeats the ordinary row update with the old values. A failure is only logged, since the caller
// is already returning `cause` and that error must not be replaced.
void rollback_conflict_db(Db& db, const Uuid& id, const ConflictMetadataRow& saved, const Error& cause) {
  auto restored = update_conflict_db_record(db, id, saved.base_version, saved.local_version, saved.remote_version,
                                            saved.local_device_id, saved.remote_device_id);
  if (!restored) {
    spdlog::error(
        "Failed to rollback conflict DB update; DB and files may be inconsistent conflict_id={} original_error={} "
        "rollback_error={}",
        saved.id, cause.display(), restored.error().display());
  }
}

// Neither step reports back, so the files are restored even when the row could not be.
void rollback_conflict_update(Db& db, const FoundConflict& found, const Error& cause) {
  rollback_conflict_db(db, found.id, found.row, cause);
  rollback_conflict_files(db, found.id, found.saved, cause);
}

// Bundles borrowed values only: the views and references point at the arguments and locals of
// create_conflict, so an object of this type must not be kept beyond that call.
struct ConflictSides {
  std::string_view local_content;
  std::string_view remote_content;
  const std::optional<std::string>& local_device;
  const std::optional<std::string>& remote_device;
  std::int64_t local_version;
  std::int64_t remote_version;
};

// Turns an existing open conflict into the current one: new base, new row values, new files, then
// a read back. The order matters because each failure may undo only what came before it.
Result<ConflictInfo> update_conflict_versions(Db& db, const FoundConflict& found, const Uuid& note_id,
                                              const ConflictSides& sides) {
  const Uuid& id = found.id;
  const std::int64_t base_version = conflict_base_version(sides.local_version, sides.remote_version);
  // Fetched before the first write. It cannot fail, so an unknown base merely becomes an empty
  // base.md.
  const std::string base = fetch_base_content_for_conflict(db, note_id, sides.local_version, sides.remote_version);

  auto updated = update_conflict_db_record(db, id, base_version, sides.local_version, sides.remote_version,
                                           sides.local_device, sides.remote_device);
  // No file has been touched yet, so a plain return is enough here.
  if (!updated) return std::unexpected(std::move(updated.error()));

  auto written = write_conflict_files(db, id, base, sides.local_content, sides.remote_content);
  if (!written) {
    spdlog::error("Failed to update conflict files, rolling back DB update conflict_id={} error={}", id,
                  written.error().display());
    // A failed write_conflict_files may already have replaced and then deleted older files, so
    // undoing the row alone would leave the folder short. The texts saved during the search fill
    // it again.
    rollback_conflict_update(db, found, written.error());
    return std::unexpected(std::move(written.error()));
  }
  // The answer is what the store now holds, not the arguments. An error from this read leaves the
  // refreshed row and files in place.
  return conflict_with_id(db, id, id.text());
}

// For clean-up after an error that is already on its way to the caller, hence the debug level. A
// file that is already gone counts as removed, and unlink on a symbolic link removes the link and
// not its target.
void remove_file_logged(const fs::path& path, std::string_view message) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    spdlog::debug("{} error={}", message, os_error_message(errno));
  }
}

void remove_partial_folder(const Db& db, const std::string& id) {
  auto folder = conflict_dir(db, id);
  if (!folder) return;
  std::error_code missing;
  // symlink_status looks at the entry itself without following a link. Nothing there, or a failed
  // look, ends the clean-up quietly, as when the write failed before the folder was made.
  const auto status = fs::symlink_status(*folder, missing);
  if (missing || !fs::exists(status)) return;
  std::error_code removal;
  fs::remove_all(*folder, removal);
  if (removal) {
    spdlog::debug("Failed to clean up partial conflict directory path={} error={}", display_path(*folder),
                  os_error_message(removal.value()));
  }
}

// The row of the conflict; ConflictNotFound (with the id as the caller
// wrote it, `given`) for no row, several rows or an undecodable row.
Result<ConflictMetadataRow> conflict_row(Db& db, const Uuid& id, std::string_view given) {
  auto result = db.storage().execute(sql::select(conflict_columns()).from("Conflict").where(sql::eq("id", id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::decode_one<ConflictMetadataRow>(*result);
  if (!row) return std::unexpected(Error::conflict_not_found(std::string(given)));
  return std::move(*row);
}

// A text that is no UUID is ConflictNotFound, as an unknown id is.
Result<Uuid> conflict_id_of(std::string_view text) {
  auto id = security::validate_uuid(text);
  if (!id) return std::unexpected(Error::conflict_not_found(std::string(text)));
  return std::move(*id);
}

// An unknown base is exactly what an empty base means; a lost side has no
// such stand-in, since resolving with it would store an empty note.
std::optional<Error> conflict_file_failure(std::size_t index, const Error& cause) {
  // A missing base.md (index 0, NotFound) gives no failure. A base.md that exists but cannot be
  // read does give one, and so does a missing local.md (index 1) or remote.md (index 2).
  if (index == 0 && cause.kind() == ErrorKind::NotFound) return std::nullopt;
  return read_failure(conflict_files[index].side, cause);
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<std::string>& conflict_columns() {
  static const std::vector<std::string> columns = {
      "id",               "note_id",       "base_version", "local_version", "remote_version", "local_device_id",
      "remote_device_id", "conflict_path", "resolved",     "resolution",    "created_at",     "resolved_at"};
  return columns;
}

// Takes both arguments by value so that callers can move them in. The designated initializers must
// stay in the order in which ConflictInfo declares its members, or the code does not compile.
ConflictInfo to_conflict_info(ConflictMetadataRow row, ConflictTexts texts) {
  return ConflictInfo{.id = std::move(row.id),
                      .note_id = std::move(row.note_id),
                      .base_version = row.base_version,
                      .local_version = row.local_version,
                      .remote_version = row.remote_version,
                      .base_content = std::move(texts.base_content),
                      .local_content = std::move(texts.local_content),
                      .remote_content = std::move(texts.remote_content),
                      .local_device_id = std::move(row.local_device_id),
                      .remote_device_id = std::move(row.remote_device_id),
                      .conflict_path = std::move(row.conflict_path),
                      .resolved = row.resolved,
                      .resolution = std::move(row.resolution),
                      .created_at = std::move(row.created_at),
                      .resolved_at = std::move(row.resolved_at),
                      .source = ConflictSource::Supabase,
                      .github_metadata = std::nullopt};
}

Result<std::string> require_registered_device(const Db& db) {
  auto device = db.current_device_id();
  if (!device) return std::unexpected(Error::device_not_found("device must be registered to resolve conflicts"));
  return std::move(*device);
}

// Examples as (local, remote): (3, 5) gives 3 and (7, 5) gives 7, while (5, 5) and (0, 4) give 0.
std::int64_t conflict_base_version(std::int64_t local_version, std::int64_t remote_version) {
  // The writer read `local_version`. A larger one than the note's is a
  // number of this notebook's own that a push gave up for the cloud's: the
  // text it named is still known by that number where a snapshot holds it.
  if (local_version >= 1 && local_version != remote_version) return local_version;
  return 0;
}

std::string fetch_base_content_for_conflict(Db& db, const Uuid& note_id, std::int64_t local_version,
                                            std::int64_t remote_version) {
  const std::int64_t base_version = conflict_base_version(local_version, remote_version);
  // Version 0 means no common version is known, so no snapshot is looked up.
  if (base_version <= 0) return {};
  // A base other than the parting version's text would make a merge drop or
  // revive lines without a word, so only a snapshot known to hold exactly
  // that version serves; snapshot numbers say nothing about it.
  auto text = fetch_note_version_text(db, note_id, base_version);
  // The lookup can fail or succeed without a text. Both become an empty base, so a conflict is
  // still recorded when its history is out of reach.
  if (!text || !*text) return {};
  return std::move(**text);
}

Result<ConflictInfo> create_conflict(Db& db, const Uuid& note_id, std::string_view local_content,
                                     std::string_view remote_content,
                                     std::optional<std::string_view> remote_device_text, std::int64_t local_version,
                                     std::int64_t remote_version, const SealedTextReader& opened) {
  // Checked before any statement runs, so a malformed remote device id leaves the store untouched.
  auto remote_device = validate_optional_uuid(remote_device_text);
  if (!remote_device) return std::unexpected(std::move(remote_device.error()));
  // Held in a local because `sides` refers to it; the same holds for `remote_device`. Both must
  // outlive the refresh call.
  const std::optional<std::string> local_device = db.current_device_id();
  const ConflictSides sides{local_content, remote_content, local_device, *remote_device, local_version,
                            remote_version};

  auto found = fetch_unresolved_conflict_for_note(db, note_id, local_device, local_content, opened);
  if (!found) return std::unexpected(std::move(found.error()));
  // A match is refreshed under its own id and no row is inserted, so repeating the same stale
  // write does not pile up conflicts.
  if (*found) return update_conflict_versions(db, **found, note_id, sides);

  const Uuid id = new_row_id(db);
  const std::int64_t base_version = conflict_base_version(local_version, remote_version);
  const std::string base = fetch_base_content_for_conflict(db, note_id, local_version, remote_version);

  // The columns not named here, among them `resolved` and `created_at`, take the table's own
  // defaults. The search for open conflicts compares `resolved` with false, so it relies on that
  // default.
  auto inserted =
      db.storage().execute(sql::insert_into("Conflict")
                               .columns({"id", "note_id", "base_version", "local_version", "remote_version",
                                         "local_device_id", "remote_device_id"})
                               .values({id.text(), note_id.text(), base_version, local_version, remote_version,
                                        sql::nullable(local_device), sql::nullable(*remote_device)})
                               .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));

  auto written = write_conflict_files(db, id, base, local_content, remote_content);
  if (written) return conflict_with_id(db, id, id.text());

  spdlog::error("Failed to write conflict files, rolling back DB record conflict_id={} error={}", id,
                written.error().display());
  // Row and folder are undone independently: a delete that fails is logged and the folder is still
  // removed. The caller gets the file error that started this, not the error of the undoing.
  auto deleted = db.storage().execute(sql::delete_from("Conflict").where(sql::eq("id", id)).build());
  if (!deleted) {
    spdlog::error(
        "Failed to rollback conflict DB record after file write failure - orphaned record will be cleaned by "
        "periodic maintenance conflict_id={} file_error={} rollback_error={}",
        id, written.error().display(), deleted.error().display());
  }
  remove_partial_folder(db, id);
  return std::unexpected(std::move(written.error()));
}

// Serves both a new conflict and a refresh. Its own clean-up only deletes, it does not bring back
// replaced texts, so a caller that rewrites an existing folder must have saved them first.
Result<void> write_conflict_files(Db& db, const Uuid& conflict_id, std::string_view base_content,
                                  std::string_view local_content, std::string_view remote_content) {
  auto folder = conflict_dir(db, conflict_id);
  if (!folder) return std::unexpected(Error::backend_error(std::string(no_file_storage)));

  // Conflict texts are note texts: the folder holding them is owner-only
  // even where the data directory is not.
  std::error_code made = db.make_private_folder("conflicts");
  // Runs only when the private parent was made, and reuses `made`, so the one check below covers
  // both steps. A folder that already exists is no error, which a refresh depends on.
  if (!made) fs::create_directories(*folder, made);
  if (made) {
    return std::unexpected(
        Error::backend_error("failed to create conflict directory: " + os_error_message(made.value())));
  }

  const fs::path base = *folder / "base.md";
  const fs::path local = *folder / "local.md";
  // The first write has no earlier file of this call to remove; each later one removes those
  // before it.
  if (auto written = security::atomic_write(base, base_content); !written) {
    return std::unexpected(std::move(written.error()));
  }
  if (auto written = security::atomic_write(local, local_content); !written) {
    remove_file_logged(base, "Failed to clean up base conflict file");
    return std::unexpected(std::move(written.error()));
  }
  if (auto written = security::atomic_write(*folder / "remote.md", remote_content); !written) {
    remove_file_logged(base, "Failed to clean up base conflict file");
    remove_file_logged(local, "Failed to clean up local conflict file");
    return std::unexpected(std::move(written.error()));
  }
  return {};
}

Result<void> write_conflict_remote_file(Db& db, const Uuid& conflict_id, std::string_view remote_content) {
  auto folder = conflict_dir(db, conflict_id);
  if (!folder) return std::unexpected(Error::backend_error(std::string(no_file_storage)));
  const fs::path remote = *folder / "remote.md";
  auto written = security::atomic_write(remote, remote_content);
  // With remote.md gone, read_conflict_files fails for this conflict, whereas
  // read_available_conflict_files still gives the local text and reports the remote side as lost.
  if (!written) remove_file_logged(remote, "Failed to clean up remote conflict file");
  return written;
}

void rollback_conflict_files(Db& db, const Uuid& conflict_id, const SavedConflictTexts& saved, const Error& cause) {
  auto log_failure = [&](const std::string& file_error) {
    spdlog::error(
        "Failed to restore original conflict files; files may be inconsistent conflict_id={} original_error={} "
        "file_error={}",
        conflict_id, cause.display(), file_error);
  };
  auto folder = conflict_dir(db, conflict_id);
  if (!folder) return log_failure(Error::backend_error(std::string(no_file_storage)).display());

  // Each file is put back on its own, so one failure does not undo the
  // others; a file that was missing before is removed rather than left
  // holding a text it never had.
  const std::array<const std::optional<std::string>*, 3> texts = {&saved.base_content, &saved.local_content,
                                                                   &saved.remote_content};
  // Only the first failure is kept, which makes one log line per rollback. The loop goes on
  // regardless, and the removal is tried before `first_error` is looked at, so an earlier failure
  // does not skip it.
  std::optional<std::string> first_error;
  for (std::size_t i = 0; i < conflict_files.size(); ++i) {
    const fs::path path = *folder / conflict_files[i].name;
    if (*texts[i]) {
      std::error_code made;
      // The result is not examined: if the folder cannot be made, the write below fails and
      // reports it.
      fs::create_directories(*folder, made);
      auto written = security::atomic_write(path, **texts[i]);
      if (!written && !first_error) first_error = written.error().display();
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT && !first_error) {
      first_error = "failed to remove " + display_path(path) + ": " + os_error_message(errno);
    }
  }
  if (first_error) log_failure(*first_error);
}

Result<ConflictInfo> fetch_conflict(Db& db, std::string_view conflict_id) {
  auto id = conflict_id_of(conflict_id);
  if (!id) return std::unexpected(std::move(id.error()));
  // Passes the caller's own spelling along with the canonical id, so that a "not found" message
  // shows what was asked for.
  return conflict_with_id(db, *id, conflict_id);
}

namespace {

Result<ConflictInfo> conflict_with_id(Db& db, const Uuid& id, std::string_view given) {
  auto row = conflict_row(db, id, given);
  if (!row) return std::unexpected(std::move(row.error()));
  // Returns before the folder is opened: once a conflict is resolved its folder may have been
  // cleaned up, and reading it would turn a valid row into an error.
  if (row->resolved) return to_conflict_info(std::move(*row), {});
  auto texts = read_conflict_files(db, id);
  if (!texts) return std::unexpected(std::move(texts.error()));
  return to_conflict_info(std::move(*row), std::move(*texts));
}

}  // namespace

Result<ConflictInfo> fetch_conflict(Db& db, const ops::FetchConflict& request) {
  return fetch_conflict(db, request.conflict_id);
}

Result<ConflictTexts> read_conflict_files(Db& db, const Uuid& conflict_id) {
  auto folder = conflict_dir(db, conflict_id);
  if (!folder) return std::unexpected(Error::backend_error(std::string(no_file_storage)));

  std::array<std::string, 3> texts;
  for (std::size_t i = 0; i < conflict_files.size(); ++i) {
    auto text = security::read_to_string_no_follow(*folder / conflict_files[i].name);
    if (text) {
      texts[i] = std::move(*text);
      continue;
    }
    // For a missing base.md there is no failure, so slot 0 stays empty and the loop moves on to
    // local.md.
    if (auto failure = conflict_file_failure(i, text.error())) return std::unexpected(std::move(*failure));
  }
  return ConflictTexts{std::move(texts[0]), std::move(texts[1]), std::move(texts[2])};
}

Result<AvailableConflictTexts> read_available_conflict_files(Db& db, const Uuid& conflict_id) {
  auto folder = conflict_dir(db, conflict_id);
  if (!folder) return std::unexpected(Error::backend_error(std::string(no_file_storage)));

  std::array<std::string, 3> texts;
  std::array<std::optional<Error>, 3> failures;
  for (std::size_t i = 0; i < conflict_files.size(); ++i) {
    auto text = security::read_to_string_no_follow(*folder / conflict_files[i].name);
    if (text) {
      texts[i] = std::move(*text);
    } else {
      // May assign nothing: a missing base.md leaves both its text and its failure empty. For the
      // other two files a failed read fills this slot, and the loop still reads the rest.
      failures[i] = conflict_file_failure(i, text.error());
    }
  }
  return AvailableConflictTexts{ConflictTexts{std::move(texts[0]), std::move(texts[1]), std::move(texts[2])},
                                std::move(failures[0]), std::move(failures[1]), std::move(failures[2])};
}

AvailableConflict to_available_conflict(Db& db, ConflictMetadataRow row) {
  if (row.resolved) return AvailableConflict{to_conflict_info(std::move(row), {}), {}};
  // An id read from the row: one that is no UUID names no folder.
  auto id = security::validate_uuid(row.id);
  // An id that is no UUID is turned into a failed read, so that it shares the branch below with a
  // store that has no folder to offer.
  auto read = id ? read_available_conflict_files(db, *id)
                 : Result<AvailableConflictTexts>(std::unexpected(std::move(id.error())));
  if (!read) {
    // Local and remote carry the same cause. The base gets no failure, because an empty base
    // already means that it is unknown.
    AvailableConflictTexts lost{{}, std::nullopt, read_failure("local", read.error()),
                                read_failure("remote", read.error())};
    return AvailableConflict{to_conflict_info(std::move(row), {}), std::move(lost)};
  }
  // Takes the texts out and leaves empty ones behind, so that the second move hands over just the
  // failures and the texts exist once, inside the conflict.
  ConflictTexts texts = std::exchange(read->texts, {});
  return AvailableConflict{to_conflict_info(std::move(row), std::move(texts)), std::move(*read)};
}

Result<AvailableConflict> fetch_available_conflict(Db& db, std::string_view conflict_id) {
  auto id = conflict_id_of(conflict_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto row = conflict_row(db, *id, conflict_id);
  if (!row) return std::unexpected(std::move(row.error()));
  // Cannot fail from here on; unreadable sides travel inside the answer.
  return to_available_conflict(db, std::move(*row));
}

Result<void> update_conflict_db_record(Db& db, const Uuid& conflict_id, std::int64_t base_version,
                                       std::int64_t local_version, std::int64_t remote_version,
                                       std::optional<std::string_view> local_device_id,
                                       std::optional<std::string_view> remote_device_id) {
  // Both ids are checked before the statement is built, so a malformed one leaves the row as it
  // was, versions included.
  auto local_device = validate_optional_uuid(local_device_id);
  if (!local_device) return std::unexpected(std::move(local_device.error()));
  auto remote_device = validate_optional_uuid(remote_device_id);
  if (!remote_device) return std::unexpected(std::move(remote_device.error()));

  // One statement sets all five columns, so the versions never change without the device ids. It
  // matches on the id alone and does not look at `resolved`, so choosing an open conflict is up to
  // the caller.
  auto updated = db.storage().execute(sql::update("Conflict")
                                          .set("base_version", base_version)
                                          .set("local_version", local_version)
                                          .set("remote_version", remote_version)
                                          .set("local_device_id", sql::nullable(*local_device))
                                          .set("remote_device_id", sql::nullable(*remote_device))
                                          .where(sql::eq("id", conflict_id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

}  // namespace mw::local
