#include "core/notefiles/note_service.hpp"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>

#include "core/security/symlinks.hpp"

namespace mw {

Result<void> NoteService::remove_note_mapping(std::string_view note_id) {
  auto device_id = backend_.current_device_id();
  if (!device_id) return std::unexpected(Error::device_not_found("no device registered"));
  return backend_.remove_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

Result<NoteService::Removal> NoteService::delete_note(const Note& note, const platform::UserPaths& paths) {
  Removal removal;
  std::optional<std::string> path;
  if (auto device_id = backend_.current_device_id()) {
    auto mapped = backend_.fetch_note_path({.device_id = std::move(*device_id), .note_id = note.id});
    if (mapped) path = std::move(*mapped);
  }
  if (path) {
    const std::filesystem::path file(*path);
    if (!security::validate_no_symlinks(file)) {
      if (auto forgotten = remove_note_mapping(note.id); !forgotten) {
        spdlog::warn("Failed to remove device mapping after symlink validation failure note_id={} error={}", note.id,
                     forgotten.error().display());
      }
    } else {
      auto cleaned = cleanup::execute_cleanup(cleanup::determine_cleanup_action(note.origin, file), paths);
      if (cleaned) {
        removal.cleanup = std::move(*cleaned);
      } else {
        spdlog::warn("Failed to clean up the file of a removed note note_id={} error={}", note.id,
                     cleaned.error().display());
      }
      if (auto forgotten = remove_note_mapping(note.id); !forgotten) {
        spdlog::warn("Failed to remove device mapping after note deletion cleanup note_id={} error={}", note.id,
                     forgotten.error().display());
      }
    }
  }
  if (auto removed = backend_.remove_note({.note_id = note.id}); !removed) {
    return std::unexpected(Error::backend_error("Failed to delete note: " + removed.error().display()));
  }
  return removal;
}

Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id) {
  auto device_id = backend.current_device_id();
  if (!device_id) return std::unexpected(Error::invalid_state("No device ID"));
  return backend.remove_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

}  // namespace mw
