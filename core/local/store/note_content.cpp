#include "core/local/store/note_content.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/index/file_index.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/note_file_search.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

Error no_device() { return Error::invalid_state("no device registered - cannot resolve note path"); }

// Any failure to read metadata (missing, broken link, no permission) counts
// as missing.
bool path_exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

Result<std::string> recover_stale_path(Db& db, const Uuid& device_id, const Uuid& note_id, std::string stale_path,
                                       bool allow_create) {
  auto indexed = resolve_path_from_index(db, note_id);
  if (!indexed) {
    if (allow_create) {
      spdlog::debug("File not found at mapped path and not in FileIndex, allowing file creation note_id={} path={}",
                    note_id, stale_path);
      return stale_path;
    }
    return std::unexpected(
        Error::not_found(fmt::format("note {} mapping stale ({}), not found in FileIndex", note_id, stale_path)));
  }
  if (!path_exists(*indexed)) {
    return std::unexpected(Error::not_found(
        fmt::format("note {} mapping stale ({}), FileIndex path ({}) also missing", note_id, stale_path, *indexed)));
  }
  spdlog::info("Recovered stale note path mapping from FileIndex note_id={} old_path={} new_path={}", note_id,
               stale_path, *indexed);
  if (auto written = set_note_path(db, device_id, note_id, *indexed); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return std::move(*indexed);
}

Result<std::string> resolve_new_path(Db& db, const Uuid& device_id, const Uuid& note_id) {
  auto indexed = resolve_path_from_index(db, note_id);
  if (!indexed) {
    return std::unexpected(
        Error::not_found(fmt::format("no file path mapping for note {} on device {}", note_id, device_id)));
  }
  if (!path_exists(*indexed)) {
    return std::unexpected(
        Error::not_found(fmt::format("resolved path {} does not exist for note {}", *indexed, note_id)));
  }
  spdlog::info("Created new path mapping from FileIndex note_id={} path={}", note_id, *indexed);
  if (auto written = set_note_path(db, device_id, note_id, *indexed); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return std::move(*indexed);
}

Result<std::string> memory_content(Db& db, const std::string& key, std::string_view shown_id) {
  const auto& contents = db.memory_contents();
  auto found = contents.find(key);
  if (found == contents.end()) {
    return std::unexpected(Error::not_found(fmt::format("note content not found: {}", shown_id)));
  }
  return found->second;
}

// Whether this process has not yet said that the stored `path` of the note
// was refused. The pairs are those of the notebook's own rows, so they stay
// few.
bool first_refusal(std::string_view note_id, std::string_view path) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> said;
  const std::scoped_lock lock(mutex);
  return said.insert(fmt::format("{}\n{}", note_id, path)).second;
}

// The folder of the note's file, reached as path_places::open_note_place
// allows: every folder on the way checked at this access, not only when the
// path was stored.
Result<std::optional<path_places::OpenedPlace>> open_place(const Db& db, std::string_view note_id,
                                                           const std::filesystem::path& path,
                                                           path_places::Reach reach = path_places::Reach::Folder) {
  const std::shared_ptr<const path_places::NotebookPlaces> kept = kept_notebook_places(db);
  const path_places::NotebookPlaces& places = *kept;
  auto place = path_places::open_note_place(places, path, db.note_paths_confined(), note_id, reach);
  // A notes folder made a link is told with the answer itself. A refused
  // path is said once: a client reading the note again and again would
  // otherwise fill the log with it.
  if (!place && db.note_paths_confined() && !is_operator_failure(place.error()) &&
      first_refusal(note_id, path.native())) {
    spdlog::warn("Refused a stored note path device_id={} note_id={} path={} error={}{}",
                 db.current_device_id().value_or(""), note_id, path.native(), place.error().display(),
                 path_places::within_places(places, path) ? "" : std::string(shared_device_hint));
  }
  return place;
}

// Why the file at `path` could not be read, as the notebook says it: a
// notes folder made a link as it is, not as a missing file.
Error unreadable_note_file(const std::string& path, Error error) {
  if (error.kind() == ErrorKind::Validation) return error;
  // The file is there: what it holds is said as it is.
  if (const std::string* text = error.text();
      error.kind() == ErrorKind::FileRead && text != nullptr && text->starts_with(binary_note_file_text)) {
    return error;
  }
  return Error::not_found(fmt::format("failed to read note file at {}: {}", path, error.display()));
}

// `kept`, where given, gets the folder the text was read through; without
// it only the file itself is opened.
// `shown`: whether the text goes to a front end, whose later removal
// compares with it; the notebook's own look at the block does not.
Result<std::string> read_placed(const Db& db, std::string_view note_id, const std::string& path,
                                std::optional<path_places::OpenedPlace>* kept = nullptr, bool shown = true) {
  const std::filesystem::path stored(path);  // split into its parts once
  auto place = open_place(db, note_id, stored, kept ? path_places::Reach::Folder : path_places::Reach::File);
  if (!place) return std::unexpected(std::move(place.error()));
  if (!*place) return std::unexpected(Error::not_found("file not found: " + path));
  auto text = security::read_file_at((*place)->fd(), (*place)->name, stored, security::FinalLink::Refuse,
                                     {.utf8 = false});
  // Every front end reads a note's text here: a file that is not text is
  // refused alike for each, with the reason, as writes refuse such a text.
  if (text) {
    if (const auto fault = security::note_text_fault(*text)) {
      return std::unexpected(
          Error::file_read(fmt::format("{}{}: {}", binary_note_file_text, *fault, display_path(stored))));
    }
  }
  // What the notebook read last, which a removal compares with.
  if (text && shown) file_note::remember_read(db.kept_aside(), stored, *text);
  if (text && kept) *kept = std::move(*place);
  return text;
}

}  // namespace

