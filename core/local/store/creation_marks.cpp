/*
 * Keeps one file per note creation under way, named by the note's id; nothing here reads its
 * content. mark_creation and unmark_creation bracket a creation, and sweep_unfinished_creations
 * collects the names left over, passes each to sweep_creation and then unmarks it. The database
 * decides first: when the id has a row, no note file is touched. Otherwise the files carrying the
 * id are compared with the text a creation writes first, and are either removed or given a row and
 * a mapping again. The sweep takes any mark it finds as left over, so it must not run during a
 * creation.
 */
#include "core/local/store/creation_marks.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "core/error/os_error.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notes.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view creation_marks_folder = "creating";

// The one place that builds a mark's path, so marking and unmarking agree on it. Without a data
// directory there is no path, which both callers take as nothing to do.
std::optional<fs::path> creation_mark_of(const Db& db, const Uuid& note_id) {
  if (!db.data_dir()) return std::nullopt;
  return *db.data_dir() / std::string(creation_marks_folder) / note_id.text();
}

bool creation_has_row(Db& db, const Uuid& note_id) {
  auto found = fetch_notes_by_ids(db, {note_id.text()});
  // A notebook that cannot tell keeps the files.
  return !found || !found->empty();
}

// The files directly in the notes folder whose block names `note_id`.
std::vector<std::pair<fs::path, std::string>> creation_files_carrying(const fs::path& notes, const Uuid& note_id) {
  std::vector<std::pair<fs::path, std::string>> found;
  std::error_code error;
  for (fs::directory_iterator entry(notes, error), end; !error && entry != end; entry.increment(error)) {
    // Kept apart from `error`, which the loop condition tests: one entry whose status cannot be
    // read is skipped without ending the walk.
    std::error_code unread;
    // is_regular_file follows links, so a link to a regular file passes it and needs the second
    // test.
    if (!entry->is_regular_file(unread) || entry->is_symlink(unread)) continue;
    // A write's staged copy (hidden, never a note's file) is not the note;
    // the sweep of temporaries takes it. Nor is a conflict copy, whatever
    // it carries.
    const std::string name = entry->path().filename().string();
    if (name.starts_with('.') || !name.ends_with(".md") || metadata::is_conflict_copy_name(name)) continue;
    auto text = security::read_to_string_no_follow(entry->path());
    if (!text) continue;
    auto document = ParsedDocument::parse(*text);
    if (!document || !file_note::carries_note_id(*document, note_id.text())) continue;
    // The text goes along with the path because the sweep judges it and then hands the same text
    // to the removal as what it saw.
    found.emplace_back(entry->path(), std::move(*text));
  }
  return found;
}

// Makes the file of a creation that never ended its note again.
Result<void> take_back_creation(Db& db, const Uuid& note_id, const fs::path& file) {
  // The device is checked before the row is added, so without a valid one this fails with nothing
  // written.
  const std::optional<std::string> device = db.current_device_id();
  auto device_id = security::validate_uuid(device.value_or(""));
  if (!device_id) return std::unexpected(Error::invalid_state("no device registered"));
  // The row takes the id already in the file's metadata, so the two match without rewriting the
  // file. A file "Plan.md" gives a note named "Plan".
  auto note = add_note_with_id(db, {.note_id = note_id.text(),
                                    .directory_id = db.root_id(),
                                    .name = file.stem().string(),
                                    .origin = NoteOrigin::Created,
                                    .sort_order = 0});
  if (!note) return std::unexpected(std::move(note.error()));
  return set_note_path(db, *device_id, note_id, display_path(file));
}

