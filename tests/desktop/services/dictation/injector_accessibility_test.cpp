// The injector's first way: the focused field's text through the
// accessibility bus, in a Qt window on that bus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/services/dictation/log.hpp"
#include "desktop/services/dictation/text_injector.hpp"
#include "tests/desktop/services/dictation/injector_world.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services {
namespace {

using test::AtspiTarget;

class InjectorAccessibilityTest : public test::InjectorTest {};

struct FieldCase {
  std::string name;
  std::string before;
  std::vector<std::string> where;  // the target's --caret / --select options
  std::string dictated;
  AtspiTarget::Field after;
};

TEST_F(InjectorAccessibilityTest, WritesAtTheCaretOrOverTheSelectionAndPutsTheCaretAfterIt) {
  const std::vector<FieldCase> cases = {
      {"caret in the middle", "Hello world", {"--caret", "5"}, " big", {"Hello big world", 9}},
      {"selection replaced", "Hello world", {"--select", "6", "11"}, "there", {"Hello there", 11}},
      {"backwards selection replaced", "Hello world", {"--select", "11", "6"}, "there", {"Hello there", 11}},
      {"caret after an emoji", "ab👋cd", {"--caret", "3"}, "é", {"ab👋écd", 4}},
      {"selection after an emoji", "👋 one two", {"--select", "2", "5"}, "héllo 👋", {"👋 héllo 👋 two", 9}},
      {"empty field", "", {}, "héllo 👋", {"héllo 👋", 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = {"--text", AtspiTarget::hex(c.before)};
    options.insert(options.end(), c.where.begin(), c.where.end());
    const auto target = start_target(options);
    test::LoggerCapture log(dictation_log());
    X11TextInjector injector(display());
    ASSERT_TRUE(injector.inject_text(c.dictated));
    EXPECT_TRUE(target->wait_for_field(c.after))
        << "the field holds \"" << target->field().value_or(AtspiTarget::Field{}).text << "\", caret "
        << target->field().value_or(AtspiTarget::Field{}).caret;
    EXPECT_EQ(log.lines_starting("info Injected via").size(), 1U);
    EXPECT_EQ(log.lines_starting("info Injected via accessibility").size(), 1U) << log.text();
  }
}

// An offset between the two halves of a character cannot be written at:
// the text is typed instead.
TEST_F(InjectorAccessibilityTest, ASelectionInsideACharacterIsTypedOver) {
  const auto target = start_target({"--text", AtspiTarget::hex("ab👋cd"), "--select-units", "3", "5"});
  test::LoggerCapture log(dictation_log());
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.inject_text("xy"));
  EXPECT_TRUE(log.has("info Accessibility injection failed: Offset 3 inside a character, aborting injection"))
      << log.text();
  EXPECT_EQ(log.lines_starting("info Injected via keyboard simulation").size(), 1U) << log.text();
}

// A focused object that takes no text (a button) is typed at instead.
TEST_F(InjectorAccessibilityTest, AFocusedButtonIsTypedAt) {
  const auto target = start_target({"--button", "--text", AtspiTarget::hex("untouched")});
  test::LoggerCapture log(dictation_log());
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.inject_text("xy"));
  EXPECT_TRUE(log.has("info Accessibility injection failed: Focused element is not editable")) << log.text();
  EXPECT_EQ(log.lines_starting("info Injected via keyboard simulation").size(), 1U) << log.text();
  EXPECT_EQ(target->field().value_or(AtspiTarget::Field{}).text, "untouched");
}

// A window that is not on the accessibility bus gets the text typed.
TEST_F(InjectorAccessibilityTest, AWindowOffTheBusIsTypedInto) {
  test::X11Probe probe(display(), {});
  ASSERT_NE(probe.window(), 0U);
  focus(probe.window());
  test::LoggerCapture log(dictation_log());
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.inject_text("héllo 👋"));
  EXPECT_TRUE(probe.wait_for_typed_end("héllo 👋")) << probe.typed();
  EXPECT_EQ(log.lines_starting("info Accessibility injection failed").size(), 1U) << log.text();
  EXPECT_EQ(log.lines_starting("info Injected via keyboard").size(), 1U) << log.text();
}

// The spoken edits as keys: characters before the caret deleted, then the
// field's own undo bringing them back.
TEST_F(InjectorAccessibilityTest, DeleteAndUndoReachTheFocusedField) {
  const auto target = start_target({"--text", AtspiTarget::hex("Hello world.")});
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.delete_backwards(6));
  EXPECT_TRUE(target->wait_for_text("Hello ")) << target->field().value_or(AtspiTarget::Field{}).text;
  ASSERT_TRUE(injector.undo());
  EXPECT_TRUE(target->wait_for_text("Hello world.")) << target->field().value_or(AtspiTarget::Field{}).text;
}

}  // namespace
}  // namespace mw::services
