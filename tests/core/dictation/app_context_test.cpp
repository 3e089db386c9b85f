#include "core/dictation/app_context.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_env.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::dictation {
namespace {

struct ClassCase {
  std::string wm_class;
  std::string bundle_id;
};

TEST(DictationAppContextAliases, MapsKnownClassesToPresetIdsAndPassesOthersThrough) {
  const std::vector<ClassCase> cases{
      {"kitty", "net.kovidgoyal.kitty"},
      {"Alacritty", "io.alacritty"},
      {"org.wezfurlong.wezterm", "com.github.wez.wezterm"},
      {"gnome-terminal", "com.apple.Terminal"},
      {"Gnome-terminal", "com.apple.Terminal"},
      {"XTerm", "com.apple.Terminal"},
      {"xterm", "com.apple.Terminal"},
      {"konsole", "com.apple.Terminal"},
      {"Tilix", "com.apple.Terminal"},
      {"Terminator", "com.apple.Terminal"},
      {"foot", "com.apple.Terminal"},
      {"Code", "com.microsoft.VSCode"},
      {"jetbrains-pycharm-ce", "com.jetbrains.pycharm"},
      {"jetbrains-clion", "com.jetbrains.CLion"},
      {"jetbrains-webstorm", "com.jetbrains.WebStorm"},
      {"jetbrains-goland", "com.jetbrains.goland"},
      {"jetbrains-phpstorm", "com.jetbrains.PhpStorm"},
      {"jetbrains-rubymine", "com.jetbrains.rubymine"},
      {"jetbrains-idea-ce", "com.jetbrains.intellij"},
      {"jetbrains-toolbox", "com.jetbrains.intellij"},
      {"Sublime_text", "com.sublimetext.4"},
      {"Gvim", "org.vim.MacVim"},
      {"Google-chrome", "com.google.Chrome"},
      // Not an alias: stands as it is, letter case kept.
      {"firefox-esr", "firefox-esr"},
      {"Kitty-Clone", "Kitty-Clone"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bundle_id_for_x11_class(c.wm_class), c.bundle_id) << c.wm_class;
  }
}

TEST(DictationAppContextPermissions, MicrophoneIsAuthorizedExactlyWhenTheSourceOpens) {
  EXPECT_EQ(microphone_authorization_status([] { return true; }), 3U);
  EXPECT_EQ(microphone_authorization_status([] { return false; }), 2U);
  EXPECT_EQ(microphone_authorization_status({}), 2U);
  EXPECT_TRUE(request_microphone_access().has_value());
}

TEST(DictationAppContextPermissions, WithoutADisplayNothingIsFrontmostOrTrusted) {
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  EXPECT_FALSE(accessibility_trusted());
  const auto app = frontmost_application();
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().display(), "daemon error: No frontmost application found");
}

class DictationAppContextX11 : public test::XvfbTest {};

TEST_F(DictationAppContextX11, ReadsTheActiveWindowsClassTitleAndPid) {
  EXPECT_TRUE(accessibility_trusted(display()));
  const std::vector<ClassCase> cases{
      {"kitty", "net.kovidgoyal.kitty"},
      {"XTerm", "com.apple.Terminal"},
      {"jetbrains-pycharm-ce", "com.jetbrains.pycharm"},
      {"firefox-esr", "firefox-esr"},
  };
  int pid = 4100;
  for (const auto& c : cases) {
    const std::string title = "Notes \xe2\x80\x94 " + c.wm_class;  // an em dash: the UTF-8 title, not WM_NAME
    test::X11Probe probe(display(), {"--class", c.wm_class, "--title", title, "--pid", std::to_string(++pid),
                                     "--activate"});
    ASSERT_NE(probe.window(), 0U);
    const auto app = frontmost_application(display());
    ASSERT_TRUE(app.has_value()) << app.error().display();
    EXPECT_EQ(*app, (AppContext{c.bundle_id, title, pid})) << c.wm_class;
  }
}

TEST_F(DictationAppContextX11, NoActiveWindowOrNoClassIsNoApplication) {
  {
    // Mapped, but no window manager made it active.
    test::X11Probe probe(display(), {"--class", "kitty"});
    ASSERT_NE(probe.window(), 0U);
    const auto app = frontmost_application(display());
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error().display(), "daemon error: No frontmost application found");
  }
  test::X11Probe classless(display(), {"--no-class", "--activate"});
  ASSERT_NE(classless.window(), 0U);
  const auto app = frontmost_application(display());
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().display(), "daemon error: No frontmost application found");
}

}  // namespace
}  // namespace mw::dictation
