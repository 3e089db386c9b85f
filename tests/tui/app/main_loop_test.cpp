// One pass after another with the clock moved by hand: what expires, what
// the mirror check queues, how long a pass waits, and what ends the loop.

#include <gtest/gtest.h>

#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using namespace std::chrono_literals;

class MainLoopTest : public AppFixture {
 protected:
  std::vector<TuiActionKind> queued_actions() {
    std::vector<TuiActionKind> kinds;
    for (const auto& action : take_queued()) kinds.push_back(action.kind);
    return kinds;
  }
};

TEST_F(MainLoopTest, TheStatusMessageGoesAtSixSecondsAndTheSavedMarkAtTwo) {
  App& a = make();
  a.set_status("Saved note");
  a.context.last_saved_at = clock.wall_now();
  clock.advance(1999ms);
  pass();
  EXPECT_EQ(status(), "Saved note");
  EXPECT_TRUE(a.context.last_saved_at);
  clock.advance(1ms);
  pass();
  EXPECT_FALSE(a.context.last_saved_at);
  clock.advance(3999ms);
  pass();
  EXPECT_EQ(status(), "Saved note");
  clock.advance(1ms);
  pass();
  EXPECT_FALSE(status());
}

TEST_F(MainLoopTest, AStampFromTheFutureStays) {
  App& a = make();
  a.set_status("later");
  a.context.last_saved_at = clock.wall_now();
  clock.advance(-10s);
  a.expire_indicators();
  EXPECT_EQ(status(), "later");
  EXPECT_TRUE(a.context.last_saved_at);
}

TEST_F(MainLoopTest, MirrorsSyncAtTheFirstPassThenEveryFiveMinutes) {
  App& a = make();
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
  (void)take_queued();
  clock.advance(299s);
  a.schedule_periodic_mirror_sync();
  EXPECT_TRUE(queued_actions().empty());
  clock.advance(1s);
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
}

TEST_F(MainLoopTest, SwitchingMirrorAutoSyncOffAndOnSyncsAtOnce) {
  App& a = make();
  a.schedule_periodic_mirror_sync();
  (void)take_queued();
  clock.advance(10s);
  a.context.mirror_auto_sync = false;
  a.schedule_periodic_mirror_sync();
  EXPECT_TRUE(queued_actions().empty());
  a.context.mirror_auto_sync = true;
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
}

TEST_F(MainLoopTest, OffAtStartUpQueuesNothingUntilSwitchedOn) {
  AppSettings settings;
  settings.mirror_auto_sync = false;
  App& a = make(settings);
  a.schedule_periodic_mirror_sync();
  EXPECT_TRUE(queued_actions().empty());
  a.context.mirror_auto_sync = true;
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
}

TEST_F(MainLoopTest, APassWaitsSixteenMillisecondsOnlyWithTheTerminalPanelShown) {
  App& a = make();
  EXPECT_EQ(a.input_wait(), 100ms);
  a.context.terminal.enabled = true;
  EXPECT_EQ(a.input_wait(), 16ms);
}

TEST_F(MainLoopTest, CtrlCEndsTheLoopAndNoScreenSeesIt) {
  App& a = make();
  a.context.alert_message = "an open dialog";
  EXPECT_EQ(pass(KeyInput::ctrl(U'c')), App::PassEnd::Quit);
  // The alert would have taken any other key and closed.
  EXPECT_EQ(a.context.alert_message, "an open dialog");
  // Other modifiers are not looked at.
  EXPECT_EQ(pass(KeyInput{.kind = KeyKind::Char, .character = U'c', .control = true, .alt = true}), App::PassEnd::Quit);
  EXPECT_EQ(pass(KeyInput::ch(U'c')), App::PassEnd::Continue);
}

TEST_F(MainLoopTest, QOnTheEntryScreenQuits) {
  make();
  EXPECT_EQ(pass(KeyInput::ch(U'j')), App::PassEnd::Continue);
  EXPECT_EQ(pass(KeyInput::ch(U'q')), App::PassEnd::Quit);
}

TEST_F(MainLoopTest, ATerminalThatFailsToDrawEndsThePassWithItsError) {
  class Broken final : public Backend {
   public:
    Result<Size> size() override { return Size{80, 24}; }
    Result<void> write(std::string_view) override { return std::unexpected(Error::io("terminal gone")); }
  };
  App& a = make();
  Terminal broken(std::make_unique<Broken>(), ColorMode::TrueColor);
  const auto ended = a.run_pass(broken, std::nullopt);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().display(), "io error: terminal gone");
}

}  // namespace
}  // namespace mw::tui::testing
