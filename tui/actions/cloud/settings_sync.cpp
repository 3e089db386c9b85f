// Settings sync: the preferences as one record in the back end, pushed
// after each change while settings sync is on and pulled when a cloud
// notebook opens. One table says, for each of the record's seventeen
// fields, where it is stored here, how a push fills it and what a pull does
// with it; the table's order is the order a pull applies the fields in.

#include <array>
#include <optional>
#include <string>

#include "core/security/path.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/theme/theme.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

// What the fields are read from and written to.
struct Preferences {
  // The members are references, so filling or applying a field works directly on the running
  // program's state, and a Preferences object must not outlive what it refers to.
  Context& context;
  const AppServices& services;
  Feedback& feedback;
  void log(std::string_view line) const { feedback.log(line); }
};

// What one pull changes beyond the fields.
struct PullEffects {
  // Set by the display mode field when the mode really changes, so that the tree rows are rebuilt
  // once after all fields have been applied.
  bool display_mode_changed = false;
};

// A push writes the field from the preferences; a pull (none: never applied)
// applies the field when present and answers the text to store under
// `key`, or none when there is nothing to store (absent or refused).
struct SettingsField {
  // The key of the local settings store, which can differ from the record's member: the record's
  // `git_remote` is stored as "last_git_remote".
  std::string_view key;
  std::string_view item;  // in "Settings sync: Failed to save {item}: "
  // A plain function pointer, so a table entry must be a function or a lambda without captures;
  // all it needs comes in through the arguments.
  void (*push)(const Preferences&, UserSettings&);
  std::optional<std::string> (*pull)(Preferences&, const UserSettings&, PullEffects&);
};

// The text form in which pulled flags are written to the local settings store.
const char* flag_text(bool on) { return on ? "true" : "false"; }

// The two member pointers are template arguments, so each instantiation is an ordinary function
// that fits the table's `push` column.
template <std::optional<bool> UserSettings::*Field, bool Context::*Flag>
void push_flag(const Preferences& prefs, UserSettings& out) {
  out.*Field = prefs.context.*Flag;
}

template <std::optional<bool> UserSettings::*Field, bool Context::*Flag>
std::optional<std::string> pull_flag(Preferences& prefs, const UserSettings& in, PullEffects&) {
  // Tests whether the field is present, not its value: a pulled false is applied and stored as
  // "false", while an absent field leaves the flag alone.
  if (!(in.*Field)) return std::nullopt;
  prefs.context.*Flag = *(in.*Field);
  return flag_text(*(in.*Field));
}

template <std::optional<std::string> UserSettings::*Field, std::string Context::*Text>
void push_text(const Preferences& prefs, UserSettings& out) {
  out.*Field = prefs.context.*Text;
}

// The stored text itself; absent when unset or unreadable.
template <std::optional<std::string> UserSettings::*Field>
void push_stored(const Preferences& prefs, UserSettings& out, std::string_view key) {
  // Reads the local store, not the context. Without a store, or when the read fails, the field
  // stays unset in the record and the push goes on.
  const auto* settings_store = prefs.services.settings_store;
  if (!settings_store) return;
  if (auto stored = settings_store->get(key)) out.*Field = std::move(*stored);
}

// A pulled git name stands only when the git settings' own check takes it.
template <std::string Context::*Text, Result<std::string> (*Check)(std::string_view)>
std::optional<std::string> pull_git(Preferences& prefs, const std::optional<std::string>& pulled,
                                    std::string_view what) {
  // A refused value changes neither the context nor the store, so the present git setting stays in
  // force. The refusal is logged, an absent field is not.
  if (!pulled) return std::nullopt;
  auto checked = Check(*pulled);
  if (!checked) {
    prefs.log("Settings sync: Ignored invalid " + std::string(what) + ": " + checked.error().display());
    return std::nullopt;
  }
  // What the check returned is applied and stored, not the text as it was pulled. The copy comes
  // first because the return moves the value away.
  prefs.context.*Text = *checked;
  return std::move(*checked);
}

