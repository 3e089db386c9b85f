#include "core/local/store/note_save.hpp"

#include <fmt/core.h>
#include <sys/stat.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/local/store/meta.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_file_search.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/local/store/versions.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/side_syncs.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

using Outcome = NoteSaved::Outcome;
using Unchanged = NoteSave::Unchanged;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out.append(to);
  }
  out.append(text, at);
  text = std::move(out);
}

std::string in_line_endings_of(std::string_view current, std::string text) {
  const bool crlf = metadata::note_line_break(current) == "\r\n";
  replace_all(text, "\r\n", "\n");
  if (crlf) replace_all(text, "\n", "\r\n");
  return text;
}

// The editor's text with the file's last line break back: the editor shows
// the text without it (blank lines before it are lines of their own).
std::string with_last_break(const NoteSave& save, std::optional<std::string_view> current) {
  std::string text = save.text;
  if (!save.editor_lines || !current) return text;
  if (save.last_break) {
    if (*save.last_break) text += '\n';
    return text;
  }
  auto document = ParsedDocument::parse(*current);
  if ((document ? document->display_content() : std::string(*current)).ends_with('\n')) text += '\n';
  return text;
}

// The user's edits as a conflict copy holds them.
std::string edits_of(const NoteSave& save, std::optional<std::string_view> current) {
  std::string text = with_last_break(save, current);
  if (save.editor_lines && current) text = in_line_endings_of(*current, std::move(text));
  return text;
}

Result<NoteSaved> changed_on_disk(const NoteSave& save, const fs::path& path, std::optional<std::string_view> seen,
                                  bool sealed = false) {
  NoteSaved saved{.outcome = Outcome::ChangedOnDisk};
  if (auto now = security::read_to_string_no_follow(path)) saved.file_text = std::move(*now);
  if (!save.copy_on_change) return saved;
  // The user's text, not a second file of the note; a sealed note's edits
  // never reach the disk in clear.
  Result<fs::path> copy = std::unexpected(Error::io("no copy"));
  if (sealed && save.seal && !(save.opened && save.opened(save.text))) {
    auto closed = save.seal(edits_of(save, seen));
    if (!closed) return std::unexpected(std::move(closed.error()));
    copy = cleanup::write_conflict_copy(path, *closed);
  } else if (sealed) {
    copy = cleanup::write_conflict_copy(path, save.text);
  } else {
    copy = cleanup::write_conflict_copy_without_id(path, edits_of(save, seen));
  }
  if (!copy) return std::unexpected(std::move(copy.error()));
  spdlog::warn("Another program changed a note's file; the edits were kept beside it note_id={} copy={}",
               save.note_id, display_path(*copy));
  saved.conflict_copy = std::move(*copy);
  return saved;
}

bool holds_already(const NoteSave& save, std::string_view text, std::optional<std::string_view> current) {
  if (!current || save.unchanged == Unchanged::Written) return false;
  if (save.unchanged == Unchanged::Kept) return text == *current;
  return security::trim_trailing_white_space(text) == security::trim_trailing_white_space(*current);
}

// A valid id in the file that is not the note's: the file at the note's
// path is another note's now (moved or renamed there), never this one's to
// write over.
std::optional<Error> another_notes_file(std::string_view readable, const Uuid& note_id, const fs::path& path) {
  // The block the notebook writes itself is read without a YAML parser.
  std::optional<std::string> named;
  if (auto own = frontmatter_injector::read_own_block(readable)) {
    named = std::string(own->id);
  } else if (auto document = ParsedDocument::parse(readable)) {
    named = document->marblewick_id();
  }
  if (!named) return std::nullopt;
  auto other = security::validate_uuid(*named);
  if (!other || other->text() == note_id.text()) return std::nullopt;
  return Error::not_found(fmt::format("note file at {} now belongs to another note", display_path(path)));
}

// Whether `text` names a note by a valid id, its own or another's.
bool names_a_note(std::string_view text) {
  auto id = frontmatter_injector::extract_existing_metadata(text).id;
  return id && security::is_uuid(*id);
}

