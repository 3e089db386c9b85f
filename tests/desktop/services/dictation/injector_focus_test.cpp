// Which window and field has the keyboard, as the coordinator notes it at
// the start of a recording and asks again before writing.

#include <gtest/gtest.h>

#include "desktop/services/dictation/focused_window.hpp"
#include "tests/desktop/services/dictation/injector_world.hpp"

namespace mw::services {
namespace {

class InjectorFocusTest : public test::InjectorTest {};

TEST_F(InjectorFocusTest, TheSameFieldGivesTheSameId) {
  const auto target = start_target({"--fields", "2"});
  X11FocusedWindow focused(display());
  const auto first = focused.frontmost_window();
  ASSERT_TRUE(first.has_value());
  // The field is part of the id: a window id alone would not tell the
  // fields of one window apart.
  EXPECT_NE(first->find(" field "), std::string::npos) << *first;
  EXPECT_EQ(focused.frontmost_window(), first);
}

TEST_F(InjectorFocusTest, AnotherFieldOfTheSameWindowGivesAnotherId) {
  const auto target = start_target({"--fields", "2"});
  X11FocusedWindow focused(display());
  const auto noted = focused.frontmost_window();
  ASSERT_TRUE(noted.has_value());
  press("Tab");
  EXPECT_TRUE(test::pump_until([&] { return focused.frontmost_window() != noted; }))
      << "still " << focused.frontmost_window().value_or("none");
  const auto now = focused.frontmost_window();
  ASSERT_TRUE(now.has_value());
  EXPECT_NE(now->find(" field "), std::string::npos) << *now;
}

TEST_F(InjectorFocusTest, AnotherWindowGivesAnotherId) {
  const auto target = start_target();
  X11FocusedWindow focused(display());
  const auto noted = focused.frontmost_window();
  ASSERT_TRUE(noted.has_value());
  const auto other = start_target();
  ASSERT_NE(other->window(), target->window());
  const auto now = focused.frontmost_window();
  EXPECT_NE(now, noted);
  focus(target->window());
  // Back in the first window's field: the same id as noted.
  EXPECT_TRUE(test::pump_until([&] { return focused.frontmost_window() == noted; }))
      << "now " << focused.frontmost_window().value_or("none") << ", noted " << *noted;
}

}  // namespace
}  // namespace mw::services
