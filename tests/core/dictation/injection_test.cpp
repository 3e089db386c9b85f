/*
 * Runs TextInjector against real windows on a headless X server and compares what a probe window
 * received with what was asked for. Text goes in by simulated keys or, when that is turned off in
 * the options, by a paste that must put the earlier clipboard back. A target window noted
 * beforehand guards each injection, which has to fail once another window has the focus. The probe
 * reports with a delay and keeps adding to one string, so tests wait for an expected ending before
 * comparing the whole.
 */
#include "core/dictation/injection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/dictation/x11_clipboard.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::dictation {
namespace {

// Compared with whole log lines, so it must match the logged text exactly. In the raw string each
// \n, \t and \r stays a backslash and a letter.
constexpr std::string_view control_filter_warning =
    R"(warning Filtered out control characters (0x00-0x1F, 0x7F except \n, \t, \r) from injection text)";

class DictationInjectionX11 : public test::XvfbTest {
 protected:
  TextInjectorOptions options(bool type_by_keyboard = true) const { return {display(), type_by_keyboard}; }
};

struct TypedCase {
  std::string name;
  std::string text;
};

TEST_F(DictationInjectionX11, TypesTextAsTheWindowReceivesIt) {
  test::X11Probe probe(display(), {"--activate"});
  ASSERT_NE(probe.window(), 0U);
  const auto target = note_target_window(display());
  ASSERT_TRUE(target.has_value());
  // The noted target is whichever window has the focus, so it must be the probe that was just
  // activated.
  EXPECT_EQ(target->id, probe.window());

  const std::vector<TypedCase> cases{
      {"ASCII with shifted keys", "Hello, World! 42 ~_"},
      {"tabs and line feeds", "a\tb\nc\r\nd"},
      {"letters without a key", "\xc3\xa9t\xc3\xa9 Stra\xc3\x9f" "e"},
      {"an emoji", "\xf0\x9f\x98\x80"},
      {"a combining accent", "e\xcc\x81"},
      {"a flag", "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"},
      {"a joined family", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"},
  };
  TextInjector injector(options());
  // The probe is not cleared between cases, so the expected text grows with each one. Comparing
  // the whole also catches late keys left over from an earlier case.
  std::string expected;
  for (const auto& c : cases) {
    // A new capture for each case starts the warning counts from zero.
    test::LogCapture log;
    const auto method = injector.inject(c.text, target);
    ASSERT_TRUE(method.has_value()) << c.name << ": " << method.error().display();
    EXPECT_EQ(*method, InjectionMethod::Keyboard) << c.name;
    expected += c.text == "a\tb\nc\r\nd" ? "a\tb\nc\nd" : c.text;  // CR LF is one Return
    EXPECT_TRUE(probe.wait_for_typed_end(expected)) << c.name << ": typed " << probe.typed();
    EXPECT_EQ(probe.typed(), expected) << c.name;
    EXPECT_EQ(log.count(control_filter_warning), 0U) << c.name;
    EXPECT_TRUE(log.lines_starting("warning").empty()) << c.name;
  }
  EXPECT_TRUE(probe.pastes().empty());
}

TEST_F(DictationInjectionX11, ControlCharactersAreDroppedWithOneWarning) {
  test::X11Probe probe(display(), {"--activate"});
  ASSERT_NE(probe.window(), 0U);
  TextInjector injector(options());
  test::LogCapture log;
  // The literal is split because a hex escape takes in every hex digit that follows: written
  // together, \x07 and b would be read as one character. Three control characters in one call give
  // a single warning.
  ASSERT_TRUE(injector.inject("a\x07" "b\x1b\x7f" "c", TargetWindow{probe.window()}).has_value());
  ASSERT_TRUE(probe.wait_for_typed_end("abc")) << probe.typed();
  EXPECT_EQ(probe.typed(), "abc");
  EXPECT_EQ(log.count(control_filter_warning), 1U);

  // Only control characters: nothing typed, still delivered by the keyboard.
  const auto method = injector.inject("\x01\x02", TargetWindow{probe.window()});
  ASSERT_TRUE(method.has_value());
  EXPECT_EQ(*method, InjectionMethod::Keyboard);
  EXPECT_EQ(log.count(control_filter_warning), 2U);
  // The empty text: no warning.
  ASSERT_TRUE(injector.inject("", TargetWindow{probe.window()}).has_value());
  EXPECT_EQ(log.count(control_filter_warning), 2U);
  // A visible mark after the empty and filtered calls: anything they had typed would stand between
  // "abc" and "!".
  ASSERT_TRUE(injector.inject("!", TargetWindow{probe.window()}).has_value());
  ASSERT_TRUE(probe.wait_for_typed_end("abc!"));
  EXPECT_EQ(probe.typed(), "abc!");
}

TEST_F(DictationInjectionX11, BackspacesUndoAndRedoArriveAsTheirKeys) {
  test::X11Probe probe(display(), {"--activate"});
  ASSERT_NE(probe.window(), 0U);
  TextInjector injector(options());
  // A count of zero succeeds and sends no key, so exactly three BackSpaces are expected from both
  // calls together.
  ASSERT_TRUE(injector.delete_backwards(0).has_value());
  ASSERT_TRUE(injector.delete_backwards(3).has_value());
  ASSERT_TRUE(injector.undo().has_value());
  ASSERT_TRUE(injector.redo().has_value());
  const std::string expected = "[BackSpace][BackSpace][BackSpace][Ctrl+z][Ctrl+Shift+z]";
  ASSERT_TRUE(probe.wait_for_typed_end(expected)) << probe.typed();
  EXPECT_EQ(probe.typed(), expected);
}

TEST_F(DictationInjectionX11, BackspacesAreCappedAtOneThousandACall) {
  test::X11Probe probe(display(), {"--activate"});
  ASSERT_NE(probe.window(), 0U);
  TextInjector injector(options());
  test::LogCapture log;
  ASSERT_TRUE(injector.delete_backwards(1500).has_value());
  ASSERT_TRUE(injector.undo().has_value());  // marks the end of the presses
  ASSERT_TRUE(probe.wait_for_typed_end("[Ctrl+z]"));
  // Of the 1500 requested, 1000 BackSpaces are sent; the closing Ctrl+z adds one more, and its
  // modifier is not counted separately.
  EXPECT_EQ(probe.key_count(), 1001U);
  EXPECT_TRUE(log.has("warning delete_backwards: clamping backspaces requested=1500 limit=1000"));
}

TEST_F(DictationInjectionX11, PasteRestoresTheEarlierClipboard) {
  test::X11Probe probe(display(), {"--activate"});
  ASSERT_NE(probe.window(), 0U);
  // Another application's clipboard.
  auto other = X11ClipboardOwner::start(display());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->own("X earlier \xc3\xa9"));

  // With typing turned off the injector has to paste, and the method it returns must say so.
  TextInjector injector(options(/*type_by_keyboard=*/false));
  const auto method = injector.inject("hello \xf0\x9f\x98\x80", TargetWindow{probe.window()});
  ASSERT_TRUE(method.has_value()) << method.error().display();
  EXPECT_EQ(*method, InjectionMethod::Clipboard);
  ASSERT_TRUE(probe.wait_for_pastes(1));
  EXPECT_EQ(probe.pastes(), std::vector<std::string>{"hello \xf0\x9f\x98\x80"});
  // Read after inject() has returned: the window got the new text, while the clipboard offers the
  // earlier one again.
  EXPECT_EQ(read_x11_clipboard_text(display(), test::x11_report_deadline),
            std::optional<std::string>("X earlier \xc3\xa9"));

  // The user's own paste afterwards (xdotool, another X client) gets the
  // earlier text back, though its first owner is gone by then.
  other.reset();
  const std::string xdotool = "/usr/bin/xdotool";
  // This last part needs xdotool and is left out where it is not installed; the checks above still
  // count.
  if (::access(xdotool.c_str(), X_OK) == 0) {
    test::ReportingChild paste({xdotool, "key", "ctrl+v"}, {{"DISPLAY", display()}});
    ASSERT_TRUE(probe.wait_for_pastes(2));
    EXPECT_EQ(probe.pastes().back(), "X earlier \xc3\xa9");
  }
}

TEST_F(DictationInjectionX11, PasteWithoutAnEarlierClipboardLeavesItEmpty) {
  test::X11Probe probe(display(), {"--activate"});
  ASSERT_NE(probe.window(), 0U);
  // Checked first, because finding the clipboard empty at the end proves nothing unless it was
  // empty at the start.
  ASSERT_EQ(read_x11_clipboard_text(display(), std::chrono::milliseconds(2000)), std::nullopt);
  TextInjector injector(options(false));
  ASSERT_TRUE(injector.inject("only once", TargetWindow{probe.window()}).has_value());
  ASSERT_TRUE(probe.wait_for_pastes(1));
  EXPECT_EQ(probe.pastes(), std::vector<std::string>{"only once"});
  EXPECT_EQ(read_x11_clipboard_text(display(), std::chrono::milliseconds(2000)), std::nullopt);
}

TEST_F(DictationInjectionX11, AnotherFocusedWindowBeforeTypingGetsNothing) {
  test::X11Probe first(display(), {"--activate"});
  ASSERT_NE(first.window(), 0U);
  const auto target = note_target_window(display());
  ASSERT_TRUE(target.has_value());
  test::X11Probe second(display(), {"--activate"});  // the user switched windows
  ASSERT_NE(second.window(), 0U);

  TextInjector injector(options());
  test::LogCapture log;
  const auto result = injector.inject("secret words", target);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "daemon error: Focus changed during injection");
  EXPECT_EQ(log.lines_starting("warning Focus changed during injection, aborting").size(), 1U);
  // The refused text must not appear in the log, since dictated words may be private.
  EXPECT_TRUE(log.lines_containing("secret").empty());

