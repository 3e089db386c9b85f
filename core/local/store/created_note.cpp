#include "core/local/store/created_note.hpp"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/creation_marks.hpp"
#include "core/local/store/note_changes.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/transaction.hpp"
#include "core/local/store/versions.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// The text with the note's id in its metadata, as every write of a note's
// text has it.
std::string with_metadata(std::string_view text, const std::string& note_id) {
  return file_note::text_under_note_id(std::nullopt, text, note_id);
}

// Takes back what a failed creation made: the row with its mapping (the
// transaction they were made in), then the file, by the writer's removal
// over `written`, the text the creation last put in it: what another
// program wrote there since stays. Failures are only logged; the caller
// answers the first error.
void undo_creation(Db& db, Transaction& transaction, const Uuid& note_id, const std::optional<fs::path>& path,
                   const std::string& written) {
  transaction.rollback();
  if (!path) return;
  auto gone = file_note::remove_seen_file(*path, written, db.writer_seam());
  if (!gone) {
    spdlog::error("Failed to remove the file of a note whose creation failed note_id={} path={} error={}", note_id,
                  display_path(*path), gone.error().display());
  } else if (!gone->written) {
    spdlog::warn("Left the file of a note whose creation failed: another program wrote into it note_id={} path={}",
                 note_id, display_path(*path));
  }
}

// Steps 1 to 3 for a storage with a data directory, `text` being the first
// text (empty for none); `created.path` is set as soon as the file exists,
// so that a failure after it can remove it, and `written` holds the text
// last put in it.
Result<void> give_file(Db& db, CreatedNote& created, const Uuid& note_id, const fs::path& data_dir,
                       const Uuid& device_id, const std::string& text, std::string& written) {
  // A git-served notebook's folder lies apart from the data directory's own.
  const auto own_folder = db.note_files_folder();
  auto folder = notes_folder::ensure_notes_folder(own_folder ? own_folder->parent_path() : data_dir);
  if (!folder) return std::unexpected(std::move(folder.error()));
  db.hold_notes_folder();
  // A folder made a link since the notebook opened would have its reads and
  // writes refused: no file is made where it leads. Through a link the user
  // had set up, the file is made where the notebook found it leading.
  auto real = path_places::notes_folder_to_create_in(notebook_places(db), *folder);
  if (!real) return std::unexpected(std::move(real.error()));
  const std::string block_only = with_metadata("", created.note.id);
  auto path = notes_folder::create_note_file(*real, created.note.name, block_only);
  if (!path) return std::unexpected(std::move(path.error()));
  // Kept under the folder's name as the user gave it.
  created.path = *folder / path->filename();
  written = block_only;
  if (auto mapped = set_note_path(db, device_id, note_id, display_path(*created.path)); !mapped) {
    return mapped;
  }
  // What a removal compares with, here and in a later process, until a
  // save writes the note's text; the record commits with the row.
  file_note::remember_written(db.writer_seam(note_id.text()), *created.path, block_only);
  if (text.empty()) return {};
  auto first = write_first_text(db, note_id.text(), text);
  if (first) written = text;
  return first;
}

}  // namespace

namespace {

// The flow both creations share: `add_row` makes the row, then the file,
// the mapping and the first text follow.
template <class AddRow>
Result<CreatedNote> create_with_file(Db& db, AddRow add_row, std::string_view content) {
  const std::optional<std::string> device_id = db.current_device_id();
  const bool has_files = db.data_dir().has_value();
  if (has_files && !device_id) {
    return std::unexpected(Error::invalid_state("no device registered - cannot resolve note path"));
  }
  // The row, its mapping and its text stand only once the file is written:
  // a process killed before leaves no note without a file.
  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto note = add_row();
  if (!note) return std::unexpected(std::move(note.error()));
  CreatedNote created{.note = std::move(*note), .path = std::nullopt, .snapshot_error = std::nullopt};
  // Ids read back from rows: checked once here, then carried as Uuid.
  auto note_id = security::validate_uuid(created.note.id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  std::optional<Uuid> device;
  std::string written;
  if (has_files) {
    auto checked = security::validate_uuid(*device_id);
    if (!checked) {
      undo_creation(db, *transaction, *note_id, created.path, written);
      return std::unexpected(std::move(checked.error()));
    }
    device = std::move(*checked);
  }
  // Named until the row stands or is taken back: a process killed between
  // the file and the commit leaves the file to the next opening's sweep.
  if (has_files) {
    if (auto marked = mark_creation(db, *note_id); !marked) {
      undo_creation(db, *transaction, *note_id, created.path, written);
      return std::unexpected(std::move(marked.error()));
    }
  }
  const struct Unmark {
    const Db& db;
    const Uuid& id;
    bool active;
    ~Unmark() {
      if (active) unmark_creation(db, id);
    }
  } unmark{db, *note_id, has_files};

  std::string text;
  if (!content.empty()) text = has_files ? with_metadata(content, created.note.id) : std::string(content);
  auto given = has_files      ? give_file(db, created, *note_id, *db.data_dir(), *device, text, written)
               : text.empty() ? Result<void>{}
                              : update_note_content(db, {.note_id = note_id->text(), .content = text});
  if (!given) {
    undo_creation(db, *transaction, *note_id, created.path, written);
    return std::unexpected(std::move(given.error()));
  }
  if (auto committed = transaction->commit(); !committed) {
    undo_creation(db, *transaction, *note_id, created.path, written);
    return std::unexpected(std::move(committed.error()));
  }
  if (text.empty()) return created;
  if (auto snapshot = create_note_version(db, *note_id, text); !snapshot) {
    created.snapshot_error = std::move(snapshot.error());
  }
  return created;
}

}  // namespace

Result<CreatedNote> create_note_with_file(Db& db, std::string_view directory_id, std::string name,
                                          std::string_view content) {
  return create_with_file(
      db, [&] { return add_note(db, {.directory_id = std::string(directory_id), .name = std::move(name)}); }, content);
}

Result<CreatedNote> create_note_with_file(Db& db, const ops::AddNoteWithId& request) {
  return create_with_file(db, [&] { return add_note_with_id(db, request); }, "");
}

}  // namespace mw::local