// note_text_to_write over the text read from the note's own file. That file
// naming no note (emptied by an editor saving in place, its block stripped)
// is still the note's: the text gets the note's block, as a new file would.
Result<std::string> own_file_text(const NoteSave& save, const std::optional<std::string>& readable) {
  if (!readable || names_a_note(*readable)) return note_text_to_write(save, readable);
  std::string text = with_last_break(save, *readable);
  if (save.shown) {
    if (auto document = ParsedDocument::parse(*readable)) text = document->restore_hidden_metadata(text);
  }
  auto written = security::validate_note_content(file_note::text_under_note_id(std::nullopt, text, save.note_id));
  if (!written || !save.editor_lines) return written;
  return in_line_endings_of(*readable, std::move(*written));
}

// What the steps before the write settle: the text to write, or the answer.
struct Prepared {
  std::string text;
  std::optional<NoteSaved> answer;
  std::int64_t expected_version = 0;
};

// Steps 2 to 4 of save_note_text over the file's text as read (`current`)
// and the row's version and seal.
Result<Prepared> prepare(const NoteSave& save, const Uuid& note_id, const fs::path& path,
                         const std::optional<std::string>& current, bool sealed, std::int64_t stored_version) {
  Prepared prepared{.expected_version = save.expected_version.value_or(stored_version)};
  std::optional<std::string> opened;
  if (sealed && save.opened && current) {
    auto readable = save.opened(*current);
    if (!readable) return std::unexpected(std::move(readable.error()));
    opened = std::move(*readable);
  }
  const std::optional<std::string>& readable = opened ? opened : current;
  const std::optional<std::string_view> seen = current ? std::optional<std::string_view>(*current) : std::nullopt;

  if (readable) {
    if (auto foreign = another_notes_file(*readable, note_id, path)) {
      prepared.answer = NoteSaved{.outcome = Outcome::NotFound, .missing = std::move(*foreign)};
      return prepared;
    }
  }
  if (save.seen_hash && current && *save.seen_hash != security::compute_content_hash(*current)) {
    auto answer = changed_on_disk(save, path, seen, sealed);
    if (!answer) return std::unexpected(std::move(answer.error()));
    prepared.answer = std::move(*answer);
    return prepared;
  }
  if (save.seen_display && readable) {
    auto document = ParsedDocument::parse(*readable);
    if ((document ? document->display_content() : *readable) == *save.seen_display) {
      prepared.expected_version = stored_version;
    } else if (stored_version == prepared.expected_version) {
      auto answer = changed_on_disk(save, path, seen, sealed);
      if (!answer) return std::unexpected(std::move(answer.error()));
      prepared.answer = std::move(*answer);
      return prepared;
    }
  }

  if (save.as_given || (sealed && !save.seal)) {
    // The file's text as its writer gave it, or sealed by the writer (a
    // client holding the key): no block goes into a sealed text.
    auto checked = security::validate_note_content(save.text);
    if (!checked) return std::unexpected(std::move(checked.error()));
    prepared.text = std::move(*checked);
  } else if (sealed) {
    // A sealed text (a restored snapshot's) is the file's text already.
    const bool sealed_already = save.opened && save.opened(save.text).has_value();
    std::string text = save.text;
    if (!sealed_already) {
      auto plain = own_file_text(save, readable);
      if (!plain) return std::unexpected(std::move(plain.error()));
      auto closed = save.seal(std::move(*plain));
      if (!closed) return std::unexpected(std::move(closed.error()));
      text = std::move(*closed);
    }
    auto checked = security::validate_note_content(std::move(text));
    if (!checked) return std::unexpected(std::move(checked.error()));
    prepared.text = std::move(*checked);
  } else {
    auto text = own_file_text(save, readable);
    if (!text) return std::unexpected(std::move(text.error()));
    prepared.text = std::move(*text);
  }
  if (holds_already(save, prepared.text, seen)) {
    prepared.answer = NoteSaved{.outcome = Outcome::Saved,
                                .version = stored_version,
                                .file_text = *current,
                                .unchanged = true};
    return prepared;
  }

  // What the user made read-only stays so.
  if (auto writable = file_note::refuse_read_only(path); !writable) return std::unexpected(std::move(writable.error()));
  return prepared;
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
  auto note = fetch_note(db, note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  std::optional<std::string> stored;
  if (save.shown || save.unchanged != Unchanged::Written) {
    auto content = fetch_note_content(db, note_id);
    if (!content) return std::unexpected(std::move(content.error()));
    stored = std::move(*content);
  }
  std::string text = with_last_break(save, stored);
  if (save.shown) {
    auto restored = file_note::shown_text_under_note_id(stored, text, save.note_id);
    if (!restored) return std::unexpected(std::move(restored.error()));
    text = std::move(*restored);
  }
  if (holds_already(save, text, stored)) {
    return NoteSaved{.outcome = Outcome::Saved,
                     .version = note->version_number,
                     .file_text = std::move(*stored),
                     .unchanged = true};
  }
  if (!save.versioned) {
    auto written = write_note_content(db, note_id, text);
    if (!written) return std::unexpected(std::move(written.error()));
    return NoteSaved{.outcome = Outcome::Saved, .version = note->version_number, .file_text = std::move(text)};
  }
  auto updated = write_versioned_text(
      db, {.note_id = save.note_id, .content = text, .expected_version = save.expected_version.value_or(note->version_number)});
  return answer_of(std::move(updated), std::move(text));
}

}  // namespace

