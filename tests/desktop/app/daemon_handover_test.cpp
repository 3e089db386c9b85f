// Giving the notebook back to the daemon at quit, over a service manager in
// memory and the home's own pid file: the outcome kept for the settings, the
// waits on a hand-moved clock, and the hand-over only once the application
// has let go of the notebook.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/service.hpp"
#include "core/error/error.hpp"
#include "core/ffi/ffi_error.hpp"
#include "desktop/app/daemon_handover.hpp"
#include "desktop/app/database_lock.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/local_preferences.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Moves the clock by each wait, and before the wait numbered `at` (from 1)
// runs `action`: something that happens while the hand-over waits.
class StepSleeper final : public platform::Sleeper {
 public:
  // Keeps a reference, so the clock must outlive the sleeper.
  explicit StepSleeper(test::ManualClock& clock) : clock_(clock) {}
  // Returns at once, without spending real time. The action runs before the clock moves: with
  // on_wait(3) and waits of 250 ms it runs at 500 ms, and the caller next looks at 750 ms, with
  // the action's effect in place.
  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token) override {
    waits_.push_back(delay);
    // The delay is recorded first, so the size is this wait's own number, counted from 1.
    if (action_ && waits_.size() == at_) action_();
    clock_.advance(delay);
    return true;
  }
  // The callback runs on the caller's thread, before this returns.
  bool start_wait(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void(bool)> woken) override {
    woken(sleep_for(delay, std::move(stop)));
    return true;
  }
  // Holds one action; a second call replaces the first.
  void on_wait(std::size_t at, std::function<void()> action) {
    at_ = at;
    action_ = std::move(action);
  }
  [[nodiscard]] const std::vector<std::chrono::nanoseconds>& waits() const { return waits_; }

 private:
  test::ManualClock& clock_;
  std::vector<std::chrono::nanoseconds> waits_;
  // Zero matches no wait, as the size is at least 1 when compared.
  std::size_t at_ = 0;
  std::function<void()> action_;
};

// The hand-over reads the same manual clock that its sleeper advances, so a five-second deadline
// passes without delay. Two things are faked separately: the service manager records that a start
// was asked for, and a held pid file stands for a daemon that runs.
class DaemonHandover : public test::StateHome {
 protected:
  // The service installed for an executable in the home.
  void install_service() {
    const fs::path binary = home() / "bin/marblewick-daemon";
    fs::create_directories(binary.parent_path());
    std::ofstream(binary) << "#!/bin/sh\n";
    fs::permissions(binary, fs::perms::owner_all);
    auto installed = bridge::daemon_service_install();
    ASSERT_TRUE(installed) << installed.error().description();
  }
  // A running daemon's hold on its pid file.
  [[nodiscard]] daemon::PidFile run_daemon() const {
    // The returned object is the hold itself, so a test must keep it for as long as the daemon
    // should seem to run.
    const auto file = daemon::pid_file_path(paths());
    fs::create_directories(file->parent_path());
    auto held = daemon::PidFile::acquire(*file);
    EXPECT_TRUE(held) << held.error().display();
    return std::move(*held);
  }
  // Opens the preferences anew for each read, to see what was stored.
  [[nodiscard]] std::optional<std::string> last_error() const {
    return state::LocalPreferences(paths()).daemon_lifecycle_last_error();
  }
  void set_last_error(const std::string& text) const {
    state::LocalPreferences(paths()).set_daemon_lifecycle_last_error(text);
  }
  // The clock and sleeper are pointers into the fixture, so a hand-over given these parts must end
  // before the test does.
  [[nodiscard]] DaemonHandoverParts parts() {
    return {.paths = paths(), .clock = &handover_clock_, .sleeper = &sleeper_, .log = spdlog::default_logger_raw()};
  }
  [[nodiscard]] std::chrono::nanoseconds waited() const {
    std::chrono::nanoseconds total{0};
    for (const auto wait : sleeper_.waits()) total += wait;
    return total;
  }
  // True once a start was accepted, even if no daemon ever takes the pid file.
  [[nodiscard]] bool daemon_started() const { return daemon_manager_.started().has_value(); }

  test::LogCapture log_;
  test::ManualClock handover_clock_;
  // Declared after the clock it refers to, as members are initialised in order.
  StepSleeper sleeper_{handover_clock_};
};

