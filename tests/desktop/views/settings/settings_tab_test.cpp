/*
 * Checks the fixed list of settings tabs: its order and titles, the lookup by index, and the
 * search over titles and keywords. Expected results are written as titles, which a small helper
 * takes from the tabs, so a failure prints names.
 */
#include "desktop/views/settings/settings_tab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::views::settings {
namespace {

// Keeps the order it is given, so comparing the result checks order as well as content.
std::vector<std::string> titles_of(const std::vector<SettingsTab>& tabs) {
  std::vector<std::string> titles;
  for (const SettingsTab tab : tabs) titles.emplace_back(settings_tab_title(tab));
  return titles;
}

TEST(SettingsTabTest, TheTabsComeInTheListsOrderUnderTheirTitles) {
  EXPECT_EQ(titles_of({all_settings_tabs.begin(), all_settings_tabs.end()}),
            (std::vector<std::string>{"Account", "General", "Appearance", "Security", "Dictation", "Mirrors", "Sync",
                                      "Teams", "About"}));
  EXPECT_EQ(all_settings_tabs.front(), SettingsTab::account);
  for (const SettingsTab tab : all_settings_tabs) {
    for (const std::string_view keyword : settings_tab_keywords(tab)) {
      // Lowering a keyword must leave it unchanged. The search "DICT" finds Dictation, so case is
      // ignored on the user's side.
      EXPECT_EQ(QString::fromUtf8(keyword.data(), static_cast<qsizetype>(keyword.size())).toLower().toStdString(),
                keyword)
          << "keywords are kept in lower case";
    }
  }
}

TEST(SettingsTabTest, AnIndexOutOfRangeNamesNoTab) {
  EXPECT_EQ(settings_tab_from_index(0), SettingsTab::account);
  EXPECT_EQ(settings_tab_from_index(8), SettingsTab::about);
  EXPECT_EQ(settings_tab_from_index(-1), std::nullopt);
  // Nine tabs give the indexes 0 to 8, so 9 is the first one past the end.
  EXPECT_EQ(settings_tab_from_index(9), std::nullopt);
}

TEST(SettingsTabTest, TheSearchFindsTabsByTitleOrKeywordInTheListsOrder) {
  struct Case {
    const char* search;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"", {"Account", "General", "Appearance", "Security", "Dictation", "Mirrors", "Sync", "Teams", "About"}},
      {"DICT", {"Dictation"}},
      {"mic", {"Dictation"}},            // "microphone"
      {"file", {"Account", "Mirrors"}},  // "profile", then "file"
      {"sync", {"Sync"}},
      {"theme", {"Appearance"}},
      {"Encryption", {"Security"}},
      {" ", {}},  // not trimmed: spaces find nothing
      {"zzz", {}},
  };
  // An empty search keeps the whole list, while a single space matches nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(titles_of(filtered_settings_tabs(QString::fromUtf8(c.search))), c.titles) << '"' << c.search << '"';
  }
}

}  // namespace
}  // namespace mw::views::settings
