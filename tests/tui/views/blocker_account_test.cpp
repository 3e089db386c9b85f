/*
 * Checks the blocker for a required update and the account menu, by goldens for the whole screen
 * and by direct comparison for the rules behind it. The draw lambdas capture nothing: they use one
 * shared constant or build their context in place, so the cases can run in any order. The last
 * test ties the menu's drawn entries to the options its context holds.
 */
#include <gtest/gtest.h>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/account_menu.hpp"
#include "tui/views/dialog/blocker.hpp"

namespace mw::tui::views::dialog {
namespace {

using tui::testing::ScreenCase;

// Shared by all blocker cases and therefore constant; a case that needs another progress value
// draws a changed copy.
const CriticalUpdateBlocker kRequired{
    .version = "2.0.0", .download_url = {}, .message = "This release closes a sync flaw.\nUpdate now.", .progress = 0};

TEST(CriticalUpdateBlocker, Goldens) {
  tui::testing::GoldenScene scene;
  const ScreenCase cases[] = {
      {"blocker", 100, 30, [](Frame& f) { blocker::draw(f, kRequired, false); }},
      // The smallest terminal drawn: the blocker covers it, 6 inner rows.
      {"blocker_on_40x10", 40, 10, [](Frame& f) { blocker::draw(f, kRequired, false); }},
      {"blocker_downloading", 100, 30,
       [](Frame& f) {
         CriticalUpdateBlocker b = kRequired;
         b.progress = 42;
         blocker::draw(f, b, true);
       }},
  };
  tui::testing::expect_goldens(cases);
}

TEST(CriticalUpdateBlocker, ProgressZeroIsShown) {
  tui::testing::GoldenScene scene;
  // With the download flag set, a progress of 0 is a value to show, not a sign that there is no
  // progress.
  const std::string text = tui::testing::drawn_text(100, 30, [](Frame& f) { blocker::draw(f, kRequired, true); });
  EXPECT_NE(text.find("Downloading... 0%"), std::string::npos);
  EXPECT_NE(text.find("Please wait..."), std::string::npos);
}

TEST(AccountMenu, Goldens) {
  tui::testing::GoldenScene scene;
  const ScreenCase cases[] = {
      // 25 characters: the first 19 and "…".
      {"account_menu_long_email", 100, 30,
       [](Frame& f) { account_menu::draw(f, {.email = "twenty.five.chars@exa.com"}); }},
      {"account_menu_warning", 100, 30,
       [](Frame& f) {
         account_menu::draw(f, {.email = "me@example.com",
                                .warning = "The daemon is not running, so nothing syncs until it starts again"});
       }},
      // Past the last entry: the last is highlighted.
      {"account_menu_selection_past_the_end", 60, 12,
       [](Frame& f) { account_menu::draw(f, {.selected = 7, .email = "me@example.com"}); }},
  };
  tui::testing::expect_goldens(cases);
}

TEST(AccountMenu, EntriesAreTheOptionsTheKeysRun) {
  const AccountMenuContext menu;
  // Sizes are compared first, and the test stops if they differ, because the loop indexes both
  // lists by the same number.
  ASSERT_EQ(account_menu::entries().size(), menu.option_count());
  for (std::size_t i = 0; i < menu.option_count(); ++i) {
    EXPECT_EQ(account_menu::entries()[i].label, menu.options[i]);
    EXPECT_EQ(account_menu::item_at_index(menu, i), account_menu::entries()[i].item);
  }
  EXPECT_EQ(account_menu::item_at_index(menu, 0), account_menu::AccountMenuItem::LogOut);
  // Index 1 is already past the end, so the menu has a single entry. An index out of range gives
  // std::nullopt rather than the last entry, unlike the highlight, which falls back to it.
  EXPECT_EQ(account_menu::item_at_index(menu, 1), std::nullopt);
  EXPECT_EQ(account_menu::item_at_index(menu, 99), std::nullopt);
}

}  // namespace
}  // namespace mw::tui::views::dialog