std::size_t sweep_creation(Db& db, const Uuid& note_id) {
  if (creation_has_row(db, note_id)) return 0;
  std::size_t swept = 0;
  // value_or evaluates its argument even when a folder is set, so data_dir() must hold a value
  // here; sweep_unfinished_creations returns early without one.
  const fs::path notes = db.note_files_folder().value_or(*db.data_dir() / std::string(notes_folder::folder_name));
  // Built by the same call that creation uses for its first write, so an untouched file compares
  // equal byte for byte, and one added character makes it count as text.
  const std::string block_only = file_note::text_under_note_id(std::nullopt, "", note_id.text());
  bool taken = false;
  for (const auto& [file, text] : creation_files_carrying(notes, note_id)) {
    if (text == block_only) {
      // Through the writer's removal, over the text read: a text another
      // program writes into it meanwhile stays.
      auto gone = file_note::remove_seen_file(file, text, db.writer_seam());
      if (gone && gone->written) {
        ++swept;
        spdlog::info("Removed the empty file of a note whose creation never ended note_id={} path={}", note_id,
                     display_path(file));
      } else {
        spdlog::warn("Could not remove the empty file of a note whose creation never ended note_id={} path={} error={}",
                     note_id, display_path(file), gone ? "changed by another program" : gone.error().display());
      }
      continue;
    }
    // Text an agent or a user gave it: the note again, once.
    if (taken) {
      spdlog::warn("A second file carries the id of a note whose creation never ended note_id={} path={}", note_id,
                   display_path(file));
      continue;
    }
    if (auto back = take_back_creation(db, note_id, file); !back) {
      spdlog::warn("Could not make the file of an unfinished creation its note again note_id={} path={} error={}",
                   note_id, display_path(file), back.error().display());
      continue;
    }
    // Set only after success, so a file that failed leaves the next one its chance. With one
    // block-only file and two with text, the first is removed, the second becomes the note, the
    // third stays, and the answer is 2.
    taken = true;
    ++swept;
    spdlog::info("Made the file of a note whose creation never ended its note again note_id={} path={}", note_id,
                 display_path(file));
  }
  return swept;
}

}  // namespace

Result<void> mark_creation(const Db& db, const Uuid& note_id) {
  const auto mark = creation_mark_of(db, note_id);
  if (!mark) return {};
  const auto fail = [&](int error) {
    return std::unexpected(Error::file_write(
        fmt::format("failed to mark a note's creation {}: {}", display_path(*mark), os_error_message(error))));
  };
  if (auto made = db.make_private_folder(creation_marks_folder); made) return fail(made.value());
  // Without O_EXCL a mark that already exists is accepted. Only the name matters, so the
  // descriptor is closed on return with nothing written.
  const security::UniqueFd fd(::open(mark->c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.is_open()) return fail(errno);
  return {};
}

void unmark_creation(const Db& db, const Uuid& note_id) {
  const auto mark = creation_mark_of(db, note_id);
  // A mark already gone counts as success, so calling this twice does no harm.
  if (!mark || ::unlink(mark->c_str()) == 0 || errno == ENOENT) return;
  spdlog::warn("Could not remove the mark of a note's creation path={} error={}", display_path(*mark),
               os_error_message(errno));
}

std::size_t sweep_unfinished_creations(Db& db) {
  if (!db.data_dir()) return 0;
  const fs::path folder = *db.data_dir() / std::string(creation_marks_folder);
  // The names are gathered before any sweeping, because unmark_creation deletes entries from the
  // very folder being walked.
  std::vector<Uuid> unfinished;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // The name must also be spelled as the id's own text: unmark_creation rebuilds the path from
    // that text and would miss an entry spelled otherwise.
    if (auto id = security::validate_uuid(entry->path().filename().string());
        id && id->text() == entry->path().filename().string()) {
      unfinished.push_back(std::move(*id));
    }
  }
  std::size_t swept = 0;
  for (const Uuid& note_id : unfinished) {
    // The mark goes last: a process killed during the sweep leaves it, and the next opening sweeps
    // that id again.
    swept += sweep_creation(db, note_id);
    unmark_creation(db, note_id);
  }
  return swept;
}

}  // namespace mw::local
