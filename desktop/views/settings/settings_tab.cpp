#include "desktop/views/windows/main/settings_tab.hpp"

#include <cstddef>

namespace mw::views::main_window {

std::string_view settings_tab_title(SettingsTab tab) noexcept {
  switch (tab) {
    case SettingsTab::account: return "Account";
    case SettingsTab::general: return "General";
    case SettingsTab::appearance: return "Appearance";
    case SettingsTab::security: return "Security";
    case SettingsTab::dictation: return "Dictation";
    case SettingsTab::mirrors: return "Mirrors";
    case SettingsTab::sync: return "Sync";
    case SettingsTab::teams: return "Teams";
    case SettingsTab::about: return "About";
  }
  return {};
}

std::optional<SettingsTab> settings_tab_from_index(int index) noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= all_settings_tabs.size()) return std::nullopt;
  return all_settings_tabs[static_cast<std::size_t>(index)];
}

}  // namespace mw::views::main_window
