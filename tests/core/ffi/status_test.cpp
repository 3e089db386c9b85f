// The status queries and the periodic mirror schedule, through the C
// entries; the schedule on a clock the test moves by hand.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;

// Swaps the fixture's core for one that reads time from clock_, so that five minutes pass in one
// advance() call.
class StatusBoundary : public BoundaryTest {
 protected:
  StatusBoundary() {
    // The base class has already set core_, so that handle is freed before it is overwritten.
    // clock_ is ready here although it is declared further down, because member initializers run
    // before the constructor's body.
    MwCallStatus status{};
    mw_core_free(core_, &status);
    core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_, clock_));
  }

  // Asking changes the schedule: a true answer starts the next interval. Call it once for each
  // answer a test expects.
  [[nodiscard]] bool due() {
    MwCallStatus status{};
    return mw_core_check_periodic_mirror_sync(core(), &status) != 0;
  }
  void switch_auto_sync(bool on) {
    MwCallStatus status{};
    mw_core_set_mirror_auto_sync_enabled(core(), on ? 1 : 0, &status);
  }

  // Shared with the core, so an advance() here is seen by the next query.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

// In seconds from the start: due at 0, not at 299, due at 300, and not at 599, which is 299 after
// the last true answer.
TEST_F(StatusBoundary, MirrorPassIsDueFirstThenEveryFiveMinutes) {
  EXPECT_TRUE(due());
  EXPECT_FALSE(due());
  clock_->advance(299s);
  EXPECT_FALSE(due());
  clock_->advance(1s);
  EXPECT_TRUE(due());
  clock_->advance(299s);
  EXPECT_FALSE(due()) << "the next interval counts from the last true answer";
}

// The clock never moves here, so the second true answer comes from the switch and not from an
// elapsed interval.
TEST_F(StatusBoundary, SwitchingAutoSyncOffAndOnAgainIsDueAtOnce) {
  EXPECT_TRUE(due());
  switch_auto_sync(false);
  MwCallStatus status{};
  EXPECT_EQ(mw_core_is_mirror_auto_sync_enabled(core(), &status), 0);
  EXPECT_FALSE(due());
  switch_auto_sync(true);
  EXPECT_NE(mw_core_is_mirror_auto_sync_enabled(core(), &status), 0);
  EXPECT_TRUE(due());
}

// Ten seconds into the interval, switching on again must not act like off and on, or the pass
// would be due early.
TEST_F(StatusBoundary, SwitchingOnWhileOnKeepsTheSchedule) {
  EXPECT_TRUE(due());
  clock_->advance(10s);
  switch_auto_sync(true);
  EXPECT_FALSE(due());
}

TEST_F(StatusBoundary, RealtimeIsNeverOfferedByTheLocalNotebook) {
  MwCallStatus status{};
  EXPECT_EQ(mw_core_supports_realtime(core(), &status), 0) << "no notebook";
  adopt_notebook(dir_ / "data");
  EXPECT_EQ(mw_core_supports_realtime(core(), &status), 0) << "local notebook";
}

TEST_F(StatusBoundary, NotConnectedWithoutAClient) {
  MwCallStatus status{};
  EXPECT_EQ(mw_core_is_supabase_connected(core(), &status), 0);
}

TEST_F(StatusBoundary, CurrentVersionIsTheBuilds) {
  const Finished version = sync_call(mw_core_get_current_version, core());
  ASSERT_EQ(version.code, 0);
  EXPECT_EQ(version.value<std::string>(), MW_VERSION);
}

TEST_F(StatusBoundary, DeviceVersionNeedsANotebookAndTheLocalOneRefuses) {
  // Makes a fresh call each time, so the same arguments meet first the notebook guard and then the
  // local notebook's refusal.
  const auto call = [&] {
    return finish_void(mw_core_update_device_version(core(), text("dev"), text("0.2.0"), text("nightly")));
  };
  expect_failure(call(), ffi::FfiErrorKind::NotInitialized, "");
  adopt_notebook(dir_ / "data");
  expect_failure(call(), ffi::FfiErrorKind::DatabaseError,
                 "unsupported operation: app updates not supported in local mode");
}

class ConnectionStatus : public CloudBoundaryTest {};

// If the query waited for the slot, it would never return: the holder leaves only after release is
// set, which happens after the query.
TEST_F(ConnectionStatus, ConnectedWithAClientAndNeverWaitingForABusySlot) {
  MwCallStatus status{};
  core_->core->connect_cloud(signed_in_client(), std::string(cloud_email));
  EXPECT_EQ(mw_core_is_supabase_connected(core(), &status), 1) << "connected";

  std::promise<void> entered;
  std::promise<void> release;
  auto call = core_->core->cloud_call(
      [&entered, released = release.get_future().share()](supabase::SupabaseClient&) {
        entered.set_value();
        released.wait();
        return ffi::CallOutcome{};
      });
  std::thread holder([&call] { (void)run_to_end(*call); });
  // Waits until the call is running, so the slot is certainly held when the query is made.
  entered.get_future().wait();
  EXPECT_EQ(mw_core_is_supabase_connected(core(), &status), 0) << "slot held by a call";
  release.set_value();
  // Joining first makes sure that run_to_end has returned before the slot is expected to be free.
  holder.join();
  EXPECT_EQ(mw_core_is_supabase_connected(core(), &status), 1) << "slot free again";
}

}  // namespace
}  // namespace mw::test
