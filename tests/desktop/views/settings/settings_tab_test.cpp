#include "desktop/views/windows/main/settings_tab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::views::main_window {
namespace {

TEST(SettingsTabTest, TheTabsComeInTheListsOrderUnderTheirTitles) {
  std::vector<std::string> titles;
  for (const SettingsTab tab : all_settings_tabs) titles.emplace_back(settings_tab_title(tab));
  EXPECT_EQ(titles, (std::vector<std::string>{"Account", "General", "Appearance", "Security", "Dictation", "Mirrors",
                                              "Sync", "Teams", "About"}));
  EXPECT_EQ(all_settings_tabs.front(), SettingsTab::account);
}

TEST(SettingsTabTest, AnIndexOutOfRangeNamesNoTab) {
  EXPECT_EQ(settings_tab_from_index(0), SettingsTab::account);
  EXPECT_EQ(settings_tab_from_index(8), SettingsTab::about);
  EXPECT_EQ(settings_tab_from_index(-1), std::nullopt);
  EXPECT_EQ(settings_tab_from_index(9), std::nullopt);
}

}  // namespace
}  // namespace mw::views::main_window
