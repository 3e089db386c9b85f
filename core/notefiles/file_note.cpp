#include "core/notefiles/file_note.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <string>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/uuid.hpp"

namespace mw::file_note {

Result<void> validate_file_path(const std::filesystem::path& path) {
  if (auto checked = security::validate_no_symlinks(path); !checked) return checked;

  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return std::unexpected(Error::already_exists(display_path(path)));

  // Read lexically, so "/" and "" have no parent and a bare name has the
  // empty one, which then fails the existence test below.
  const auto parent = security::lexical_parent(path.native());
  if (!parent) return std::unexpected(Error::invalid_path("no parent directory"));
  const std::string parent_path(*parent);
  if (::stat(parent_path.c_str(), &status) != 0) {
    return std::unexpected(Error::invalid_path("parent directory does not exist: " + display_path(parent_path)));
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected(Error::invalid_path("parent is not a directory: " + display_path(parent_path)));
  }
  return {};
}

Result<void> update_file_note_content(const std::filesystem::path& path, std::string_view content) {
  if (auto checked = security::validate_no_symlinks(path); !checked) return checked;
  if (auto written = security::atomic_write(path, content); !written) {
    return std::unexpected(Error::file_write(display_path(path) + ": " + written.error().display()));
  }
  return {};
}

namespace {

// Removes the file this creation wrote; a failure is only logged.
void remove_written(const std::filesystem::path& path, const char* message) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) spdlog::warn("{} path={} error={}", message, display_path(path), error.message());
}

}  // namespace

Result<Note> create_file_note(CoreBackend& backend, const NewFileNote& note, const security::StableStorage* storage) {
  if (auto checked = validate_file_path(note.path); !checked) return std::unexpected(std::move(checked.error()));

  std::string id = security::generate_uuid_v7();
  auto content = FrontmatterInjector::inject_into_content(note.content, {
                                                                            .id = id,
                                                                            .workspaces = note.workspaces,
                                                                            .alias = std::nullopt,
                                                                            .include_id = true,
                                                                        });
  if (!content) return std::unexpected(std::move(content.error()));
  // Never over an entry: a file that appeared since the check is the
  // user's, and the rollback below must only ever remove this call's own.
  const security::AtomicWriteOptions write{.replace_existing = false, .storage = storage};
  if (auto written = security::atomic_write(note.path, *content, write); !written) {
    return std::unexpected(Error::file_write(display_path(note.path) + ": " + written.error().display()));
  }

  auto added = backend.add_note_with_id({
      .note_id = id,
      .directory_id = std::string(note.directory_id),
      .name = std::string(note.name),
      .origin = NoteOrigin::Created,
      .sort_order = 0,
  });
  if (!added) {
    remove_written(note.path, "Failed to clean up file after note creation failure");
    return std::unexpected(std::move(added.error()));
  }

  if (auto device_id = backend.current_device_id()) {
    auto mapped = backend.set_note_path({.device_id = std::move(*device_id), .note_id = id, .local_path = note.path.string()});
    if (!mapped) {
      remove_written(note.path, "Failed to clean up file after path mapping failure");
      if (auto removed = backend.remove_note({.note_id = id}); !removed) {
        spdlog::warn("Failed to clean up database record after path mapping failure note_id={} error={}", id,
                     removed.error().display());
      }
      return std::unexpected(std::move(mapped.error()));
    }
  }
  return std::move(*added);
}

}  // namespace mw::file_note
