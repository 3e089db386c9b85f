#pragma once

// The settings panes the main window switches to, in the order the tab list
// shows them; the first is where the window opens its settings. Each has a
// title (also the window's title while its pane shows), a symbol and the
// lower-case words a search finds it by besides its title.

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mw::views::settings {

enum class SettingsTab : int { account, general, appearance, security, dictation, mirrors, sync, teams, about };

inline constexpr std::array all_settings_tabs{SettingsTab::account,  SettingsTab::general,   SettingsTab::appearance,
                                              SettingsTab::security, SettingsTab::dictation, SettingsTab::mirrors,
                                              SettingsTab::sync,     SettingsTab::teams,     SettingsTab::about};

// "account" ... "about".
[[nodiscard]] std::string_view settings_tab_raw_value(SettingsTab tab) noexcept;
// "Account" ... "About".
[[nodiscard]] std::string_view settings_tab_title(SettingsTab tab) noexcept;
[[nodiscard]] std::string_view settings_tab_symbol(SettingsTab tab) noexcept;
[[nodiscard]] std::span<const std::string_view> settings_tab_keywords(SettingsTab tab) noexcept;
// The tab of a stored or passed number; none for one out of range.
[[nodiscard]] std::optional<SettingsTab> settings_tab_from_index(int index) noexcept;

// The tabs whose lower-cased title or one of whose keywords holds the
// lower-cased search text, in the list's order; all of them for an empty
// text. Nothing is trimmed: a text of spaces finds nothing.
[[nodiscard]] std::vector<SettingsTab> filtered_settings_tabs(const QString& search_text);

}  // namespace mw::views::settings