// The size must match the number of rows. With too few rows the array would still compile, but the
// rest would have a null `push`, which the push loop calls without a test. A null `pull` is
// allowed and is skipped.
constexpr std::array<SettingsField, 17> kFields{{
    {"last_theme", "theme",
     [](const Preferences&, UserSettings& out) { out.theme = std::string(theme::CURRENT_THEME_ID.stored_name()); },
     [](Preferences&, const UserSettings& in, PullEffects&) -> std::optional<std::string> {
       if (!in.theme) return std::nullopt;
       const auto id = theme::ThemeId::from_str(*in.theme);
       // A theme name this program does not know is passed over: the current theme stays and
       // nothing is stored.
       if (!id) return std::nullopt;
       theme::set_current_theme(*id);
       return *in.theme;
     }},
    {"show_line_numbers", "line numbers", push_flag<&UserSettings::show_line_numbers, &Context::show_line_numbers>,
     [](Preferences& prefs, const UserSettings& in, PullEffects& effects) -> std::optional<std::string> {
       auto text = pull_flag<&UserSettings::show_line_numbers, &Context::show_line_numbers>(prefs, in, effects);
       // The open notebook has its own copy of this flag, so it is updated along with the
       // context's.
       if (text) prefs.context.notebook.show_line_numbers = prefs.context.show_line_numbers;
       return text;
     }},
    {"show_editor_toolbar", "editor toolbar",
     push_flag<&UserSettings::show_editor_toolbar, &Context::show_editor_toolbar>,
     pull_flag<&UserSettings::show_editor_toolbar, &Context::show_editor_toolbar>},
    {"note_display_mode", "note display mode",
     [](const Preferences& prefs, UserSettings& out) {
       // Normalized on the way out as well as on the way in, so the record and the local setting
       // hold the same form.
       out.note_display_mode = config::normalize_note_display_mode(prefs.context.note_display_mode);
     },
     [](Preferences& prefs, const UserSettings& in, PullEffects& effects) -> std::optional<std::string> {
       if (!in.note_display_mode) return std::nullopt;
       auto mode = config::normalize_note_display_mode(*in.note_display_mode);
       // The flag is raised only for a real change, which spares a needless rebuild of the rows.
       // The mode is returned either way, so it is stored locally even when it was already in use.
       if (prefs.context.note_display_mode != mode) {
         prefs.context.note_display_mode = mode;
         prefs.context.notebook.note_display_mode = mode;
         effects.display_mode_changed = true;
       }
       return mode;
     }},
    {"auto_sync", "auto-sync", push_flag<&UserSettings::auto_sync, &Context::auto_sync>,
     pull_flag<&UserSettings::auto_sync, &Context::auto_sync>},
    {"last_git_remote", "git remote", push_text<&UserSettings::git_remote, &Context::git_remote>,
     [](Preferences& prefs, const UserSettings& in, PullEffects&) {
       return pull_git<&Context::git_remote, security::validate_git_remote>(prefs, in.git_remote, "git remote");
     }},
    {"last_git_branch", "git branch", push_text<&UserSettings::git_branch, &Context::git_branch>,
     [](Preferences& prefs, const UserSettings& in, PullEffects&) {
       return pull_git<&Context::git_branch, security::validate_git_branch>(prefs, in.git_branch, "git branch");
     }},
    {"discovery_default_path", "discovery path",
     push_text<&UserSettings::discovery_default_path, &Context::discovery_default_path>,
     [](Preferences& prefs, const UserSettings& in, PullEffects&) -> std::optional<std::string> {
       if (!in.discovery_default_path) return std::nullopt;
       // A home shorthand is expanded with this machine's home directory, and the expanded path is
       // what gets stored.
       prefs.context.discovery_default_path =
           path_utils::expand_user_home_path(*in.discovery_default_path, prefs.services.paths.home);
       return prefs.context.discovery_default_path;
     }},
    {"discovery_show_all_files", "discovery show all files",
     push_flag<&UserSettings::discovery_show_all_files, &Context::discovery_show_all_files>,
     pull_flag<&UserSettings::discovery_show_all_files, &Context::discovery_show_all_files>},
    {"autosave_enabled", "autosave enabled", push_flag<&UserSettings::autosave_enabled, &Context::autosave_enabled>,
     pull_flag<&UserSettings::autosave_enabled, &Context::autosave_enabled>},
    {"autosave_duration", "autosave duration",
     [](const Preferences& prefs, UserSettings& out) {
       // The record's field has sixteen bits and the mask keeps the low ones: 30 goes out as 30,
       // 65537 as 1.
       out.autosave_duration = static_cast<std::uint16_t>(prefs.context.autosave_duration & 0xFFFF);
     },
     [](Preferences& prefs, const UserSettings& in, PullEffects&) -> std::optional<std::string> {
       if (!in.autosave_duration) return std::nullopt;
       prefs.context.autosave_duration = *in.autosave_duration;
       return std::to_string(*in.autosave_duration);
     }},
    // Carried to the back end, never applied by a pull: the terminal panel
    // and the exclusions stay this machine's.
    {"terminal_enabled", "",
     [](const Preferences& prefs, UserSettings& out) { out.terminal_enabled = prefs.context.terminal.enabled; },
     nullptr},
    {"terminal_position", "",
     [](const Preferences& prefs, UserSettings& out) {
       // The record holds the position as a word; any position other than Bottom is sent as
       // "right".
       out.terminal_position = prefs.context.terminal.position == TerminalPosition::Bottom ? "bottom" : "right";
     },
     nullptr},
    {"terminal_size", "",
     [](const Preferences& prefs, UserSettings& out) { out.terminal_size = prefs.context.terminal.size; }, nullptr},
    {"excluded_directories", "",
     [](const Preferences& prefs, UserSettings& out) {
       push_stored<&UserSettings::excluded_directories>(prefs, out, "excluded_directories");
     },
     nullptr},
    {"excluded_extensions", "",
     [](const Preferences& prefs, UserSettings& out) {
       push_stored<&UserSettings::excluded_extensions>(prefs, out, "excluded_extensions");
     },
     nullptr},
    {"excluded_patterns", "",
     [](const Preferences& prefs, UserSettings& out) {
       push_stored<&UserSettings::excluded_patterns>(prefs, out, "excluded_patterns");
     },
     nullptr},
}};

}  // namespace

