#pragma once

// The settings panes the main window switches to, in the order the tab list
// shows them; the first is where the window opens its settings.

#include <array>
#include <optional>
#include <string_view>

namespace mw::views::main_window {

enum class SettingsTab : int { account, general, appearance, security, dictation, mirrors, sync, teams, about };

inline constexpr std::array all_settings_tabs{SettingsTab::account,  SettingsTab::general,   SettingsTab::appearance,
                                              SettingsTab::security, SettingsTab::dictation, SettingsTab::mirrors,
                                              SettingsTab::sync,     SettingsTab::teams,     SettingsTab::about};

// "Account" ... "About": the tab's title, also the window's title while
// its pane shows.
[[nodiscard]] std::string_view settings_tab_title(SettingsTab tab) noexcept;
// The tab of a stored or passed number; none for one out of range.
[[nodiscard]] std::optional<SettingsTab> settings_tab_from_index(int index) noexcept;

}  // namespace mw::views::main_window
