#include "core/local/store/note_content.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/index/file_index.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

// Any failure to read metadata (missing, broken link, no permission) counts
// as missing.
bool path_exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

Result<std::string> recover_stale_path(Db& db, const std::string& device_id, const std::string& note_id,
                                       std::string stale_path, bool allow_create) {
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

Result<std::string> resolve_new_path(Db& db, const std::string& device_id, const std::string& note_id) {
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

// Memory texts are kept under the canonical id, so every spelling of one
// UUID reaches the same text.
std::string memory_key(std::string_view note_id) {
  auto canonical = security::validate_uuid(note_id);
  return canonical ? std::move(*canonical) : std::string(note_id);
}

}  // namespace

std::optional<std::string> resolve_path_from_index(Db& db, std::string_view note_id) {
  const FileIndexHandle& index = db.file_index();
  if (!index) return std::nullopt;
  try {
    auto path = index->read([&](const FileIndex& files) -> std::optional<std::filesystem::path> {
      auto owner = files.by_id().find(std::string(note_id));
      if (owner == files.by_id().end()) return std::nullopt;
      return owner->second;
    });
    if (!path) return std::nullopt;
    return display_path(*path);
  } catch (const std::exception& error) {
    // Taking a shared_mutex can fail (std::system_error); the caller then
    // goes on as if the note were not indexed.
    spdlog::error("FileIndex RwLock poisoned during path resolution for note {}: {}", note_id, error.what());
    return std::nullopt;
  }
}

Result<std::string> resolve_note_path(Db& db, std::string_view note_id, bool allow_create) {
  const std::optional<std::string> device_id = db.current_device_id();
  if (!device_id) return std::unexpected(Error::invalid_state("no device registered - cannot resolve note path"));

  auto mapped = fetch_note_path(db, *device_id, note_id);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  // fetch_note_path has accepted the id, so it is UUID text.
  const std::string canonical = *security::validate_uuid(note_id);

  if (*mapped) {
    if (path_exists(**mapped)) return std::move(**mapped);
    return recover_stale_path(db, *device_id, canonical, std::move(**mapped), allow_create);
  }
  return resolve_new_path(db, *device_id, canonical);
}

Result<std::string> fetch_note_content(Db& db, std::string_view note_id) {
  if (db.storage_kind() == Storage::Kind::Memory) {
    const auto& contents = db.memory_contents();
    auto found = contents.find(memory_key(note_id));
    if (found == contents.end()) {
      return std::unexpected(Error::not_found(fmt::format("note content not found: {}", note_id)));
    }
    return found->second;
  }

  auto path = resolve_note_path(db, note_id, false);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = security::read_to_string_no_follow(std::filesystem::path(*path));
  if (!text) {
    return std::unexpected(
        Error::not_found(fmt::format("failed to read note file at {}: {}", *path, text.error().display())));
  }
  return std::move(*text);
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

Result<std::optional<std::string>> write_note_content(Db& db, std::string_view note_id, std::string content) {
  auto canonical = security::validate_uuid(note_id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto checked = security::validate_note_content(std::move(content));
  if (!checked) return std::unexpected(std::move(checked.error()));

  if (db.storage_kind() == Storage::Kind::Memory) {
    db.memory_contents().insert_or_assign(std::move(*canonical), std::move(*checked));
    return std::optional<std::string>();
  }

  auto path = resolve_note_path(db, *canonical, true);
  if (!path) return std::unexpected(std::move(path.error()));
  const std::filesystem::path target(*path);
  if (auto refused = security::validate_no_symlinks(target); !refused) {
    return std::unexpected(std::move(refused.error()));
  }
  if (auto written = security::atomic_write(target, std::string_view(*checked)); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return std::optional<std::string>(std::move(*path));
}

Result<void> update_note_content(Db& db, std::string_view note_id, std::string content,
                                 const MirrorSync& sync_mirrors) {
  auto path = write_note_content(db, note_id, std::move(content));
  if (!path) return std::unexpected(std::move(path.error()));
  if (*path) sync_mirrors_for_source(sync_mirrors, **path);
  return {};
}

}  // namespace mw::local
