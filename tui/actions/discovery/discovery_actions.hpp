#pragma once

// The discovery screen: searching a path for markdown files on a task of
// its own, the add method dialog that registers the files found (an id
// written into each, or the files listed in the user's or the project's
// configuration), tracked directories, the mirror status of a result, and
// the default search path and notes folder. Used by the main loop's thread
// only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/app/services.hpp"
#include "tui/context/action.hpp"

namespace mw {
enum class InjectionMethod : std::uint8_t;
}  // namespace mw

namespace mw::platform {
class Clock;
struct UserPaths;
}  // namespace mw::platform

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui::config::platform {
class Store;
}  // namespace mw::tui::config::platform

namespace mw::tui {

class App;
class BackgroundTasks;
class Context;
class DirectoryActions;
struct BackgroundQueues;

// What the discovery handlers work on.
struct DiscoveryParts {
  // The discovery screen, the add method dialog, the prompt, the alert and
  // the path settings.
  Context& context;
  store::Marblewick& store;
  NotebookSteps& steps;
  const platform::UserPaths& paths;
  const platform::Clock& clock;
  // The exclusions and path settings; none: nothing is read or kept.
  const config::platform::Store* settings_store;
  // Where searches run and answer.
  BackgroundTasks& tasks;
  const std::shared_ptr<BackgroundQueues>& queues;
  PushSettings push_settings;
  // What registers notes reloads the tree through it.
  Peer<DirectoryActions> directories;
};

class DiscoveryActions {
 public:
  explicit DiscoveryActions(DiscoveryParts parts) : p_(std::move(parts)) {}
  // The App's own, for the handler table.
  [[nodiscard]] static DiscoveryActions& of(App& app);

  // The discovery screen reset for the screen it is opened from (the
  // notebook for `from_notebook`), at the default path when one is set,
  // and a search started.
  void open_discovery(bool from_notebook);
  // Back to the screen the discovery was opened from.
  void close_discovery();
  // A search of the typed path on a task of its own; its outcome comes back
  // through the queue under the search's generation.
  void execute_discovery_search();
  // The outcome of search `generation`, applied only while it is the
  // latest search; off the discovery screen only the in-progress flag
  // clears.
  void apply_discovery_search_results(const payload::DiscoveryResults& results);
  // The mirror status of the selected result, when it is still `path`.
  void set_discovery_mirror_status(std::string_view path, const MirrorPathStatus& status);
  void discovery_search_failed(const std::string& message, std::uint64_t generation);
  // The add method dialog for the ticked results (else the highlighted one).
  void open_add_method_dialog();
  void add_files_via_frontmatter();
  void add_files_via_html_comment();
  // The dialog's files with an id written in `method`'s form; false (the
  // dialog stays, with the reason in the alert) when nothing could run.
  bool inject_and_register_files(const std::vector<std::filesystem::path>& paths, InjectionMethod method);
  // The files listed as roots of `config_file`, then registered under the
  // ids they carry; false (the alert says why) when no notebook is open or
  // the file cannot be written.
  bool track_files_in_config(const std::filesystem::path& config_file, const std::vector<std::filesystem::path>& paths);
  // Every file `config_file`'s tracked directory `directory` will track,
  // registered without writing to it; no alert.
  void register_tracked_directory_files(const std::filesystem::path& directory,
                                        const std::filesystem::path& config_file);
  // The files of the folders the user's configuration (and, for `only`,
  // each file's own project configuration) tracks that are no notes yet,
  // registered as a tracked folder's files are; with `only`, just those of
  // them (files another program added). A file that carries the id of a
  // note this device has a file for is that note moved, and no new note.
  // Answers how many became notes; no alert.
  std::uint64_t register_untracked_files(const std::optional<std::vector<std::filesystem::path>>& only);
  // register_untracked_files over every tracked folder, or over `added`;
  // the status line says how many became notes.
  void register_tracked_folder_files();
  void register_added_files(const std::vector<std::filesystem::path>& added);
  // The folder watched from now on (through the App's queue).
  void watch_tracked_folder(const std::filesystem::path& folder);
  // The dialog closed, the ticks cleared, back to the discovery's source.
  void finish_discovery_add_method_flow();
  void fetch_discovery_mirror_status();
  // The dialog's files listed in the user's or the project's configuration.
  void add_files_to_user_toml();
  void add_files_to_project_toml();
  // The files the folder `typed` would have tracked (by the user's or, for
  // `project`, the folder's own configuration), counted on a task of their
  // own; the count comes back as ConfirmTrackDirectory.
  void ask_track_directory(const std::string& typed, bool project);
  // The question naming the folder and its `count` of files, whose yes
  // tracks it; only while the discovery screen is still shown.
  void confirm_track_directory(const std::string& directory, const std::string& count, bool project);
  void add_tracked_directory_user_toml(const std::filesystem::path& directory);
  void add_tracked_directory_project_toml(const std::filesystem::path& directory);
  void toggle_discovery_show_all_files();
  void configure_discovery_default_path();
  void save_discovery_default_path();
  void configure_notes_directory();
  void save_notes_directory();

 private:
  DiscoveryParts p_;
};

}  // namespace mw::tui
