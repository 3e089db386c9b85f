#include "core/local/store/note_save.hpp"

#include <fmt/core.h>
#include <sys/stat.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/security/integrity.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

using Outcome = NoteSaved::Outcome;

Result<NoteSaved> changed_on_disk(const NoteSave& save, const fs::path& path) {
  NoteSaved saved{.outcome = Outcome::ChangedOnDisk};
  if (auto now = security::read_to_string_no_follow(path)) saved.file_text = std::move(*now);
  if (!save.copy_on_change) return saved;
  // The user's text, not a second file of the note.
  auto copy = cleanup::write_conflict_copy_without_id(path, save.text);
  if (!copy) return std::unexpected(std::move(copy.error()));
  spdlog::warn("Another program changed a note's file; the edits were kept beside it note_id={} copy={}",
               save.note_id, display_path(*copy));
  saved.conflict_copy = std::move(*copy);
  return saved;
}

Result<NoteSaved> answer_of(Result<UpdateResult> updated, std::string written) {
  if (!updated) return std::unexpected(std::move(updated.error()));
  if (const auto* success = std::get_if<UpdateResult::Success>(&updated->outcome)) {
    return NoteSaved{.outcome = Outcome::Saved, .version = success->new_version, .file_text = std::move(written)};
  }
  return NoteSaved{.outcome = Outcome::Conflict,
                   .conflict = std::move(std::get<UpdateResult::Conflict>(updated->outcome).conflict)};
}

// No files on the memory storage: the text as given, over the version.
Result<NoteSaved> save_in_memory(Db& db, const Uuid& note_id, const NoteSave& save) {
  std::string text = save.text;
  if (save.shown) {
    if (auto stored = fetch_note_content(db, note_id)) {
      if (auto document = ParsedDocument::parse(*stored)) text = document->restore_hidden_metadata(text);
    }
  }
  auto note = fetch_note(db, note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  auto updated = update_note_content_versioned(
      db, {.note_id = save.note_id, .content = text, .expected_version = save.expected_version.value_or(note->version_number)});
  return answer_of(std::move(updated), std::move(text));
}

}  // namespace

Result<NoteSaved> save_note_text(Db& db, const NoteSave& save) {
  auto note_id = security::validate_uuid(save.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  if (db.storage_kind() == Storage::Kind::Memory) return save_in_memory(db, *note_id, save);

  // 1. The row and the file, read once.
  std::optional<std::string> current;
  std::int64_t stored_version = 0;
  std::string path;
  if (auto read = fetch_note_and_content(db, *note_id)) {
    stored_version = read->note.version_number;
    current = std::move(read->content);
    if (read->path) {
      path = std::move(*read->path);
    } else {
      auto resolved = resolve_note_path(db, *note_id, false);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      path = std::move(*resolved);
    }
  } else {
    auto note = fetch_note(db, *note_id);
    if (!note) return std::unexpected(std::move(note.error()));
    // The row is there, its file is not: read_note says so, and so does this.
    if (!save.recreate_missing) return NoteSaved{.outcome = Outcome::NotFound, .missing = std::move(read.error())};
    auto resolved = resolve_note_path(db, *note_id, true);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    struct stat status {};
    if (::lstat(resolved->c_str(), &status) == 0) {
      return NoteSaved{.outcome = Outcome::NotFound, .missing = std::move(read.error())};
    }
    stored_version = note->version_number;
    path = std::move(*resolved);
  }
  // 2. The file the writer saw.
  if (save.seen_hash && current && *save.seen_hash != security::compute_content_hash(*current)) {
    return changed_on_disk(save, path);
  }
  std::int64_t expected = save.expected_version.value_or(stored_version);
  if (save.seen_display && current) {
    auto readable = save.opened ? save.opened(*current) : Result<std::string>(*current);
    if (!readable) return std::unexpected(std::move(readable.error()));
    auto document = ParsedDocument::parse(*readable);
    if ((document ? document->display_content() : *readable) == *save.seen_display) {
      expected = stored_version;
    } else if (stored_version == expected) {
      return changed_on_disk(save, path);
    }
  }

  // 3. The note's metadata, one way.
  std::string text = save.text;
  if (save.shown && current) {
    if (auto document = ParsedDocument::parse(*current)) text = document->restore_hidden_metadata(text);
  }
  text = file_note::text_under_note_id(current, text, note_id->text());
  auto checked = security::validate_note_content(std::move(text));
  if (!checked) return std::unexpected(std::move(checked.error()));
  text = std::move(*checked);

  // 4. What the user made read-only stays so.
  if (auto writable = file_note::refuse_read_only(path); !writable) return std::unexpected(std::move(writable.error()));

  // 5. The write, compared as it replaces the file.
  bool changed = false;
  auto write = [&](const std::string& target, std::string_view bytes) -> Result<void> {
    // The folder reached as every read and write of a note's file reaches it.
    auto place = path_places::open_note_place(notebook_places(db), fs::path(target), db.note_paths_confined());
    if (!place) return std::unexpected(std::move(place.error()));
    if (!*place) return std::unexpected(Error::file_write("create temp file: " + os_error_message(ENOENT)));
    auto put = file_note::replace_seen_file_at((*place)->directory.get(), (*place)->name, fs::path(target), bytes,
                                               current, save.before_rename);
    if (!put) return std::unexpected(std::move(put.error()));
    if (*put) return {};
    changed = true;
    return std::unexpected(Error::file_write(display_path(fs::path(target)) + ": changed by another program"));
  };
  if (!save.versioned) {
    auto written = write(path, text);
    if (changed) return changed_on_disk(save, path);
    if (!written) return std::unexpected(std::move(written.error()));
    return NoteSaved{.outcome = Outcome::Saved, .version = stored_version, .file_text = std::move(text)};
  }
  const std::string_view present = current ? std::string_view(*current) : std::string_view();
  auto updated = update_note_content_versioned(
      db,
      {.note_id = save.note_id,
       .content = text,
       .expected_version = expected},
      PresentFile{.text = present, .path = path, .write = write});
  if (changed) return changed_on_disk(save, path);
  return answer_of(std::move(updated), std::move(text));
}

}  // namespace mw::local
