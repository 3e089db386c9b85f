// Tracking through configuration files: the dialog's files listed as
// roots, a directory listed as tracked, and the discovery and notes
// preferences set from the settings screen.

#include <system_error>

#include "core/config/config_writer.hpp"
#include "core/config/project_root.hpp"
#include "core/error/os_error.hpp"
#include "core/security/path.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/discovery/discovery_actions.hpp"
#include "tui/actions/settings/app_settings.hpp"
#include "tui/actions/settings/settings.hpp"
#include "tui/app/app.hpp"
#include "tui/theme/theme.hpp"
#include "tui/util/log_result.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

namespace fs = std::filesystem;
namespace s = actions::settings;

s::SettingsEnvironment preferences(App& app) {
  return {.context = app.context,
          .store = app.services.settings_store,
          .backend_open = app.store.backend() != nullptr,
          .push_settings = [&app] { CloudNotebookActions::of(app).push_settings_to_cloud(); },
          .refresh_tree = {},
          .daemon_service = {}};
}

bool can_inspect(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void add_files_to(App& app, std::optional<fs::path> config_file) {
  if (!app.context.add_method_dialog) return;
  const auto paths = app.context.add_method_dialog->files;
  if (!config_file) return;
  if (DiscoveryActions::of(app).track_files_in_config(*config_file, paths))
    DiscoveryActions::of(app).finish_discovery_add_method_flow();
}

void track_directory(App& app, const fs::path& directory, const std::optional<fs::path>& config_file) {
  Context& c = app.context;
  std::error_code ec;
  if (!fs::is_directory(directory, ec) || !config_file) {
    c.alert_message = "Not a directory: " + display_path(directory);
    return;
  }
  if (!can_inspect(*config_file)) {
    if (auto made = mw::config::ConfigWriter::create_config(*config_file, {}); !made) {
      c.alert_message = "Failed to create config: " + made.error().display();
      return;
    }
  }
  const fs::path listed[] = {directory};
  if (auto added = mw::config::ConfigWriter::add_tracked_directories(*config_file, listed); !added) {
    c.alert_message = "Failed to update config: " + added.error().display();
    return;
  }
  c.alert_message = "Directory tracked: " + display_path(directory);
  DiscoveryActions::of(app).register_tracked_directory_files(directory, *config_file);
  c.discovery.selected_paths.clear();
  DiscoveryActions::of(app).close_discovery();
}

std::optional<fs::path> user_config(App& app) {
  auto path = SettingsActions::of(app).user_config_path();
  if (!path) {
    app.context.alert_message = "Failed to create config: " + path.error().display();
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
std::string with_default_folder(const App& app, std::string_view text) {
  const auto at = text.find("{}");
  if (at == std::string_view::npos) return std::string(text);
  const std::string folder = path_utils::notes_directory_hint("", app.services.paths.home, app.services.paths.config_dir);
  return std::string(text.substr(0, at)) + folder + (folder.ends_with('/') ? "" : "/") +
         std::string(text.substr(at + 2));
}

// Stores `value` and sets the copies, then pushes the settings.
void keep_path(App& app, const PathPreference& preference, const std::string& value) {
  const auto env = preferences(app);
  s::store_value(env, preference.key, value);
  preference.set(app.context, value);
  s::push_if_synced(env);
}

// The prompt's text; none once a blank one has cleared the setting.
std::optional<TypedPath> take_path(App& app, const PathPreference& preference) {
  TypedPath path;
  path.typed = log_none(app.context.take_prompt_input(), preference.missing).value_or("");
  path.trimmed = std::string(security::trim_white_space(path.typed));
  if (path.trimmed.empty()) {
    keep_path(app, preference, "");
    app.context.alert_message = with_default_folder(app, preference.cleared);
    return std::nullopt;
  }
  path.expanded = path_utils::expand_user_home_path(path.trimmed, app.services.paths.home);
  std::error_code ec;
  path.status = fs::status(path.expanded, ec);
  return path;
}

void open_path_prompt(App& app, const PathPreference& preference, std::string_view initial) {
  const Color muted = (*theme::CURRENT_THEME_PTR)[theme::Slot::text_tertiary];
  app.context.prompt = ContextPrompt::with_mask(
      {Line(std::string(preference.title)), Line(with_default_folder(app, preference.hint), fg(muted))},
      Action(TuiAction(preference.save)), initial, std::nullopt, false);
}

void configure_path(App& app, const PathPreference& preference) {
  std::string initial;
  if (const auto* settings_store = app.services.settings_store) {
    if (auto value = settings_store->get(preference.key); value && *value) {
      initial = path_utils::expand_user_home_path(**value, app.services.paths.home);
    }
  }
  open_path_prompt(app, preference, initial);
}

}  // namespace

void DiscoveryActions::add_files_to_user_toml() {
  if (!app_.context.add_method_dialog) return;
  add_files_to(app_, user_config(app_));
}

void DiscoveryActions::add_files_to_project_toml() {
  if (!app_.context.add_method_dialog) return;
  const auto& project = app_.context.add_method_dialog->project_config;
  if (!project) {
    app_.context.alert_message = "No project config path detected";
    return;
  }
  add_files_to(app_, *project);
}

// The discovery screen sends its search path as typed; the configuration
// lists it absolute, so it means the same folder from anywhere.
void DiscoveryActions::add_tracked_directory_user_toml(const fs::path& typed) {
  const fs::path directory = security::absolute_normal(typed);
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    app_.context.alert_message = "Not a directory: " + display_path(directory);
    return;
  }
  if (auto config_file = user_config(app_)) track_directory(app_, directory, config_file);
}

void DiscoveryActions::add_tracked_directory_project_toml(const fs::path& typed) {
  const fs::path directory = security::absolute_normal(typed);
  track_directory(app_, directory, mw::config::project_root::find_or_suggest_config_path(directory));
}

void DiscoveryActions::toggle_discovery_show_all_files() {
  const auto env = preferences(app_);
  app_.context.discovery_show_all_files = !app_.context.discovery_show_all_files;
  s::store_value(env, "discovery_show_all_files", app_.context.discovery_show_all_files ? "true" : "false");
  app_.context.alert_message = app_.context.discovery_show_all_files ? "Discovery will show all file types"
                                                                     : "Discovery will show only Markdown files";
  s::push_if_synced(env);
}

void DiscoveryActions::configure_discovery_default_path() { configure_path(app_, kDiscoveryPath); }
void DiscoveryActions::configure_notes_directory() { configure_path(app_, kNotesDirectory); }

void DiscoveryActions::save_discovery_default_path() {
  const auto path = take_path(app_, kDiscoveryPath);
  if (!path) return;
  if (!fs::exists(path->status) || !fs::is_directory(path->status)) {
    app_.context.alert_message =
        (fs::exists(path->status) ? "Path is not a directory: " : "Path does not exist: ") + path->trimmed;
    open_path_prompt(app_, kDiscoveryPath, path->typed);
    return;
  }
  app_.context.alert_message = "Default discovery path set to: " + path->expanded;
  keep_path(app_, kDiscoveryPath, path->expanded);
}

void DiscoveryActions::save_notes_directory() {
  const auto path = take_path(app_, kNotesDirectory);
  if (!path) return;
  if (!fs::exists(path->status)) {
    std::error_code made;
    fs::create_directories(path->expanded, made);
    if (made) {
      app_.context.alert_message = "Failed to create directory: " + made.message();
      open_path_prompt(app_, kNotesDirectory, path->typed);
      return;
    }
    app_.context.alert_message = "Created notes directory: " + path->expanded;
  } else if (fs::is_directory(path->status)) {
    app_.context.alert_message = "Notes directory set to: " + path->expanded;
  } else {
    app_.context.alert_message = "Path is not a directory: " + path->trimmed;
    open_path_prompt(app_, kNotesDirectory, path->typed);
    return;
  }
  keep_path(app_, kNotesDirectory, path->expanded);
}

}  // namespace mw::tui
