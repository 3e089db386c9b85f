/*
 * Checks how reachability updates become online and offline transitions, first on a NetworkMonitor
 * alone and then through an application state. A fake source delivers path updates, which reach
 * the monitor's callback once the event loop runs. The source has to outlive the monitor, which
 * stops it when it goes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

#include "desktop/state/network_monitor.hpp"
#include "tests/desktop/state/fake_reachability.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

using state::NetworkMonitor;
using state::PathStatus;

using Transition = std::pair<bool, bool>;

TEST(AppStateNetworkMonitorTest, PathUpdatesBecomeTransitions) {
  struct Case {
    // The updates delivered, in order. A case needs at least one, as the last of them decides the
    // final state.
    std::vector<PathStatus> paths;
    std::vector<Transition> transitions;
  };
  const std::vector<Case> cases = {
      {{PathStatus::satisfied}, {}},
      {{PathStatus::unsatisfied}, {{true, false}}},
      {{PathStatus::satisfied, PathStatus::requiresConnection}, {{true, false}}},
      {{PathStatus::unsatisfied, PathStatus::satisfied}, {{true, false}, {false, true}}},
      // Another interface, still online; offline told once.
      {{PathStatus::satisfied, PathStatus::satisfied}, {}},
      {{PathStatus::unsatisfied, PathStatus::unsatisfied}, {{true, false}}},
  };
  for (const auto& [paths, transitions] : cases) {
    FakeReachability source;
    std::vector<Transition> seen;
    NetworkMonitor monitor(source, [&](bool was, bool is) { seen.emplace_back(was, is); });
    // The monitor counts as online before its first update, so a first `satisfied` is no
    // transition and a first `unsatisfied` is one.
    EXPECT_TRUE(monitor.is_online());
    for (PathStatus path : paths) source.deliver(path);
    // Updates are queued, so `seen` is compared only after the events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, transitions) << paths.size() << " paths";
    EXPECT_EQ(monitor.is_online(), paths.back() == PathStatus::satisfied);
  }
}

TEST(AppStateNetworkMonitorTest, AnUpdateQueuedWhenTheMonitorGoesIsDropped) {
  FakeReachability source;
  bool called = false;
  auto monitor = std::make_unique<NetworkMonitor>(source, [&](bool, bool) { called = true; });
  source.deliver(PathStatus::unsatisfied);
  // Destroyed between delivery and event loop, with the update still queued.
  monitor.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  EXPECT_TRUE(source.stopped());
}

class AppStateNetworkTest : public StateHome {
 protected:
  // The state's monitor stops the source as it goes: first the state.
  ~AppStateNetworkTest() override { state_.reset(); }

  // Destroyed before the base's state_, hence the reset in the destructor above.
  FakeReachability source_;
};

TEST_F(AppStateNetworkTest, IsOnlineFollowsTheMonitorStartedAtStartUp) {
  state_ = std::make_unique<state::AppState>([&] {
    auto options = test_options();
    options.reachability = &source_;
    return options;
  }());
  start_up();
  ASSERT_TRUE(state_->network_monitor());
  QSignalSpy online(state_.get(), &state::AppState::isOnlineChanged);
  source_.deliver(PathStatus::unsatisfied);
  // Waiting for each change in turn keeps the two apart, which gives the count of 2.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state_->is_online(); }, 30000));
  source_.deliver(PathStatus::satisfied);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state_->is_online(); }, 30000));
  EXPECT_EQ(online.count(), 2);
  state_.reset();
  EXPECT_TRUE(source_.stopped());
}

}  // namespace
}  // namespace mw::test
