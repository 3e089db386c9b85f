/*
 * Keeps the names, symbols and search words of the settings panes in one constant table, with the
 * lookups and the search built on it. Lookups use the enum's number as the row index, while the
 * search and settings_tab_from_index go through all_settings_tabs. The enum, that list and the
 * table must therefore keep the same order, or a tab would show another one's title and symbol.
 */
#include "desktop/views/settings/settings_tab.hpp"

#include <cstddef>

#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::settings {
namespace {

// The table takes its size from all_settings_tabs, so a tab added there without a row here still
// compiles and gets empty texts. The keywords are a span because the lists differ in length; it
// views the constant arrays below, which last as long as the program.
struct TabEntry {
  std::string_view raw_value;
  std::string_view title;
  std::string_view symbol;
  std::span<const std::string_view> keywords;
};

// Words in these lists must be lower case: the search lowers the typed text but compares the words
// as written, so "Cloud" would miss the query "cloud".
constexpr std::array<std::string_view, 5> account_words{"login", "email", "sign", "profile", "user"};
constexpr std::array<std::string_view, 5> general_words{"preferences", "options", "default", "startup", "behavior"};
constexpr std::array<std::string_view, 7> appearance_words{"theme",   "dark",    "light", "color",
                                                           "font",    "display", "mode"};
constexpr std::array<std::string_view, 6> security_words{"password", "encryption", "privacy",
                                                         "lock",     "vault",      "protect"};
constexpr std::array<std::string_view, 7> dictation_words{"voice",      "speech", "whisper", "microphone",
                                                          "transcribe", "hotkey", "dictate"};
constexpr std::array<std::string_view, 5> mirrors_words{"mirror", "copy", "file", "claude", "one-way"};
constexpr std::array<std::string_view, 5> sync_words{"sync", "conflicts", "cloud", "github", "remote"};
constexpr std::array<std::string_view, 5> teams_words{"team", "collaborate", "share", "invite", "members"};
constexpr std::array<std::string_view, 7> about_words{"version", "update", "release", "changelog",
                                                      "website", "about",  "check"};

// By the tabs' order in all_settings_tabs.
constexpr std::array<TabEntry, all_settings_tabs.size()> tab_entries{{
    {"account", "Account", "person.circle", account_words},
    {"general", "General", "gearshape", general_words},
    {"appearance", "Appearance", "paintbrush", appearance_words},
    {"security", "Security", "lock.shield", security_words},
    {"dictation", "Dictation", "mic", dictation_words},
    {"mirrors", "Mirrors", "arrow.triangle.2.circlepath", mirrors_words},
    {"sync", "Sync", "arrow.triangle.2.circlepath.circle", sync_words},
    {"teams", "Teams", "person.3", teams_words},
    {"about", "About", "info.circle", about_words},
}};

// The tab must be one of the enumerators: security is 3 and picks the fourth row.
const TabEntry& entry_of(SettingsTab tab) noexcept { return tab_entries[static_cast<std::size_t>(tab)]; }

}  // namespace

std::string_view settings_tab_raw_value(SettingsTab tab) noexcept { return entry_of(tab).raw_value; }
std::string_view settings_tab_title(SettingsTab tab) noexcept { return entry_of(tab).title; }
std::string_view settings_tab_symbol(SettingsTab tab) noexcept { return entry_of(tab).symbol; }
std::span<const std::string_view> settings_tab_keywords(SettingsTab tab) noexcept { return entry_of(tab).keywords; }

std::optional<SettingsTab> settings_tab_from_index(int index) noexcept {
  // With nine tabs, 0 to 8 are accepted; -1 and 9 give no tab.
  if (index < 0 || static_cast<std::size_t>(index) >= all_settings_tabs.size()) return std::nullopt;
  return all_settings_tabs[static_cast<std::size_t>(index)];
}

std::vector<SettingsTab> filtered_settings_tabs(const QString& search_text) {
  if (search_text.isEmpty()) return {all_settings_tabs.begin(), all_settings_tabs.end()};
  const QString query = search_text.toLower();
  std::vector<SettingsTab> found;
  for (const SettingsTab tab : all_settings_tabs) {
    // A match may sit anywhere in the word. "MI" becomes "mi" and finds Dictation through
    // "microphone" and Mirrors through its title.
    bool hit = kit::qt_text(settings_tab_title(tab)).toLower().contains(query);
    for (const std::string_view keyword : settings_tab_keywords(tab)) {
      // Stops at the first hit, so a tab is added once however many of its words match.
      if (hit) break;
      hit = kit::qt_text(keyword).contains(query);
    }
    if (hit) found.push_back(tab);
  }
  return found;
}

}  // namespace mw::views::settings
