#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/config/config_writer.hpp"
#include "core/error/os_error.hpp"
#include "core/index/indexer.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

template <class... F>
struct IndexerEventOverloaded : F... {
  using F::operator()...;
};

std::string shown(const std::filesystem::path& path) { return display_path(path); }


// The last component when it is an ordinary name, else "file".
std::string file_name(const std::filesystem::path& path) {
  const auto name = path.filename();
  if (name.empty() || name == "." || name == "..") return "file";
  return shown(name);
}

// Whether `path` is `folder` or lies below it, component by component.
bool lies_in(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto at = path.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++at) {
    if (part->empty() && std::next(part) == folder.end()) return true;  // a trailing "/"
    if (at == path.end() || *at != *part) return false;
  }
  return true;
}

}  // namespace

void App::poll_indexer() {
  if (!indexer) return;
  // A notebook just opened: what its tracked folders hold became notes
  // only at tracking; a file put there since, or listed by hand, is one
  // now.
  const bool fresh = tracked_files_of_ != indexer.get();
  tracked_files_of_ = indexer.get();
  if (fresh) handle_tui_action(TuiAction(TuiActionKind::RegisterTrackedFolderFiles), std::nullopt);
  watch_open_note_folders();
  std::vector<std::filesystem::path> added;
  for (auto& update : indexer->poll_updates()) {
    if (const auto* file = std::get_if<index::update::FileAdded>(&update)) added.push_back(file->path);
    apply_index_update(std::move(update));
  }
  if (!added.empty()) handle_tui_action(make<TuiActionKind::RegisterAddedFiles>(std::move(added)), std::nullopt);
}

void App::watch_open_note_folders() {
  if (note_folders_of_ != indexer.get()) {
    note_folders_of_ = indexer.get();
    note_files_seen_.clear();
    note_folders_watched_.clear();
  }
  const auto inner = store.get_inner();
  if (!inner) return;
  for (const auto& tab : (*inner)->tabs) {
    if (!tab.path) continue;
    const std::filesystem::path file = std::filesystem::path(*tab.path).lexically_normal();
    if (!file.is_absolute() || !note_files_seen_.insert(file).second) continue;
    const std::filesystem::path folder = file.parent_path();
    const auto holds_it = [&](const std::filesystem::path& root) { return lies_in(folder, root.lexically_normal()); };
    // The roots were scanned: their notes are indexed already.
    if (std::ranges::any_of(indexer->watcher().config().roots, holds_it)) continue;
    if (!std::ranges::any_of(note_folders_watched_, holds_it)) {
      // The home folder (or one above it) is watched for the file alone:
      // every folder below it would take a watch of the user's whole share.
      const auto& home = services.paths.home;
      const bool whole = !home || !lies_in(home->lexically_normal(), folder);
      if (auto watched = indexer->watch_path(whole ? folder : file); !watched) {
        set_status("Not watching " + shown(whole ? folder : file) + ": " + watched.error().display());
        continue;
      }
      if (whole) note_folders_watched_.push_back(folder);
    }
    if (auto indexed = indexer->index_file(file); !indexed) {
      log("Open note not indexed: " + shown(file) + ": " + indexed.error().display());
    }
  }
}

void App::watch_tracked_folder(const std::filesystem::path& folder) {
  if (!indexer) return;
  if (auto watched = indexer->watch_path(folder); !watched) {
    set_status("Not watching " + shown(folder) + ": " + watched.error().display());
  }
}

void App::follow_moved_note_files(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto state = store.get_inner_mut();
  if (!state) return;
  bool moved = false;
  for (auto& tab : (*state)->tabs) {
    if (!tab.path) continue;
    const std::filesystem::path file(*tab.path);
    if (!lies_in(file.lexically_normal(), from.lexically_normal())) continue;
    const auto rest = file.lexically_normal().lexically_relative(from.lexically_normal());
    tab.path = display_path(rest == "." ? to : to / rest);
    moved = true;
  }
  if (moved) context.notebook.tabs = (*state)->tabs;
}

