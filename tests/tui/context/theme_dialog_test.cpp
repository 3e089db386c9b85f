/*
 * Feeds keys to the open theme selector and checks what a choice leaves behind: the current theme,
 * the stored last_theme, a closed selector and an action that asks for a push to the cloud. The
 * fixture joins a Context to a settings store in a temporary directory. The current theme is
 * global to the process, so the fixture sets it back to Dark after each test. The last test uses a
 * ThemeSelector alone, without store or context.
 */
#include <gtest/gtest.h>

#include "tests/support/files.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tui/context/context_fixture.hpp"
#include "tui/theme/theme.hpp"

#include <memory>
#include <optional>
#include <string>

namespace mw::tui {
namespace {

using namespace testing;  // the context tests' helpers

class ThemeDialog : public ::testing::Test {
 protected:
  ThemeDialog() : secrets_(std::make_unique<test::MemoryKeychain>(), temp_ / "secrets") {
    store_.emplace(temp_ / "config", secrets_);
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(store_->init());
    context_.settings_store = &*store_;
    context_.theme_selector.emplace();
  }
  // Without this reset a later test would start with the theme chosen here, and the check for Dark
  // before any choice would depend on the order of the tests.
  ~ThemeDialog() override { theme::set_current_theme(theme::ThemeId::Dark); }

  // A failed read and a missing key both come back as nullopt, so comparing with a theme name
  // fails in either case.
  std::optional<std::string> last_theme() {
    auto value = store_->get("last_theme");
    return value ? *value : std::nullopt;
  }

  // The order of these members matters: secrets_ takes its path from temp_, store_ is given
  // secrets_, and context_ points into store_. Destruction runs the other way, so the context goes
  // first.
  test::TempDir temp_;
  daemon::KeychainTokenStorage secrets_;
  std::optional<config::platform::Store> store_;
  Context context_;
};

TEST_F(ThemeDialog, AThemeKeyAppliesRemembersAndPushesIt) {
  // Theme keys are case sensitive: F is ignored, while f picks Forest.
  press(context_, {{ch(U'x'), "None"}, {ch(U'F'), "None"}});
  EXPECT_TRUE(context_.theme_selector) << "other keys leave it open";
  EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Dark);
  press(context_, {{ch(U'f'), "Tui(PushSettingsToCloud)"}});
  EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Forest);
  EXPECT_EQ(theme::CURRENT_THEME_PTR, &theme::forest_palette);
  EXPECT_EQ(last_theme(), "forest");
  EXPECT_FALSE(context_.theme_selector);
}

TEST_F(ThemeDialog, EnterTakesTheSelectedRowOrTheFirst) {
  // A new selector has no row selected, so the first move down lands on row 0 and the second on
  // row 1, Light.
  press(context_, {{ch(U'j'), "None"}, {kind(KeyKind::Down), "None"}, {enter(), "Tui(PushSettingsToCloud)"}});
  EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Light) << "nothing, row 0, row 1";
  EXPECT_EQ(last_theme(), "light");

  // Taking a theme closed the selector, so it has to be opened again, once more with no row
  // selected.
  context_.theme_selector.emplace();
  press(context_, {{ch(U'k'), "None"}, {enter(), "Tui(PushSettingsToCloud)"}});
  EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Dark) << "a row past the list counts as the first";

  context_.theme_selector.emplace();
  press(context_, {{esc(), "None"}});
  EXPECT_FALSE(context_.theme_selector);
}

TEST_F(ThemeDialog, AFailedWriteStillAppliesAndPushes) {
  // A plain file at the store's path makes the write fail.
  test::write_file(temp_ / "blocked", "a file where the store's directory should be");
  config::platform::Store blocked(temp_ / "blocked", secrets_);
  context_.settings_store = &blocked;
  ::testing::internal::CaptureStderr();
  // The capture covers just this key press. The error has to reach the user through status_message
  // instead of stderr.
  press(context_, {{ch(U'm'), "Tui(PushSettingsToCloud)"}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing under the screen";
  EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Midnight);
  ASSERT_TRUE(context_.status_message);
  EXPECT_TRUE(context_.status_message->first.starts_with("Setting not saved: last_theme: ")) << context_.status_message->first;
  EXPECT_FALSE(context_.theme_selector);
}

TEST(ThemeSelector, SelectByKey) {
  ThemeSelector selector;
  // A known key returns its row and selects it. An unknown one returns nothing and leaves row 3
  // selected.
  EXPECT_EQ(selector.select_by_key(U's'), 3u);
  EXPECT_EQ(selector.list.selected, 3u);
  EXPECT_FALSE(selector.select_by_key(U'q'));
  EXPECT_EQ(selector.list.selected, 3u);
}

}  // namespace
}  // namespace mw::tui
