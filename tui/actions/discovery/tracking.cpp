// Tracking through configuration files: the dialog's files listed as
// roots, a directory listed as tracked, and the discovery and notes
// preferences set from the settings screen.

#include <system_error>

#include "core/config/config_writer.hpp"
#include "core/config/project_root.hpp"
#include "core/error/os_error.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/security/path.hpp"
#include "tui/actions/discovery/discovery_actions.hpp"
#include "tui/actions/settings/exclusions.hpp"
#include "tui/actions/settings/settings.hpp"
#include "tui/app/app.hpp"
#include "tui/app/background_tasks.hpp"
#include "tui/app/services.hpp"
#include "tui/context/key_helpers.hpp"
#include "tui/theme/theme.hpp"
#include "tui/util/log_result.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

namespace fs = std::filesystem;
namespace s = actions::settings;

// The tree refresh and the daemon service are left empty, so code given this environment must not
// count on either.
s::SettingsEnvironment preferences(const DiscoveryParts& p) {
  return {.context = p.context,
          .store = p.settings_store,
          .backend_open = p.store.backend() != nullptr,
          .push_settings = p.push_settings,
          .refresh_tree = {},
          .daemon_service = {}};
}

// Looks at the entry itself without following a link, so a dangling link counts as present and
// track_directory does not try to create a configuration in its place. An error while looking
// counts as absent.
bool can_inspect(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void add_files_to(DiscoveryActions& self, const Context& context, std::optional<fs::path> config_file) {
  if (!context.add_method_dialog) return;
  // A copy, because finish_discovery_add_method_flow resets the dialog that holds the list.
  const auto paths = context.add_method_dialog->files;
  // None means that user_config has already shown its alert, so nothing more is said here.
  if (!config_file) return;
  if (self.track_files_in_config(*config_file, paths)) self.finish_discovery_add_method_flow();
}

// Makes sure that the configuration exists, lists the folder in it, and then registers the files
// already there and asks for the folder to be watched. A failure in the first two steps alerts and
// returns with the discovery screen still open.
void track_directory(DiscoveryActions& self, Context& c, const fs::path& directory,
                     const std::optional<fs::path>& config_file) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec) || !config_file) {
    Feedback::alert(c, "Not a directory: " + display_path(directory));
    return;
  }
  if (!can_inspect(*config_file)) {
    // Just for a configuration that is not there yet; an existing one is left for the next step to
    // extend.
    if (auto made = mw::config::ConfigWriter::create_config(*config_file, {}); !made) {
      Feedback::alert(c, "Failed to create config: " + made.error().display());
      return;
    }
  }
  const fs::path listed[] = {directory};
  // Has to succeed before the files are registered: registration reads this same configuration for
  // its extensions and exclusions, and a folder that is not listed should not have its files made
  // into notes.
  if (auto added = mw::config::ConfigWriter::add_tracked_directories(*config_file, listed); !added) {
    Feedback::alert(c, "Failed to update config: " + added.error().display());
    return;
  }
  Feedback::alert(c, "Directory tracked: " + display_path(directory));
  self.register_tracked_directory_files(directory, *config_file);
  // Registration covers the files present now; the watch is for those added later.
  self.watch_tracked_folder(directory);
  c.discovery.selected_paths.clear();
  self.close_discovery();
}

// On none the alert has already been shown, so callers simply return.
std::optional<fs::path> user_config(const DiscoveryParts& p) {
  auto path = s::user_config_path(p.paths);
  if (!path) {
    Feedback::alert(p.context, "Failed to create config: " + path.error().display());
    return std::nullopt;
  }
  return *path;
}

// The two path preferences: their key, prompt and messages.
struct PathPreference {
  std::string_view key;
  std::string_view title;
  std::string_view hint;
  TuiActionKind save;
  std::string_view missing;
  std::string_view cleared;
  // The in-memory copies.
  void (*set)(Context& c, const std::string& value);
};

constexpr PathPreference kDiscoveryPath{"discovery_default_path",
                                        "Enter the default path for file discovery:",
                                        "Leave empty to use home directory",
                                        TuiActionKind::SaveDiscoveryDefaultPath,
                                        "discovery default path prompt must not be none",
                                        "Default path cleared (using home directory)",
                                        [](Context& c, const std::string& value) { c.discovery_default_path = value; }};
constexpr PathPreference kNotesDirectory{"notes_directory",
                                         "Enter the directory for new notes:",
                                         "Leave empty to use {}",
                                         TuiActionKind::SaveNotesDirectory,
                                         "notes directory prompt must not be none",
                                         "Notes directory cleared (using {})",
                                         [](Context& c, const std::string& value) {
                                           // The folder is held in two places, the context and the
                                           // notebook within it, and both must change together or
                                           // they would disagree until the setting is loaded
                                           // again.
                                           c.notes_directory = value;
                                           c.notebook.notes_directory = value;
                                         }};