void App::apply_index_update(index::IndexUpdate update) {
  const auto status_is = [this](std::string_view text) {
    return context.status_message && context.status_message->first == text;
  };
  {
    std::visit(
        IndexerEventOverloaded{
            // A file replaced by a rename (sed -i, most editors, git) arrives
            // as a new file at the open note's path: it is that note's change.
            [&](const index::update::FileAdded& u) {
              // The conflict copy a save just made was named where the
              // edits went: that says more than that it is indexed.
              if (copies_said_.erase(u.path.lexically_normal()) == 0) set_status("File indexed: " + shown(u.path));
              if (reload_unmodified_editors(u.path)) set_status("Reloaded from disk: " + file_name(u.path));
            },
            [&](const index::update::FileUpdated& u) {
              const std::string name = file_name(u.path);
              bool already_shown = false;
              if (reload_unmodified_editors(u.path, &already_shown)) {
                set_status("Reloaded from disk: " + name);
              } else if (!already_shown || !status_is("Reloaded from disk: " + name)) {
                // The file's first event may have brought its new text
                // already; what the user was told of it stays.
                set_status("File updated: " + name);
              }
              if (context.mirror_auto_sync) {
                queue_bg_action(make<TuiActionKind::AutoSyncMirrorSource>(shown(u.path)));
              }
            },
            [&](const index::update::FileRemoved& u) {
              auto removed = mw::config::ConfigWriter::remove_path_from_all_configs(u.path, services.paths);
              if (removed) {
                set_status("File removed: " + shown(u.path));
              } else {
                set_status("Could not update TOML config: " + removed.error().display());
              }
            },
            [&](const index::update::FileRenamed& u) {
              // Its editor saves where the file is now, not back at the old place.
              follow_moved_note_files(u.from, u.to);
              set_status("File renamed: " + shown(u.from) + " \u2192 " + shown(u.to));
              if (reload_unmodified_editors(u.to)) set_status("Reloaded from disk: " + file_name(u.to));
            },
            [&](const index::update::DirectoryRenamed& u) {
              follow_moved_note_files(u.from, u.to);
              set_status("Directory renamed: " + shown(u.from) + " -> " + shown(u.to) + " (" +
                         std::to_string(u.files_updated) + " files updated)");
            },
            [&](const index::update::ConfigLoaded& u) {
              set_status("Config loaded: " + shown(u.path) + " (" + std::to_string(u.file_count) + " files)");
            },
            [&](const index::update::ConfigRemoved& u) { set_status("Config removed: " + shown(u.path)); },
            [&](const index::update::IndexError& u) {
              set_status(u.path.empty() ? "Index error: " + u.error
                                        : "Index error for " + shown(u.path) + ": " + u.error);
            },
            [&](const index::update::DuplicateId& u) {
              context.duplicate_id_dialog =
                  DuplicateIdDialogContext{.displaced = u.displaced_path, .owner = u.path, .duplicate_id = u.id};
            },
            [&](const index::update::ParseError& u) {
              context.parse_error_dialog = ParseErrorDialogContext{.path = u.path, .message = u.error};
            },
            [&](const index::update::OrphanedPaths& u) {
              if (u.paths.empty()) return;
              OrphanedPathsDialogContext dialog;
              for (const auto& orphan : u.paths) {
                dialog.entries.push_back({.path = shown(orphan.path), .config_file = shown(orphan.config_path)});
              }
              dialog.list.select(0);
              context.orphaned_paths_dialog = std::move(dialog);
            },
            [&](const index::update::InvalidIdReplaced& u) {
              set_status("Invalid UUID '" + u.invalid_id + "' in " + file_name(u.path) + " - replaced with new ID");
            },
            [&](const index::update::BinaryFile& u) {
              set_status("Binary file skipped: " + shown(u.path) + " (" + u.reason + ")");
            },
            [&](const index::update::MirrorSourceRenamed& u) {
              set_status("Mirror source renamed: " + shown(u.from) + " -> " + shown(u.to) + " (" +
                         std::to_string(u.mirrors_updated) + " mirrors updated)");
            },
        },
        update);
  }
}

}  // namespace mw::tui
