#pragma once

// The settings screen: opening it at a section and leaving it, the local
// preferences and the exclusion lists over the logic of settings.hpp and
// exclusions.hpp, and the encryption steps. Used by the main loop's thread
// only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <utility>

#include "core/error/error.hpp"
#include "tui/actions/settings/settings.hpp"
#include "tui/app/services.hpp"
#include "tui/context/context.hpp"

namespace mw::platform {
class Clock;
struct UserPaths;
}  // namespace mw::platform

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;

class SettingsActions {
 public:
  // `context` for the settings screen, its dialogs and flags and the
  // encryption flow; the preferences are kept in `settings_store` (none:
  // they are not kept); the key file and the configuration are under
  // `paths`; the invitations are counted in `signed_in_cloud`.
  SettingsActions(Context& context, store::Marblewick& store, Feedback& feedback, EditorSaves& saves,
                  const platform::UserPaths& paths, const platform::Clock& clock,
                  const config::platform::Store* settings_store, PushSettings push_settings,
                  SignedInCloud signed_in_cloud)
      : context_(context),
        store_(store),
        feedback_(feedback),
        saves_(saves),
        paths_(paths),
        clock_(clock),
        settings_store_(settings_store),
        push_settings_(std::move(push_settings)),
        signed_in_cloud_(std::move(signed_in_cloud)) {}
  // The App's own, for the handler table.
  [[nodiscard]] static SettingsActions& of(App& app);

  // The settings screen reset at `section` (a row selected with the focus
  // on the rows when given), its flags refreshed and its counts loaded.
  void open_settings_at_section(std::uint8_t section, Screen origin, std::optional<std::size_t> row = std::nullopt);
  // The screen Esc on the settings returns to, for the screen shown now.
  [[nodiscard]] Screen settings_origin_for_state() const;
  void open_settings();
  void open_mirrors_settings();
  void open_ping_settings();
  void close_settings();
  void toggle_line_numbers();
  void toggle_editor_toolbar();
  void toggle_display_filename();
  void toggle_autosave();
  void toggle_auto_start_daemon();
  void increase_autosave_duration();
  void decrease_autosave_duration();
  void toggle_preview();
  void configure_git_remote();
  void configure_git_branch();
  void save_git_remote();
  void save_git_branch();
  void encryption_action(EncryptionAction step);
  // The list sizes, then the back end's counts within one bound.
  void load_exclusion_counts();
  void open_exclusion_dialog(ExclusionKind kind);
  void close_exclusion_dialog();
  void add_exclusion(std::string_view text);
  void remove_exclusion();
  void remove_orphaned_path(const std::filesystem::path& path, const std::filesystem::path& config_file);
  void repair_frontmatter(const std::filesystem::path& path);
  // ".marblewick/marblewick.toml" in the home; an error without one.
  [[nodiscard]] Result<std::filesystem::path> user_config_path() const;

 private:
  // What the settings logic reaches: the Context, the settings store, the
  // tree and the daemon's service.
  [[nodiscard]] actions::settings::SettingsEnvironment environment() const;

  Context& context_;
  store::Marblewick& store_;
  Feedback& feedback_;
  EditorSaves& saves_;
  const platform::UserPaths& paths_;
  const platform::Clock& clock_;
  const config::platform::Store* settings_store_;
  PushSettings push_settings_;
  SignedInCloud signed_in_cloud_;
};

}  // namespace mw::tui