Result<std::string> note_text_to_write(const NoteSave& save, std::optional<std::string_view> current) {
  const std::string text = with_last_break(save, current);
  auto written = save.shown ? file_note::shown_text_under_note_id(current, text, save.note_id)
                            : security::validate_note_content(file_note::text_under_note_id(current, text, save.note_id));
  if (!written || !save.editor_lines || !current) return written;
  return in_line_endings_of(*current, std::move(*written));
}

namespace {

constexpr std::string_view written_text_prefix = "written_text_hash:";

std::string written_text_key(std::string_view note_id) { return std::string(written_text_prefix) + std::string(note_id); }

}  // namespace

void record_written_text(Db& db, std::string_view note_id, const fs::path& file, std::string_view text) {
  if (db.storage_kind() != Storage::Kind::SingleFile) return;
  std::optional<Uuid> id;
  if (!note_id.empty()) {
    auto given = security::validate_uuid(note_id);
    if (!given) return;
    id = std::move(*given);
  } else {
    // Known only by the id the text carries: recorded only where the file
    // is this device's file of that note, never for a second file that
    // carries its id, nor for a note of another notebook.
    const auto carried = frontmatter_injector::extract_existing_metadata(text).id;
    if (!carried) return;
    auto valid = security::validate_uuid(*carried);
    if (!valid) return;
    const auto& device = db.current_device_id();
    if (!device) return;
    auto mapped = fetch_note_path(db, {.device_id = *device, .note_id = valid->text()});
    if (!mapped || !*mapped) return;
    std::error_code error;
    if (fs::path(**mapped) != file && !fs::equivalent(fs::path(**mapped), file, error)) return;
    id = std::move(*valid);
  }
  // The note's version as this write leaves it: a versioned save's is
  // moved on in the transaction the write runs in, and the record commits
  // or goes with it.
  auto version = fetch_note_version_number(db, *id);
  if (!version) {
    // A note with no row (removed meanwhile, or never one here) has
    // nothing to record.
    if (version.error().kind() != ErrorKind::NotFound && !sql::is_missing_row(version.error())) {
      spdlog::warn("Failed to record the text written to a note's file note_id={} error={}", *id,
                   version.error().display());
    }
    return;
  }
  const std::string value = std::to_string(*version) + ":" + security::compute_content_hash(text);
  if (auto kept = set_meta_value(db, written_text_key(id->text()), value); !kept) {
    spdlog::warn("Failed to record the text written to a note's file note_id={} error={}", *id,
                 kept.error().display());
  }
}

