// The injector without an accessibility bus: the text is typed through
// XTest into the focused Qt window.

#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/services/dictation/log.hpp"
#include "desktop/services/dictation/text_injector.hpp"
#include "tests/desktop/services/dictation/injector_world.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services {
namespace {

class InjectorWithoutAccessibilityTest : public test::InjectorTest {};

TEST_F(InjectorWithoutAccessibilityTest, TypesIntoTheFocusedField) {
  if (!test::injector_world().without_accessibility) {
    // libatspi keeps the first bus it found for the rest of the process, so
    // this runs again in a process whose session has no accessibility bus.
    const char* path = std::getenv("PATH");
    const test::ChildOutcome ran = test::run_child(
        "/proc/self/exe", {"--gtest_filter=InjectorWithoutAccessibilityTest.*"},
        {.env = {{test::injector_without_accessibility_variable, "1"}, {"PATH", path ? path : "/usr/bin:/bin"}}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out << ran.err;
    return;
  }
  const auto target = start_target();
  test::LoggerCapture log(dictation_log());
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.inject_text("héllo 👋"));
  EXPECT_TRUE(target->wait_for_text("héllo 👋")) << target->field().value_or(test::AtspiTarget::Field{}).text;
  EXPECT_EQ(log.lines_starting("info Accessibility injection failed").size(), 1U) << log.text();
  EXPECT_EQ(log.lines_starting("info Injected via keyboard simulation").size(), 1U) << log.text();
}

}  // namespace
}  // namespace mw::services