Result<std::string> read_note_file(const Db& db, std::string_view note_id, const std::string& path) {
  auto text = read_placed(db, note_id, path);
  if (!text) return std::unexpected(unreadable_note_file(path, std::move(text.error())));
  return std::move(*text);
}

std::optional<std::string> resolve_path_from_index(Db& db, const Uuid& note_id) {
  const FileIndexHandle& index = db.file_index();
  if (!index) return std::nullopt;
  try {
    auto path = [&]() -> std::optional<std::filesystem::path> {
      auto files = index->lock();
      auto owner = files->by_id().find(note_id.text());
      if (owner == files->by_id().end()) return std::nullopt;
      return owner->second;
    }();
    if (!path) return std::nullopt;
    return display_path(*path);
  } catch (const std::exception& error) {
    // Taking the lock can fail (std::system_error); the caller then goes on
    // as if the note were not indexed.
    spdlog::error("FileIndex RwLock poisoned during path resolution for note {}: {}", note_id, error.what());
    return std::nullopt;
  }
}

Result<std::string> resolve_note_path(Db& db, const Uuid& note_id, bool allow_create) {
  const std::optional<std::string> device_id = db.current_device_id();
  if (!device_id) return std::unexpected(no_device());

  auto device = security::validate_uuid(*device_id);
  if (!device) return std::unexpected(std::move(device.error()));

  auto mapped = fetch_note_path(db, *device, note_id);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  if (*mapped) {
    if (path_exists(**mapped)) return std::move(**mapped);
    return recover_stale_path(db, *device, note_id, std::move(**mapped), allow_create);
  }
  return resolve_new_path(db, *device, note_id);
}

namespace {

// The file that is the note's when the one at its path names no note: a
// file elsewhere carrying its id (the user moved the note and began a new
// file under the old name, which stays theirs). Nothing when none does (an
// editor emptied the file or dropped its block: it is still the note's),
// or when the note's files carry no block of their own (sealed, or tracked
// by a configuration file where they lie); the ambiguity's NotFound where
// more than one does. `note`, where given, is the note's row.
Result<std::optional<std::string>> moved_from_file_without_id(Db& db, const Uuid& note_id, const std::string& path,
                                                              std::string_view text, const Note* note) {
  if (text_names_a_note(text)) return std::nullopt;
  std::optional<Note> fetched;
  if (!note) {
    auto row = fetch_note(db, note_id);
    if (!row) return std::nullopt;
    fetched = std::move(*row);
    note = &*fetched;
  }
  if (note->is_encrypted || note->origin == NoteOrigin::TomlConfig) return std::nullopt;
  return move_to_file_carrying_id(db, note_id, path);
}

}  // namespace

Result<std::string> fetch_note_content(Db& db, const Uuid& note_id) {
  if (db.storage_kind() == Storage::Kind::Memory) return memory_content(db, note_id, note_id.text());
  auto path = resolve_note_path(db, note_id, false);
  if (!path) return std::unexpected(std::move(path.error()));
  return read_note_file(db, note_id.text(), *path);
}