// Reports through the log alone, so a failed push does not interrupt the user. It does not look at
// `settings_sync_enabled` itself; that is left to the caller.
void CloudNotebookActions::push_settings_to_cloud() {
  CoreBackend* backend = store_.backend();
  if (!backend) {
    feedback_.log("Settings sync: No database connection");
    return;
  }
  // Asked before the record is built; a refusal carries its reason, which goes to the log.
  if (auto refused = actions::sync_refusal(store_)) {
    feedback_.log("Settings sync: " + *refused);
    return;
  }
  UserSettings settings;
  // Every row takes part, including those a pull never applies. The record starts out empty, so a
  // field that its push leaves alone is sent as absent.
  for (const SettingsField& field : kFields) field.push(Preferences{context_, services_, feedback_}, settings);
  // The record is saved with its sync flag on, which is the flag a pull checks before it applies
  // anything.
  if (auto saved = backend->save_user_settings({.settings = std::move(settings), .sync_enabled = true}); !saved) {
    feedback_.log("Settings sync: Failed to push settings: " + saved.error().display());
    return;
  }
  feedback_.log("Settings sync: Pushed settings to cloud");
}

// Nothing changes here until a record has been fetched, found and seen to have sync enabled; each
// earlier return only logs and leaves the preferences as they were.
void CloudNotebookActions::pull_settings_from_cloud() {
  CoreBackend* backend = store_.backend();
  if (!backend) {
    feedback_.log("Settings sync: No database connection");
    return;
  }
  auto fetched = backend->fetch_user_settings({});
  if (!fetched) {
    feedback_.log("Settings sync: Failed to fetch settings: " + fetched.error().display());
    return;
  }
  // Two levels: the fetch can fail, and a successful fetch can still hold no record, which is not
  // treated as an error.
  if (!*fetched) {
    feedback_.log("Settings sync: No cloud settings found");
    return;
  }
  if (!(*fetched)->sync_enabled) {
    feedback_.log("Settings sync: Cloud sync is disabled");
    return;
  }
  const UserSettings& pulled = (*fetched)->settings;
  PullEffects effects;
  Preferences prefs{context_, services_, feedback_};
  for (const SettingsField& field : kFields) {
    if (!field.pull) continue;
    const auto text = field.pull(prefs, pulled, effects);
    // The field has already been applied to the running program by now. Without a settings store,
    // or when the save fails, the value still holds for this session.
    if (!text || !services_.settings_store) continue;
    // A failed save is logged with the row's `item` and the loop goes on, so one bad field does
    // not hold back the others.
    if (auto saved = services_.settings_store->update(field.key, *text); !saved) {
      feedback_.log("Settings sync: Failed to save " + std::string(field.item) + ": " + saved.error().display());
    }
  }
  // Reached only when the record had sync enabled, so the setting is taken over here as well. It
  // is set in the context and not written to the settings store by this function.
  context_.settings_sync_enabled = true;
  // Done after the loop, when every field has its final value. The rows are built again from the
  // loaded tree, if a notebook is open.
  if (effects.display_mode_changed) {
    if (const auto notebook = store_.get_inner(); notebook && *notebook)
      context_.notebook.update_items((*notebook)->root);
  }
  feedback_.log("Settings sync: Applied cloud settings");
}

}  // namespace mw::tui