namespace {

// `refound`: the note's file was looked for by its id already.
Result<NoteSaved> save_once(Db& db, const NoteSave& save, bool refound) {
  auto note_id = security::validate_uuid(save.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  if (db.storage_kind() == Storage::Kind::Memory) return save_in_memory(db, *note_id, save);

  // 1. The row and the file, read once.
  std::optional<std::string> current;
  std::int64_t stored_version = 0;
  bool sealed = false;
  std::string path;
  // The folder the file was read through, which the write reaches too.
  std::optional<path_places::OpenedPlace> read_through;
  if (auto read = fetch_note_and_content(db, *note_id, read_through)) {
    stored_version = read->note.version_number;
    sealed = read->note.is_encrypted;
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
    // A file renamed or moved on disk is found by its id and written there,
    // never made again at the old path as a second file with the note's id,
    // nor written at all while more than one file carries the id.
    if (!refound && read.error().kind() == ErrorKind::NotFound) {
      auto moved = refind_moved_note_file(db, *note_id);
      if (!moved) return NoteSaved{.outcome = Outcome::NotFound, .missing = std::move(moved.error())};
      if (*moved) return save_once(db, save, true);
    }
    // The row is there, its file is not: read_note says so, and so does this.
    if (!save.recreate_missing) return NoteSaved{.outcome = Outcome::NotFound, .missing = std::move(read.error())};
    auto resolved = resolve_note_path(db, *note_id, true);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    struct stat status {};
    if (::lstat(resolved->c_str(), &status) == 0) {
      return NoteSaved{.outcome = Outcome::NotFound, .missing = std::move(read.error())};
    }
    stored_version = note->version_number;
    sealed = note->is_encrypted;
    path = std::move(*resolved);
  }

  // A versioned save mostly keeps the text it replaces as a snapshot; the
  // snapshot's folder is opened now (made meanwhile, for a note's first).
  std::optional<SnapshotFolderAhead> versions_ahead;
  if (save.versioned && current && db.storage_kind() == Storage::Kind::SingleFile) versions_ahead.emplace(db, *note_id);

  // 2 to 4: the file the writer saw, the note's metadata one way, a
  // read-only file refused.
  auto prepared = prepare(save, *note_id, path, current, sealed, stored_version);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  if (prepared->answer) return std::move(*prepared->answer);
  std::string text = std::move(prepared->text);
  const std::optional<std::string_view> seen = current ? std::optional<std::string_view>(*current) : std::nullopt;

  // 5. The write, compared as it replaces the file.
  bool changed = false;
  // The folder reached as every read and write of a note's file reaches it,
  // once for the read, the write and the snapshot that may share the file.
  auto place = read_through ? Result<std::optional<path_places::OpenedPlace>>(std::move(read_through))
                            : path_places::open_note_place(notebook_places(db), fs::path(path),
                                                           db.note_paths_confined(), note_id->text());
  const file_note::WriterSeam seam = db.writer_seam(note_id->text());
  std::vector<fs::path> kept_copies;
  // The new text is staged now, its data's flush running beside the
  // version's statements and the snapshot until the exchange waits for it.
  file_note::Staged early;
  if (save.versioned && place && *place) {
    early = file_note::stage_replacement((*place)->fd(), (*place)->name, fs::path(path), text, seam);
  }
  auto write = [&](const std::string& target, std::string_view bytes, security::SideSyncs& syncs,
                   file_note::HeldReplaced* hold) -> Result<void> {
    if (!place) return std::unexpected(std::move(place.error()));
    if (!*place) return std::unexpected(Error::file_write("create temp file: " + os_error_message(ENOENT)));
    auto put = file_note::replace_seen_file_at((*place)->fd(), (*place)->name, fs::path(target), bytes, current,
                                               seam, {.syncs = &syncs, .early = early.get(), .hold = hold});
    if (!put) return std::unexpected(std::move(put.error()));
    kept_copies = std::move(put->kept_copies);
    if (put->written) return {};
    changed = true;
    return std::unexpected(Error::file_write(display_path(fs::path(target)) + ": changed by another program"));
  };
  if (!save.versioned) {
    if (!save.replaces_no_text && current && *current != text) {
      auto kept = keep_replaced_text(db, *note_id, {.text = *current, .note_version = stored_version});
      if (!kept) return std::unexpected(std::move(kept.error()));
    }
    security::SideSyncs syncs(&db.sync_threads());
    auto written = write(path, text, syncs, nullptr);
    (void)syncs.wait();
    if (changed) return changed_on_disk(save, path, seen, sealed);
    if (!written) return std::unexpected(std::move(written.error()));
    // As the versioned write does, the file's mirrors follow it.
    sync_mirrors_for_source(source_mirror_sync(db), path);
    return NoteSaved{.outcome = Outcome::Saved,
                     .version = stored_version,
                     .file_text = std::move(text),
                     .kept_copies = std::move(kept_copies)};
  }
  const std::string_view present = current ? std::string_view(*current) : std::string_view();
  auto updated = write_versioned_text(
      db,
      {.note_id = save.note_id,
       .content = text,
       .expected_version = prepared->expected_version},
      PresentFile{.text = present,
                  .path = path,
                  .write = write,
                  .held = current && place && *place
                              ? std::optional(SnapshotHolder{.versions = versions_ahead ? &*versions_ahead : nullptr})
                              : std::nullopt,
                  .opened = sealed ? save.opened : SealedTextReader(),
                  .read_hash = save.read_hash});
  if (changed) return changed_on_disk(save, path, seen, sealed);
  auto answer = answer_of(std::move(updated), std::move(text));
  if (answer) answer->kept_copies = std::move(kept_copies);
  return answer;
}

}  // namespace

Result<NoteSaved> save_note_text(Db& db, const NoteSave& save) { return save_once(db, save, false); }

std::optional<std::string> written_text_hash(Db& db, std::string_view note_id, std::int64_t version) {
  if (db.storage_kind() != Storage::Kind::SingleFile) return std::nullopt;
  auto value = fetch_meta_value(db, written_text_key(note_id));
  if (!value) {
    spdlog::warn("Failed to read the record of the text written to a note's file note_id={} error={}", note_id,
                 value.error().display());
    return std::nullopt;
  }
  if (!*value) return std::nullopt;
  const std::string prefix = std::to_string(version) + ":";
  if (!(*value)->starts_with(prefix)) return std::nullopt;
  return (*value)->substr(prefix.size());
}

Result<void> forget_written_text(Db& db, const Uuid& note_id) {
  if (db.storage_kind() != Storage::Kind::SingleFile) return {};
  return remove_meta_value(db, written_text_key(note_id.text()));
}

namespace {

// A save's answer as the back end's writes answer it: what the versioned
// write found, or the refusal an agent hears for the same save.
Result<UpdateResult> update_result_of(Result<NoteSaved> saved) {
  if (!saved) return std::unexpected(std::move(saved.error()));
  switch (saved->outcome) {
    case Outcome::Saved:
      return UpdateResult{UpdateResult::Success{saved->version}};
    case Outcome::Conflict:
      return UpdateResult{UpdateResult::Conflict{std::move(*saved->conflict)}};
    case Outcome::NotFound:
    case Outcome::ChangedOnDisk:
      break;
  }
  return std::unexpected(unsaved_text_error(std::move(*saved)));
}

// A text the write would refuse is refused before anything is read.
Result<std::string> checked_request(std::string_view note_id, std::string content) {
  if (auto id = security::validate_uuid(note_id); !id) return std::unexpected(std::move(id.error()));
  return security::validate_note_content(std::move(content));
}

}  // namespace

Result<void> update_note_content(Db& db, const ops::UpdateNoteContent& request, bool under_note_id) {
  auto text = checked_request(request.note_id, request.content);
  if (!text) return std::unexpected(std::move(text.error()));
  // The back end's own write of a text as given is the note's text in
  // another form (sealed again under a new key): a front end's text, under
  // the note's id, is the one that replaces a text.
  auto saved = update_result_of(save_note_text(db, {.note_id = request.note_id,
                                                    .text = std::move(*text),
                                                    .versioned = false,
                                                    .recreate_missing = true,
                                                    .replaces_no_text = !under_note_id,
                                                    .as_given = !under_note_id}));
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

Result<void> write_first_text(Db& db, std::string_view note_id, std::string text) {
  auto checked = checked_request(note_id, std::move(text));
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto saved = update_result_of(save_note_text(db, {.note_id = std::string(note_id),
                                                    .text = std::move(*checked),
                                                    .versioned = false,
                                                    .recreate_missing = true,
                                                    .replaces_no_text = true,
                                                    .as_given = true}));
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

Result<UpdateResult> update_note_content_versioned(Db& db, const ops::UpdateNoteContentVersioned& request,
                                                   bool under_note_id) {
  auto text = checked_request(request.note_id, request.content);
  if (!text) return std::unexpected(std::move(text.error()));
  return update_result_of(save_note_text(db, {.note_id = request.note_id,
                                              .text = std::move(*text),
                                              .expected_version = request.expected_version,
                                              .recreate_missing = true,
                                              .as_given = !under_note_id}));
}

Result<RestoredVersion> restore_note_version(Db& db, const VersionRestore& restore) {
  auto note_id = security::validate_uuid(restore.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  auto chosen = fetch_note_version(db, *note_id, restore.version_number);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  auto current = fetch_note_version_number(db, *note_id);
  if (!current) return std::unexpected(std::move(current.error()));
  const auto moved_on = [&] {
    return Error::merge_conflict("note " + restore.note_id + " was modified while restoring version");
  };
  // Refused before anything is kept or written, so the refusal changes nothing.
  if (restore.expected_version && *restore.expected_version != *current) return std::unexpected(moved_on());
  auto saved = save_note_text(db, {.note_id = restore.note_id,
                                   .text = std::move(chosen->content),
                                   .expected_version = *current,
                                   .opened = restore.opened,
                                   .seal = restore.seal,
                                   .unchanged = Unchanged::Kept});
  if (!saved) return std::unexpected(std::move(saved.error()));
  switch (saved->outcome) {
    case Outcome::Saved:
      break;
    case Outcome::Conflict:
      // Only another writer of the same database between the read and the
      // write gets here; the conflict is recorded.
      return std::unexpected(moved_on());
    case Outcome::NotFound:
    case Outcome::ChangedOnDisk:
      return std::unexpected(unsaved_text_error(std::move(*saved)));
  }
  // Recorded last, so that the newest snapshot is the note's present text;
  // from the text written, since the write's pruning may have taken
  // snapshot n already.
  auto recorded = create_note_version(db, *note_id, saved->file_text);
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  return RestoredVersion{
      .snapshot = std::move(*recorded), .version = saved->version, .kept_copies = std::move(saved->kept_copies)};
}

Result<NoteVersion> restore_note_version(Db& db, const ops::RestoreNoteVersion& request) {
  auto restored =
      restore_note_version(db, VersionRestore{.note_id = request.note_id, .version_number = request.version_number});
  if (!restored) return std::unexpected(std::move(restored.error()));
  for (const fs::path& copy : restored->kept_copies) {
    spdlog::warn("Another program wrote into a note's file as a version was restored over it; kept note_id={} copy={}",
                 request.note_id, display_path(copy));
  }
  return std::move(restored->snapshot);
}

Error unsaved_text_error(NoteSaved saved) {
  if (saved.outcome == Outcome::NotFound && saved.missing) return std::move(*saved.missing);
  return Error::invalid_state(fmt::format("{}meanwhile; it is kept, and the text sent is in {}", note_file_changed_text,
                                          saved.conflict_copy ? display_path(*saved.conflict_copy) : "no file"));
}

Result<NoteSaved> save_note_file(const NoteSave& save, const fs::path& path,
                                 const std::function<Result<void>(std::string_view replaced)>& keep) {
  auto note_id = security::validate_uuid(save.note_id);
  if (!note_id) return std::unexpected(std::move(note_id.error()));
  std::optional<std::string> current;
  if (auto read = security::read_to_string_no_follow(path)) {
    current = std::move(*read);
  } else {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
      if (S_ISLNK(status.st_mode)) {
        return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
      }
      return std::unexpected(std::move(read.error()));
    }
    if (!save.recreate_missing) return NoteSaved{.outcome = Outcome::NotFound, .missing = std::move(read.error())};
  }

  auto prepared = prepare(save, *note_id, path, current, false, 0);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  if (prepared->answer) return std::move(*prepared->answer);
  const std::optional<std::string_view> seen = current ? std::optional<std::string_view>(*current) : std::nullopt;
  // Kept before the file is touched; the exchange below writes only over
  // this very text.
  if (keep && current) {
    if (auto kept = keep(*current); !kept) return std::unexpected(std::move(kept.error()));
  }
  auto put = file_note::replace_seen_file(path, prepared->text, current);
  if (!put) {
    if (put.error().kind() == ErrorKind::Security) return std::unexpected(std::move(put.error()));
    return std::unexpected(Error::file_write(display_path(path) + ": " + put.error().display()));
  }
  if (!put->written) return changed_on_disk(save, path, seen);
  return NoteSaved{.outcome = Outcome::Saved,
                   .file_text = std::move(prepared->text),
                   .kept_copies = std::move(put->kept_copies)};
}

}  // namespace mw::local