Result<std::string> fetch_note_content_unshown(Db& db, const Uuid& note_id) {
  if (db.storage_kind() == Storage::Kind::Memory) return memory_content(db, note_id, note_id.text());
  auto path = resolve_note_path(db, note_id, false);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = read_placed(db, note_id.text(), *path, nullptr, false);
  if (!text) return std::unexpected(unreadable_note_file(*path, std::move(text.error())));
  return std::move(*text);
}

Result<std::string> fetch_note_content(Db& db, const ops::FetchNoteContent& request) {
  auto id = security::validate_uuid(request.note_id);
  if (db.storage_kind() == Storage::Kind::Memory) {
    // Memory texts are kept under the canonical id, so every spelling of one
    // UUID reaches the same text; any other text names none.
    return memory_content(db, id ? id->text() : request.note_id, request.note_id);
  }
  if (!id) {
    // The device and its id are checked before the note's id, as for a
    // valid one.
    const std::optional<std::string> device = db.current_device_id();
    if (!device) return std::unexpected(no_device());
    if (auto device_id = security::validate_uuid(*device); !device_id) {
      return std::unexpected(std::move(device_id.error()));
    }
    return std::unexpected(std::move(id.error()));
  }
  auto path = resolve_note_path(db, *id, false);
  Result<std::string> content =
      path ? read_note_file(db, id->text(), *path) : Result<std::string>(std::unexpected(std::move(path.error())));
  if (content) {
    auto moved = moved_from_file_without_id(db, *id, *path, *content, nullptr);
    if (!moved) return std::unexpected(std::move(moved.error()));
    if (!*moved) return content;
    return read_note_file(db, id->text(), **moved);
  }
  // A file renamed or moved on disk while no index watched: found by its id.
  if (content.error().kind() == ErrorKind::NotFound) {
    auto moved = refind_moved_note_file(db, *id);
    if (!moved) return std::unexpected(std::move(moved.error()));
    if (*moved) return read_note_file(db, id->text(), **moved);
  }
  return content;
}

namespace {

// The first row of a note's row joined with this device's mapped path,
// decoded as the engine hands it over: the note's columns as a NoteRow, then
// the path, with the row decoder's conversions and failures.
class NoteWithPathRows final : public sql::RowSink {
 public:
  struct Found {
    NoteRow note;
    std::optional<std::string> path;
  };

  bool row(const sql::RowView& row) override {
    const int note_columns = static_cast<int>(json::RecordInfo<NoteRow>::size);
    if (row.columns() != note_columns + 1) {
      failure_ = "missing column for field 'local_path': local_path";
      return false;
    }
    // A later row is read all the same, so that it fails as the first would.
    Found later;
    Found& found = found_ ? later : found_.emplace();
    if (!sql::decode_row(row.first(note_columns), found.note, failure_)) return false;
    const sql::ValueKind kind = row.kind(note_columns);
    if (kind == sql::ValueKind::Null) return true;
    auto path = sql::convert_value<std::string>(kind, row.text(note_columns), 0);
    if (!path) {
      failure_ = std::move(path.error());
      return false;
    }
    found.path = std::move(*path);
    return true;
  }

  // The first row, none for no row.
  [[nodiscard]] Result<std::optional<Found>> take() && {
    if (!failure_.empty()) return std::unexpected(Error::row_conversion({std::move(failure_)}));
    return std::move(found_);
  }