// What the user typed into a path prompt.
struct TypedPath {
  std::string typed;
  std::string trimmed;
  std::string expanded;  // "~" expanded
  fs::file_status status;
};

// A preference's text with the notes folder in use when the setting is
// empty put in for "{}" (the other texts have none).
std::string with_default_folder(const platform::UserPaths& paths, std::string_view text) {
  const auto at = text.find("{}");
  if (at == std::string_view::npos) return std::string(text);
  const std::string folder = path_utils::notes_directory_hint("", paths.home, paths.config_dir);
  // The slash is added only when the folder does not end in one, which avoids a double slash.
  return std::string(text.substr(0, at)) + folder + (folder.ends_with('/') ? "" : "/") +
         std::string(text.substr(at + 2));
}

// Stores `value` and sets the copies, then pushes the settings.
void keep_path(const DiscoveryParts& p, const PathPreference& preference, const std::string& value) {
  const auto env = preferences(p);
  s::store_value(env, preference.key, value);
  preference.set(p.context, value);
  s::push_if_synced(env);
}

// The prompt's text; none once a blank one has cleared the setting.
std::optional<TypedPath> take_path(const DiscoveryParts& p, const PathPreference& preference) {
  TypedPath path;
  path.typed = log_none(p.context.take_prompt_input(), preference.missing).value_or("");
  path.trimmed = std::string(security::trim_white_space(path.typed));
  // Input of nothing but white space counts as blank and clears the setting.
  if (path.trimmed.empty()) {
    keep_path(p, preference, "");
    Feedback::alert(p.context, with_default_folder(p.paths, preference.cleared));
    return std::nullopt;
  }
  path.expanded = path_utils::expand_user_home_path(path.trimmed, p.paths.home);
  std::error_code ec;
  // The overload with an error code does not throw. A missing path comes back as a status for
  // which fs::exists is false, and the save methods branch on that.
  path.status = fs::status(path.expanded, ec);
  return path;
}

// Used both for the first prompt, filled with the stored value, and after a rejected entry, filled
// with what was typed so that it can be corrected.
void open_path_prompt(const DiscoveryParts& p, const PathPreference& preference, std::string_view initial) {
  const Color muted = (*theme::CURRENT_THEME_PTR)[theme::Slot::text_tertiary];
  p.context.prompt = ContextPrompt::with_mask(
      {Line(std::string(preference.title)), Line(with_default_folder(p.paths, preference.hint), fg(muted))},
      Action(TuiAction(preference.save)), initial, std::nullopt, false);
}

void configure_path(const DiscoveryParts& p, const PathPreference& preference) {
  std::string initial;
  if (const auto* settings_store = p.settings_store) {
    // Two tests, because the read can fail and a successful read can still hold no value. Either
    // way the prompt starts empty.
    if (auto value = settings_store->get(preference.key); value && *value) {
      initial = path_utils::expand_user_home_path(**value, p.paths.home);
    }
  }
  open_path_prompt(p, preference, initial);
}

}  // namespace

void DiscoveryActions::add_files_to_user_toml() {
  // Tested here as well as in add_files_to, because the argument user_config(p_) is evaluated
  // first and could raise an alert with no dialog open.
  if (!p_.context.add_method_dialog) return;
  add_files_to(*this, p_.context, user_config(p_));
}

void DiscoveryActions::add_files_to_project_toml() {
  if (!p_.context.add_method_dialog) return;
  // A reference into the dialog. The call below copies the path into its own parameter, so it
  // stays valid when the dialog is reset at the end of the flow.
  const auto& project = p_.context.add_method_dialog->project_config;
  if (!project) {
    Feedback::alert(p_.context, "No project config path detected");
    return;
  }
  add_files_to(*this, p_.context, *project);
}

// First half of tracking a folder: it checks the folder, counts its files in the background and
// leads to confirm_track_directory. No configuration is created or changed until the question is
// answered.
void DiscoveryActions::ask_track_directory(const std::string& typed, bool project) {
  const fs::path directory = security::absolute_normal(typed);
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    Feedback::alert(p_.context, "Not a directory: " + display_path(directory));
    return;
  }
  // The project's path is found or suggested from the folder itself, while the user's may be
  // missing, in which case its alert has been shown.
  const std::optional<fs::path> config_file =
      project ? std::optional(mw::config::project_root::find_or_suggest_config_path(directory)) : user_config(p_);
  if (!config_file) return;
  // What that configuration will track: its extensions and exclusions.
  auto config = mw::config::MarblewickConfig::from_file(*config_file);
  p_.context.status_message.emplace("Counting the files in " + display_path(directory) + "...", p_.clock.wall_now());
  // Walking a large folder can take long, so it runs as a task. What it needs is captured by value
  // and `this` is not, which keeps it independent of the screen's state.
  p_.tasks.spawn([directory, project, paths = p_.paths, config = config ? *config : mw::config::MarblewickConfig{},
                  queues = p_.queues](std::stop_token) {
    // The same function picks the files at registration, so the number in the question matches
    // what will be added unless the folder or the configuration changes in between.
    const auto count = registration::tracked_directory_files(directory, config, paths).size();
    queue_bg_action(
        *queues, make<TuiActionKind::ConfirmTrackDirectory>(display_path(directory), std::to_string(count), project));
  });
}

