/*
 * Shows that an exception unwinding through a live hold poisons the guarded value while leaving it
 * usable, and that an exception caught while the hold lives on does not.
 */
#include "core/platform/guarded.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/log_capture.hpp"

namespace mw::platform {
namespace {

TEST(Guarded, AHolderThatFailsPoisonsTheValueForGoodButLeavesItUsable) {
  Guarded<std::set<std::string>> notes;
  notes.lock()->insert("a");
  EXPECT_FALSE(notes.lock().poisoned()) << "a holder that returns poisons nothing";

  // `held` is destroyed during unwinding, before the catch outside its scope is entered, so the
  // lock is released and "b" stays in the set.
  std::thread failing([&] {
    try {
      auto held = notes.lock();
      held->insert("b");
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  });
  failing.join();

  test::LogCapture log;
  // The second round finds the poison still there: taking the lock again does not clear it, and
  // each take logs its own warning.
  for (int i = 0; i < 2; ++i) {
    auto held = notes.lock_logged("SYNCING_NOTES");
    EXPECT_TRUE(held.poisoned());
    EXPECT_EQ(*held, (std::set<std::string>{"a", "b"}));
  }
  (void)notes.lock_logged("BACKGROUND_TASKS", " mutex poisoned during shutdown, recovering");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning SYNCING_NOTES mutex poisoned, recovering",
                                                   "warning SYNCING_NOTES mutex poisoned, recovering",
                                                   "warning BACKGROUND_TASKS mutex poisoned during shutdown, recovering"}));
}

TEST(Guarded, AnExceptionCaughtInsideTheHoldDoesNotPoison) {
  Guarded<int> value(1);
  {
    // Declared outside the try block, so the hold ends normally after the exception has been
    // handled.
    auto held = value.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
      *held = 2;
    }
  }
  auto again = value.lock();
  EXPECT_FALSE(again.poisoned());
  EXPECT_EQ(*again, 2);
}

}  // namespace
}  // namespace mw::platform
