// Applying the watcher's events to the index, the watched roots and the
// configuration files. Nothing here fails to its caller: every failure
// becomes an update or a log line, and the rest of a poll's events still
// apply.

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/config/config_writer.hpp"
#include "core/config/marblewick_config.hpp"
#include "core/error/os_error.hpp"
#include "core/index/indexer.hpp"
#include "core/index/path_prefix.hpp"
#include "core/index/root_scan.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/watcher/watcher_config.hpp"

// A holder of the index that failed leaves it as usable as before (its guard
// only remembers the failure), so the "lock holder failed" branches of event
// handling do not exist here.

namespace mw {

namespace {

namespace fs = std::filesystem;
using index::IndexUpdate;
using Updates = std::vector<IndexUpdate>;
namespace update = index::update;

std::string binary_reason(const Error& error) {
  const auto* fields = error.fields<error_fields::BinaryFile>();
  return fields != nullptr ? fmt::format("the file is not text: it {}", fields->reason) : error.display();
}

void saturating_increment(std::uint64_t& count) {
  if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
}

// The updates of a successful index of a file that is new to the index
// (`Added` = FileAdded) or was in it (`Added` = FileUpdated).
template <class Added>
Updates successful_index(const fs::path& path, const IndexFileResult& result) {
  return std::visit(
      [&](const auto& outcome) -> Updates {
        using Outcome = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<Outcome, IndexFileResult::Indexed>) {
          return {Added{path}};
        } else if constexpr (std::is_same_v<Outcome, IndexFileResult::DuplicateId>) {
          return {Added{path},
                  update::DuplicateId{.path = path, .displaced_path = outcome.displaced_path, .id = outcome.id}};
        } else if constexpr (std::is_same_v<Outcome, IndexFileResult::InvalidIdReplaced>) {
          return {Added{path},
                  update::InvalidIdReplaced{
                      .path = path, .invalid_id = outcome.invalid_id, .generated_id = outcome.generated_id}};
        } else {
          return {};
        }
      },
      result.outcome);
}

}  // namespace

void Indexer::take_in_written_notes() {
  const auto& debouncer = watcher_.debouncer();
  if (!debouncer) return;
  auto written = debouncer->with_lock([](watcher::Debouncer& d) { return d.take_written_notes(); });
  if (!written) return;
  // The sync daemon wrote these itself: the index takes them in without a
  // word, since an update would send its own write back to it. A written
  // file already gone was removed by the user just after: the watcher
  // reports that removal, and it is theirs to send.
  for (const auto& [path, removed] : *written) {
    if (auto indexed = index_file(path); !indexed) {
      if (!removed && indexed.error().kind() == ErrorKind::NotFound) continue;
      remove_entry(path);
      spdlog::debug("Written note file left the index path={} error={}", display_path(path),
                    indexed.error().display());
    }
  }
}

std::vector<IndexUpdate> Indexer::poll_updates() {
  take_in_written_notes();
  Updates updates;
  for (const FileSystemEvent& event : watcher_.take_events()) {
    Updates applied = handle_event(event);
    for (IndexUpdate& one : applied) updates.push_back(std::move(one));
  }
  return updates;
}

std::vector<IndexUpdate> Indexer::handle_event(const FileSystemEvent& event) {
  return std::visit(
      [&](const auto& value) -> Updates {
        using Event = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Event, FileSystemEvent::Created> ||
                      std::is_same_v<Event, FileSystemEvent::Discovered>) {
          return handle_created(value.path);
        } else if constexpr (std::is_same_v<Event, FileSystemEvent::Modified>) {
          return handle_modified(value.path);
        } else if constexpr (std::is_same_v<Event, FileSystemEvent::Removed>) {
          return handle_removed(value.path);
        } else if constexpr (std::is_same_v<Event, FileSystemEvent::Renamed>) {
          return handle_renamed(value.from, value.to);
        } else if constexpr (std::is_same_v<Event, FileSystemEvent::DirectoryRenamed>) {
          return handle_directory_renamed(value.from, value.to);
        } else if constexpr (std::is_same_v<Event, FileSystemEvent::Error>) {
          return {update::IndexError{.path = {}, .error = value.message}};
        } else if constexpr (std::is_same_v<Event, FileSystemEvent::ConfigChanged>) {
          return handle_config_changed(value.path);
        } else {
          static_assert(std::is_same_v<Event, FileSystemEvent::ConfigRemoved>);
          // Roots stay watched and their files stay indexed.
          return {update::ConfigRemoved{value.path}};
        }
      },
      event.value);
}

bool Indexer::is_indexed(const fs::path& path) const {
  return index_->lock()->contains(path);
}

bool Indexer::remove_entry(const fs::path& path) {
  return index_->lock()->remove(path).has_value();
}

std::vector<IndexUpdate> Indexer::handle_created(const fs::path& path) {
  auto result = index_file(path);
  if (!result) {
    if (result.error().kind() == ErrorKind::BinaryFile) {
      return {update::BinaryFile{.path = path, .reason = binary_reason(result.error())}};
    }
    return {update::IndexError{.path = path, .error = result.error().display()}};
  }
  return successful_index<update::FileAdded>(path, *result);
}

std::vector<IndexUpdate> Indexer::handle_modified(const fs::path& path) {
  const bool was_indexed = is_indexed(path);
  auto result = index_file(path);
  if (!result) {
    if (was_indexed) remove_entry(path);
    if (result.error().kind() == ErrorKind::BinaryFile) {
      return {update::BinaryFile{.path = path, .reason = binary_reason(result.error())}};
    }
    if (was_indexed) return {update::ParseError{.path = path, .error = result.error().display()}};
    return {update::IndexError{.path = path, .error = result.error().display()}};
  }
  if (std::holds_alternative<IndexFileResult::Skipped>(result->outcome)) {
    // Metadata switched off in explicit-only mode: the file leaves the index.
    if (remove_entry(path)) return {update::FileRemoved{path}};
    return {};
  }
  // A file that was not indexed before is new to the index's users, who
  // would otherwise be told to update a note they never received.
  if (!was_indexed) return successful_index<update::FileAdded>(path, *result);
  return successful_index<update::FileUpdated>(path, *result);
}