void DiscoveryActions::confirm_track_directory(const std::string& directory, const std::string& count, bool project) {
  Context& c = p_.context;
  // Left meanwhile: nothing was asked for any more.
  if (c.screen != Screen::Discovery) return;
  // Removes the "Counting the files in" message, which has served its purpose once the question
  // appears.
  c.status_message.reset();
  const std::string files =
      count == "1" ? "Its 1 markdown file becomes a note" : "Its " + count + " markdown files become notes";
  c.confirm = Confirmation{"Track the folder " + directory + (project ? " in its own marblewick.toml" : "") + "? " +
                               files + ", and so does each one added there while the terminal UI is open.",
                           keys::with_text(project ? TuiActionKind::AddTrackedDirectoryProjectToml
                                                   : TuiActionKind::AddTrackedDirectoryUserToml,
                                           directory)};
}

// The discovery screen sends its search path as typed; the configuration
// lists it absolute, so it means the same folder from anywhere.
void DiscoveryActions::add_tracked_directory_user_toml(const fs::path& typed) {
  const fs::path directory = security::absolute_normal(typed);
  std::error_code ec;
  // Checked again because the folder may have gone since it was counted, and before user_config so
  // that a wrong folder gets the alert that names it.
  if (!fs::is_directory(directory, ec)) {
    Feedback::alert(p_.context, "Not a directory: " + display_path(directory));
    return;
  }
  if (auto config_file = user_config(p_)) track_directory(*this, p_.context, directory, config_file);
}

void DiscoveryActions::add_tracked_directory_project_toml(const fs::path& typed) {
  const fs::path directory = security::absolute_normal(typed);
  // No directory check is needed before this call: track_directory makes it first, before any
  // configuration is written.
  track_directory(*this, p_.context, directory, mw::config::project_root::find_or_suggest_config_path(directory));
}

void DiscoveryActions::toggle_discovery_show_all_files() {
  const auto env = preferences(p_);
  // Flipped before the store and the alert, which both read the new value. Results already listed
  // stay as they are; execute_discovery_search picks the flag up when the next search starts.
  p_.context.discovery_show_all_files = !p_.context.discovery_show_all_files;
  s::store_value(env, "discovery_show_all_files", p_.context.discovery_show_all_files ? "true" : "false");
  Feedback::alert(p_.context, p_.context.discovery_show_all_files ? "Discovery will show all file types"
                                                                  : "Discovery will show only Markdown files");
  s::push_if_synced(env);
}

void DiscoveryActions::configure_discovery_default_path() { configure_path(p_, kDiscoveryPath); }
void DiscoveryActions::configure_notes_directory() { configure_path(p_, kNotesDirectory); }

// Unlike the notes directory, this folder must already exist. A wrong path brings the alert and
// the prompt again with the text as typed, and the stored setting stays unchanged.
void DiscoveryActions::save_discovery_default_path() {
  const auto path = take_path(p_, kDiscoveryPath);
  if (!path) return;
  if (!fs::exists(path->status) || !fs::is_directory(path->status)) {
    Feedback::alert(p_.context,
                    (fs::exists(path->status) ? "Path is not a directory: " : "Path does not exist: ") + path->trimmed);
    open_path_prompt(p_, kDiscoveryPath, path->typed);
    return;
  }
  Feedback::alert(p_.context, "Default discovery path set to: " + path->expanded);
  // The expanded path is what gets stored, so a "~" typed by the user is resolved once, here.
  keep_path(p_, kDiscoveryPath, path->expanded);
}

// A missing folder is created, an existing one is taken, and something else at that path, such as
// a regular file, is refused with a new prompt.
void DiscoveryActions::save_notes_directory() {
  const auto path = take_path(p_, kNotesDirectory);
  if (!path) return;
  if (!fs::exists(path->status)) {
    std::error_code made;
    // Creates missing parent folders as well, and reports failure through the error code instead
    // of throwing.
    fs::create_directories(path->expanded, made);
    if (made) {
      Feedback::alert(p_.context, "Failed to create directory: " + made.message());
      open_path_prompt(p_, kNotesDirectory, path->typed);
      return;
    }
    Feedback::alert(p_.context, "Created notes directory: " + path->expanded);
  } else if (fs::is_directory(path->status)) {
    Feedback::alert(p_.context, "Notes directory set to: " + path->expanded);
  } else {
    Feedback::alert(p_.context, "Path is not a directory: " + path->trimmed);
    open_path_prompt(p_, kNotesDirectory, path->typed);
    return;
  }
  // Reached only when the folder existed or has just been created; both failure branches return
  // earlier and leave the previous setting in place.
  keep_path(p_, kNotesDirectory, path->expanded);
}

}  // namespace mw::tui