TEST_F(DaemonHandover, WithoutAServiceThereIsNothingToHandOverTo) {
  // Stored beforehand, so the check below proves the old failure is cleared and not merely absent.
  set_last_error("Background sync daemon did not reach running state after termination.");
  EXPECT_EQ(verify_daemon_transition("termination", parts()), HandoverOutcome::NoService);
  EXPECT_FALSE(last_error());
  EXPECT_FALSE(daemon_started());
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(DaemonHandover, AFailedStartIsKeptWithItsReason) {
  install_service();
  daemon_manager_.fail_next("start", "unit refused");
  EXPECT_EQ(verify_daemon_transition("termination", parts()), HandoverOutcome::StartFailed);
  // Built with the same conversion the bridge offers for errors, so the test does not fix its
  // wording; the search for "unit refused" then makes sure the reason itself is in it.
  const std::string text = "Failed to start background sync daemon on termination: " +
                           bridge::to_model(ffi::FfiError::from(Error::daemon("unit refused"))).description();
  EXPECT_EQ(last_error(), text);
  EXPECT_NE(text.find("unit refused"), std::string::npos) << text;
  EXPECT_TRUE(log_.has("error " + text));
  // A failed start is reported at once, with no probing for a daemon.
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(DaemonHandover, ADaemonThatNeverRunsIsReportedAfterFiveSeconds) {
  install_service();
  set_last_error("an older failure");
  EXPECT_EQ(verify_daemon_transition("termination", parts()), HandoverOutcome::NotRunning);
  // The start itself succeeded; what is missing is a held pid file.
  EXPECT_TRUE(daemon_started());
  EXPECT_EQ(last_error(), "Background sync daemon did not reach running state after termination.");
  EXPECT_TRUE(log_.has("error Background sync daemon did not reach running state after termination."));
  // Every quarter second until the deadline, then the last probe.
  EXPECT_EQ(sleeper_.waits(), std::vector<std::chrono::nanoseconds>(20, 250ms));
  // 20 waits of 250 ms.
  EXPECT_EQ(waited(), 5s);
}

TEST_F(DaemonHandover, ADaemonRunningWithinTheTimeClearsTheLastFailure) {
  install_service();
  set_last_error("Background sync daemon did not reach running state after termination.");
  // Declared outside the action, so the hold lasts until the test ends and not just until the
  // action returns.
  std::optional<daemon::PidFile> daemon;
  sleeper_.on_wait(3, [&] { daemon = run_daemon(); });
  EXPECT_EQ(verify_daemon_transition("termination", parts()), HandoverOutcome::DaemonRunning);
  EXPECT_FALSE(last_error());
  EXPECT_TRUE(log_.has("info Daemon running after termination transition"));
  EXPECT_EQ(sleeper_.waits().size(), 3U);
}

TEST_F(DaemonHandover, ADaemonRunningAtTheLastProbeCounts) {
  install_service();
  std::optional<daemon::PidFile> daemon;
  // The 20th wait starts at 4.75 s and ends at the 5 s deadline, so only the probe made after the
  // deadline can see this daemon.
  sleeper_.on_wait(20, [&] { daemon = run_daemon(); });
  EXPECT_EQ(verify_daemon_transition("termination", parts()), HandoverOutcome::DaemonRunning);
  EXPECT_FALSE(last_error());
  EXPECT_EQ(waited(), 5s);
}

TEST_F(DaemonHandover, RunsOnAWorkerThread) {
  install_service();
  const auto daemon = run_daemon();
  // Waiting for the result also keeps the fixture alive while the worker uses its clock and
  // sleeper.
  EXPECT_EQ(test::wait(verify_daemon_transition_on_worker("termination", parts())), HandoverOutcome::DaemonRunning);
  EXPECT_TRUE(log_.has("info Daemon running after termination transition"));
}

TEST_F(DaemonHandover, AtQuitTheNotebookStillOpenHereStartsNoDaemon) {
  start_up();
  install_service();
  // Confirms the precondition: the lock names this very process, the case in which the hand-over
  // has to wait.
  ASSERT_EQ(DatabaseLock(paths()).holder_pid(), ::getpid());
  EXPECT_EQ(hand_over_at_quit(parts()), HandoverOutcome::NotebookStillOpen);
  EXPECT_FALSE(daemon_started());
  EXPECT_EQ(last_error(), "Background sync daemon not started on termination: the notebook was still open.");
  // The whole time goes on waiting for the notebook, and no start is attempted after it.
  EXPECT_EQ(waited(), 5s);
}

TEST_F(DaemonHandover, AtQuitTheDaemonIsStartedOnceTheNotebookIsLetGo) {
  start_up();
  install_service();
  const DatabaseLock lock(paths());
  std::optional<daemon::PidFile> daemon;
  // The state goes while the hand-over waits; the core's last hold on the
  // notebook may end a moment after.
  sleeper_.on_wait(2, [&] {
    // Still held after the first wait, so nothing may have been started yet.
    EXPECT_FALSE(daemon_started());
    state_.reset();
    // Waits in real time, since the manual clock does not move while the action runs.
    EXPECT_TRUE(test::eventually([&] { return !lock.is_held_by_another_process(); }));
    // Taken inside the action, so the first probe after the start finds the daemon and no third
    // wait is needed.
    daemon = run_daemon();
  });
  EXPECT_EQ(hand_over_at_quit(parts()), HandoverOutcome::DaemonRunning);
  EXPECT_TRUE(daemon_started());
  EXPECT_FALSE(last_error());
  EXPECT_EQ(sleeper_.waits().size(), 2U);
}

TEST_F(DaemonHandover, AtQuitANotebookHeldByAnotherProgramIsThatProgramsAffair) {
  install_service();
  // The holder is given this folder, so it has to exist before that process starts.
  fs::create_directories(config_dir());
  test::HolderProcess holder({MW_LOCK_HOLDER, config_dir().string()});
  const auto daemon = run_daemon();
  EXPECT_EQ(hand_over_at_quit(parts()), HandoverOutcome::DaemonRunning);
  EXPECT_TRUE(daemon_started());
  // Only a hold by this process is waited for; one by another process delays nothing.
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(DaemonHandover, AtQuitWithoutAServiceOnlyTheLastFailureGoes) {
  set_last_error("an older failure");
  // No service means no wait and no start, but the stored failure is still cleared.
  EXPECT_EQ(hand_over_at_quit(parts()), HandoverOutcome::NoService);
  EXPECT_FALSE(last_error());
  EXPECT_FALSE(daemon_started());
}

}  // namespace
}  // namespace mw::shell