  // A mark typed afterwards is the only thing the second window ever got.
  ASSERT_TRUE(injector.inject("#", std::nullopt).has_value());
  // Without a target there is no window to compare with the focus, so this injection succeeds
  // where the one before was refused.
  ASSERT_TRUE(second.wait_for_typed_end("#"));
  EXPECT_EQ(second.typed(), "#");
  EXPECT_TRUE(second.pastes().empty());
  EXPECT_EQ(first.typed(), "");
}

TEST_F(DictationInjectionX11, AFocusChangeMidTextStopsTypingWithoutAPaste) {
  // Created first because its window id goes into the other probe's arguments, and without
  // --activate so that the first probe gets the focus.
  test::X11Probe second(display(), {});
  ASSERT_NE(second.window(), 0U);
  test::X11Probe first(display(), {"--activate", "--hand-focus-after", "5", "--to", std::to_string(second.window())});
  ASSERT_NE(first.window(), 0U);
  // Long enough to span a dozen stretches of 50 graphemes, so the change of focus after five keys
  // falls far from the end.
  const std::string text(600, 'a');

  TextInjector injector(options());
  test::LogCapture log;
  const auto result = injector.inject(text, TargetWindow{first.window()});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "daemon error: Focus changed during injection");
  EXPECT_EQ(log.lines_starting("warning Focus changed during injection, aborting").size(), 1U);

  ASSERT_TRUE(injector.inject("#", std::nullopt).has_value());
  ASSERT_TRUE(second.wait_for_typed_end("#"));
  EXPECT_TRUE(second.pastes().empty());
  // Between two focus checks (50 graphemes) some keys may reach the new
  // window; never the rest of the text.
  EXPECT_LT(second.key_count(), 51U);
  EXPECT_GE(first.key_count(), 5U);
  // Both windows together hold fewer than 600 keys even with the mark, so typing really stopped
  // and the rest was not sent elsewhere.
  EXPECT_LT(first.key_count() + second.key_count(), text.size());
}

}  // namespace
}  // namespace mw::dictation
