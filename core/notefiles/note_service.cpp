#include "core/notefiles/note_service.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "core/error/os_error.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/integrity.hpp"
#include "core/security/symlinks.hpp"

namespace mw {

Result<void> NoteService::remove_note_mapping(std::string_view note_id) {
  auto device_id = backend_.current_device_id();
  if (!device_id) return std::unexpected(Error::device_not_found("no device registered"));
  return backend_.remove_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

Result<std::optional<std::string>> NoteService::get_note_file_path(std::string_view note_id) {
  auto device_id = backend_.current_device_id();
  if (!device_id) return std::unexpected(Error::device_not_found("no device registered"));
  return backend_.fetch_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

std::optional<std::string> NoteService::recorded_text_hash(const Note& note, const file_note::WriterSeam* seam) {
  const std::string& note_id = note.id;
  if (seam && seam->written_hash) {
    if (auto written = seam->written_hash(note_id, note.version_number)) return written;
  }
  if (!backend_.supports_version_history()) return std::nullopt;
  auto versions = backend_.fetch_note_versions({.note_id = note_id});
  if (!versions) {
    spdlog::warn("Failed to read the history of a note to remove note_id={} error={}", note_id,
                 versions.error().display());
    return std::nullopt;
  }
  if (versions->empty()) return std::nullopt;
  // A snapshot keeps the text a write replaced, so the newest one is the
  // note's present text only where its number is the note's version: after
  // the note's creation or a restore, never after an ordinary save.
  const auto newest = std::ranges::max_element(*versions, {}, &NoteVersionInfo::version_number);
  if (newest->version_number != note.version_number) return std::nullopt;
  auto version = backend_.fetch_note_version({.note_id = note_id, .version_number = newest->version_number});
  if (!version) {
    spdlog::warn("Failed to read the newest version of a note to remove note_id={} error={}", note_id,
                 version.error().display());
    return std::nullopt;
  }
  return security::compute_content_hash(version->content);
}

std::optional<cleanup::CleanupResult> NoteService::cleanup_note_file(const Note& note,
                                                                     const std::filesystem::path& path,
                                                                     const platform::UserPaths& paths,
                                                                     const file_note::WriterSeam* seam,
                                                                     std::optional<std::string> recorded) {
  // A link may point anywhere; neither it nor its target is the note's.
  if (!security::validate_no_symlinks(path)) return std::nullopt;
  auto action = cleanup::determine_cleanup_action(note.origin, path);
  // The mapping may be stale: another note's file, or one the user put
  // there, can hold the path now, and deleting it would lose its text.
  if (std::holds_alternative<cleanup::Delete>(action) && !file_note::file_carries_note_id(path, note.id)) {
    spdlog::warn("Left the file of a removed note in place: it does not carry the note's id note_id={} path={}",
                 note.id, display_path(path));
    return std::nullopt;
  }
  // Compared with the text the notebook last read or wrote, not one read
  // now: a save another program made since is kept as a copy. A file this
  // process never read compares with the snapshot of the version the
  // caller knew, where one holds it.
  if (auto* remove = std::get_if<cleanup::Delete>(&action)) {
    remove->seen_hash = (seam ? seam->kept : file_note::process_kept_aside()).last_seen(path);
    if (!remove->seen_hash) remove->seen_hash = std::move(recorded);
  }
  auto cleaned = cleanup::execute_cleanup(std::move(action), paths, seam);
  if (!cleaned) {
    spdlog::warn("Failed to clean up the file of a removed note note_id={} error={}", note.id,
                 cleaned.error().display());
    return std::nullopt;
  }
  for (const auto& copy : cleaned->kept_copies) {
    spdlog::warn("Another program saved the file of a removed note; its text is kept note_id={} copy={}", note.id,
                 display_path(copy));
  }
  return std::move(*cleaned);
}

Result<NoteService::Removal> NoteService::delete_note(const Note& note, const platform::UserPaths& paths,
                                                      CreatedFile created, const file_note::WriterSeam* seam) {
  // The path is read while the record still names it; the file is touched
  // only once the back end has let the note go, so a refusal loses nothing.
  auto path = get_note_file_path(note.id);
  if (note.origin == NoteOrigin::Created && created == CreatedFile::Left) path = std::optional<std::string>();
  // A file the user made read-only is neither removed nor stripped of its
  // block, as no save writes over it: the note stays, and the caller says
  // why.
  if (path && *path) {
    if (auto writable = file_note::refuse_read_only(std::filesystem::path(**path)); !writable) {
      return std::unexpected(std::move(writable.error()));
    }
  }
  // Read while the history is there: the removal takes it.
  std::optional<std::string> recorded;
  if (path && *path && note.origin == NoteOrigin::Created) recorded = recorded_text_hash(note, seam);
  if (auto removed = backend_.remove_note({.note_id = note.id}); !removed) {
    return std::unexpected(Error::backend_error("Failed to delete note: " + removed.error().display()));
  }
  Removal removal;
  if (path && *path) {
    removal.cleanup = cleanup_note_file(note, std::filesystem::path(**path), paths, seam, std::move(recorded));
  }
  return removal;
}

namespace {

bool is_blank_text(std::string_view text) { return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

NoteResult refused(std::string message) { return {NoteResult::Error{std::move(message)}}; }

}  // namespace

NoteResult NoteService::create(const CreateNoteRequest& request, const file_note::WriterSeam* seam) {
  if (is_blank_text(request.name)) return refused("Note name cannot be empty");
  return create_native(request, nullptr, seam);
}

NoteResult NoteService::create_native(const CreateNoteRequest& request, const security::StableStorage* storage,
                                      const file_note::WriterSeam* seam) {
  if (!request.file_path) return refused("File path is required for file-backed notes");
  const std::filesystem::path path(*request.file_path);
  if (auto checked = security::validate_no_symlinks(path); !checked) {
    return refused("Invalid path: " + checked.error().display());
  }
  auto created = file_note::create_file_note(backend_,
                                             {
                                                 .name = request.name,
                                                 .directory_id = request.directory_id,
                                                 .content = request.content,
                                                 .workspaces = request.workspaces,
                                                 .path = path,
                                             },
                                             storage, seam);
  if (!created) return refused("Failed to create note: " + created.error().display());
  return {NoteResult::Created{
      .id = created->id,
      .name = created->name,
      .directory_id = created->directory_id,
      .file_path = path.string(),
  }};
}

Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id) {
  auto device_id = backend.current_device_id();
  if (!device_id) return std::unexpected(Error::invalid_state("No device ID"));
  return backend.remove_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

}  // namespace mw