std::vector<IndexUpdate> Indexer::handle_removed(const fs::path& path) {
  if (remove_entry(path)) return {update::FileRemoved{path}};
  // Not a file the index holds: perhaps a folder that was deleted or moved
  // out of the watched tree, which takes every file below it.
  std::string below = security::normalize_path_unicode(path);
  if (below.empty()) return {};
  if (!below.ends_with('/')) below += '/';
  Updates updates;
  auto files = index_->lock();
  std::vector<fs::path> gone;
  for (const auto& [key, entry] : files->by_path()) {
    if (key.starts_with(below)) gone.push_back(entry.path);
  }
  std::sort(gone.begin(), gone.end());
  for (fs::path& file : gone) {
    (void)files->remove(file);
    updates.push_back(update::FileRemoved{std::move(file)});
  }
  return updates;
}

std::vector<IndexUpdate> Indexer::handle_renamed(const fs::path& from, const fs::path& to) {
  // A note's file moved to a conflict copy's name has left the note: the
  // copy is never the note, and no configuration follows it there.
  if (metadata::is_conflict_copy_name(to.filename().native())) return handle_removed(from);
  update_toml_on_rename(from, to);
  if (!is_indexed(from)) return handle_created(to);
  // The entry moves as it is; the file is not read again.
  auto renamed = index_->lock()->rename(from, to);
  if (!renamed) return {update::IndexError{.path = to, .error = renamed.error().display()}};
  return {update::FileRenamed{.from = from, .to = to}};
}

std::vector<IndexUpdate> Indexer::handle_directory_renamed(const fs::path& from, const fs::path& to) {
  const fs::path normalized_from = security::normalize_path_unicode(from);
  const std::vector<fs::path> indexed = tracked_files();

  // The configuration files are rewritten without holding the index's lock,
  // so the local back end is not kept waiting on file writes.
  update_toml_on_rename(from, to);
  for (const fs::path& path : indexed) {
    if (auto rest = index::strip_prefix(path, normalized_from); rest && !rest->empty()) {
      update_toml_on_rename(path, to / *rest);
    }
  }

  std::uint64_t files_updated = 0;
  {
    auto files = index_->lock();
    for (const fs::path& path : indexed) {
      auto rest = index::strip_prefix(path, normalized_from);
      if (!rest || rest->empty()) continue;
      if (files->rename(path, to / *rest)) saturating_increment(files_updated);
    }
  }

  spdlog::info("Directory renamed, updated {} indexed file paths from={} to={} files_updated={}", files_updated,
               display_path(from), display_path(to), files_updated);
  return {update::DirectoryRenamed{.from = from, .to = to, .files_updated = files_updated}};
}

std::vector<IndexUpdate> Indexer::handle_config_changed(const fs::path& path) {
  auto loaded = config::MarblewickConfig::from_file(path);
  if (!loaded) {
    return {
        update::IndexError{.path = path, .error = fmt::format("failed to load config: {}", loaded.error().display())}};
  }
  const fs::path dir = path.parent_path();
  if (dir.empty()) return {update::IndexError{.path = path, .error = "config path has no parent directory"}};

  const watcher::WatcherConfig settings = watcher::WatcherConfig::from_marblewick_config(*loaded, dir, paths_);
  for (const fs::path& root : settings.roots) {
    // The watcher logs the failure itself.
    if (auto watching = watcher_.watch_path(root); !watching) {
      return {update::IndexError{.path = root,
                                 .error = fmt::format("failed to watch new root: {}", watching.error().display())}};
    }
  }

  std::uint64_t file_count = 0;
  for (const fs::path& root : settings.roots) {
    std::vector<FileSystemEvent> found;
    if (!scan_directory_recursive(root, found)) continue;
    for (const FileSystemEvent& event : found) {
      const auto* discovered = std::get_if<FileSystemEvent::Discovered>(&event.value);
      if (discovered == nullptr) continue;
      // The watcher never reports changes of an excluded file, so indexing
      // one here would leave an entry that never updates or leaves.
      if (watcher_.filter().is_excluded(discovered->path)) continue;
      auto result = index_file(discovered->path);
      // A file stored under a replacement id was indexed all the same.
      if (result && !std::holds_alternative<IndexFileResult::Skipped>(result->outcome)) {
        saturating_increment(file_count);
      }
    }
  }

  Updates updates{update::ConfigLoaded{.path = path, .file_count = file_count}};
  if (auto orphaned = index::find_orphaned_paths(path, dir, paths_); !orphaned.empty()) {
    updates.push_back(update::OrphanedPaths{std::move(orphaned)});
  }
  return updates;
}

void Indexer::update_toml_on_rename(const fs::path& from, const fs::path& to) {
  if (config::ConfigWriter::find_configs_containing_path(from, paths_).empty()) return;

  // A file that carries its own id is tracked by the id, not by its path.
  if (auto text = security::read_to_string_no_follow(to)) {
    if (auto document = ParsedDocument::parse(*text); document && document->marblewick_id()) return;
  }

  if (auto renamed = config::ConfigWriter::rename_path_in_all_configs(from, to, paths_); !renamed) {
    spdlog::warn("Failed to update TOML config paths after file rename from={} to={} error={}", display_path(from),
                 display_path(to), renamed.error().display());
  }
}

}  // namespace mw