 private:
  std::optional<Found> found_;
  std::string failure_;
};

// The note and the text of the file at `path`, which is the note's (found
// by its id).
Result<NoteAndContent> note_at(Db& db, Note note, const std::string& path,
                               std::optional<path_places::OpenedPlace>* place) {
  auto content = read_placed(db, note.id, path, place);
  if (!content) return std::unexpected(unreadable_note_file(path, std::move(content.error())));
  return NoteAndContent{std::move(note), std::move(*content), path};
}

Result<NoteAndContent> note_then_content(Db& db, const Uuid& note_id, std::optional<path_places::OpenedPlace>* place) {
  auto note = fetch_note(db, note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  auto content = fetch_note_content(db, note_id);
  // A file renamed or moved on disk while no index watched: found by its id.
  if (!content && content.error().kind() == ErrorKind::NotFound) {
    auto moved = refind_moved_note_file(db, note_id);
    if (!moved) return std::unexpected(std::move(moved.error()));
    if (*moved) return note_at(db, std::move(*note), **moved, place);
  }
  if (!content) return std::unexpected(std::move(content.error()));
  return NoteAndContent{std::move(*note), std::move(*content)};
}

Result<NoteAndContent> note_and_content(Db& db, const Uuid& note_id, std::optional<path_places::OpenedPlace>* place) {
  const std::optional<std::string>& device_id = db.current_device_id();
  if (db.storage_kind() == Storage::Kind::Memory || !device_id || !security::is_uuid(*device_id)) {
    return note_then_content(db, note_id, place);
  }

  static const sql::KeptText text([] {
    std::string columns;
    for (const std::string& column : note_row_columns()) {
      columns += "n." + sql::quote_identifier(column) + " AS " + sql::quote_identifier(column) + ", ";
    }
    return "SELECT " + columns +
           "m.local_path AS local_path FROM Note AS n LEFT JOIN DeviceNoteMapping AS m "
           "ON m.note_id = n.id AND m.device_id = ? WHERE n.id = ?";
  }());
  const sql::ValueRef params[] = {*device_id, note_id.text()};
  NoteWithPathRows sink;
  if (auto run = db.storage().execute_each(text, params, sink); !run) return std::unexpected(std::move(run.error()));
  auto found = std::move(sink).take();
  if (!found) return std::unexpected(std::move(found.error()));
  // No row, or a mapping that is not there: the two calls say what the
  // caller must hear.
  if (!*found || !(*found)->path) return note_then_content(db, note_id, place);
  const std::string& path = *(*found)->path;
  auto read = read_placed(db, note_id.text(), path, place);
  if (!read) {
    // A stale mapping is recovered, a file that is there but unreadable
    // fails, as fetch_note_content has it.
    if (!path_exists(path)) return note_then_content(db, note_id, place);
    return std::unexpected(unreadable_note_file(path, std::move(read.error())));
  }
  Note note = to_note(std::move((*found)->note));
  auto moved = moved_from_file_without_id(db, note_id, path, *read, &note);
  if (!moved) return std::unexpected(std::move(moved.error()));
  if (*moved) {
    if (place) place->reset();
    return note_at(db, std::move(note), **moved, place);
  }
  return NoteAndContent{std::move(note), std::move(*read), std::move((*found)->path)};
}

}  // namespace

Result<NoteAndContent> fetch_note_and_content(Db& db, const Uuid& note_id) {
  return note_and_content(db, note_id, nullptr);
}

Result<NoteAndContent> fetch_note_and_content(Db& db, const Uuid& note_id,
                                              std::optional<path_places::OpenedPlace>& place) {
  return note_and_content(db, note_id, &place);
}

void sync_mirrors_for_source(const MirrorSync& sync_mirrors, const std::string& source_path) {
  if (!sync_mirrors) return;
  auto results = sync_mirrors(source_path);
  if (!results) {
    spdlog::warn("failed to sync mirrors for source source_path={} error={}", source_path,
                 results.error().display());
    return;
  }
  for (const MirrorSyncResult& result : *results) {
    if (!result.success && result.error) {
      spdlog::warn("mirror sync failed mirror_id={} error={}", result.mirror_id, *result.error);
    }
  }
}

Result<std::optional<std::string>> write_note_content(Db& db, const Uuid& note_id, std::string content) {
  auto checked = security::validate_note_content(std::move(content));
  if (!checked) return std::unexpected(std::move(checked.error()));

  if (db.storage_kind() == Storage::Kind::Memory) {
    db.memory_contents().insert_or_assign(note_id.text(), std::move(*checked));
    return std::optional<std::string>();
  }

  auto path = resolve_note_path(db, note_id, true);
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto written = write_note_file(db, note_id.text(), *path, *checked); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return std::optional<std::string>(std::move(*path));
}

Result<void> write_note_file(const Db& db, std::string_view note_id, const std::string& path,
                             std::string_view checked_content) {
  const std::filesystem::path stored(path);
  auto place = open_place(db, note_id, stored);
  if (!place) return std::unexpected(std::move(place.error()));
  // What writing into a folder that is not there says.
  if (!*place) return std::unexpected(Error::file_write("create temp file: " + os_error_message(ENOENT)));
  std::optional<std::string> seen;
  if (auto read = security::read_file_at((*place)->fd(), (*place)->name, stored, security::FinalLink::Refuse)) {
    seen = std::move(*read);
  }
  auto put = file_note::replace_seen_file_at((*place)->fd(), (*place)->name, stored, checked_content, seen,
                                             db.writer_seam(note_id));
  if (!put) return std::unexpected(std::move(put.error()));
  if (!put->written) return std::unexpected(Error::file_write(display_path(path) + ": changed by another program"));
  return {};
}

}  // namespace mw::local
