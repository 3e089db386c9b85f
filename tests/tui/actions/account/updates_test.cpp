// The update check and install of the terminal UI, against the tests'
// loopback update server: the check offers a banner or the blocking dialog,
// and an install replaces a temporary copy of an executable with the signed
// build, or leaves it byte for byte as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/tui/support/actions.hpp"
#include "core/update/updater.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/update_server.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tests/tui/support/fitted_draw.hpp"
#include "tui/views/body/body.hpp"
#include "tui/views/dialog/dispatcher.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = CriticalUpdateBlocker::Outcome;

// The same text is expected as an alert after an install from the banner and as the message of the
// blocking dialog. It names 0.2.0, so tests that compare with it must publish that version.
constexpr std::string_view kInstalled =
    "Update 0.2.0 installed successfully. Restart the app to run the new version.";

// Each test gets its own update server, its own scratch executable and an app pointed at both, so
// an install can really replace a file without touching the test's own binary.
class Updates : public AppFixture {
 protected:
  Updates() {
    // The variable names the server to ask and takes the place of update_source.server_url. It is
    // read again for each check and install, so a test can change it later without building a new
    // app.
    env["MARBLEWICK_UPDATE_SERVER"] = server.url();
    make();
    app->backend_key = "update-anon-key";
    fs::create_directories(executable.parent_path());
    fs::copy_file(MW_TUI_PROBE, executable);
    // The mode is fixed here so that the install test can require exactly 0755 on the file that
    // takes its place, whatever mode the probe was built with.
    fs::permissions(executable, static_cast<fs::perms>(0755));
    original = test::read_file(executable);
    fs::create_directories(package_lists);
    // The .invalid domain is reserved and never resolves, so a check that ignored the variable
    // could not find a server by accident. The key is that of the test server, so the signatures
    // it makes by default verify.
    app->update_source = {.server_url = "https://updates.invalid",
                          .public_key = server.public_key_hex(),
                          .transport = server.transport(),
                          .executable = executable,
                          .package_lists = package_lists};
  }
  // The tasks end before the server they talk to.
  ~Updates() override { app.reset(); }

  void act(TuiAction action) { (void)app->handle_action(Action(std::move(action))); }

  // Background tasks add to this list from other threads, hence the lock. The function only looks:
  // the actions stay queued until process_background() takes them.
  bool queued(TuiActionKind kind) {
    std::lock_guard lock(app->background->actions_mutex);
    return std::ranges::any_of(app->background->actions, [&](const TuiAction& a) { return a.kind == kind; });
  }
  // Waits for the task's last action, then lets the main loop take
  // everything queued.
  void finish(TuiActionKind last) {
    // The awaited kind must be the one the task sends last, or later actions would miss the drain
    // below. ASSERT returns from this helper only, so after a timeout the calling test carries on
    // and its own checks fail as well.
    ASSERT_TRUE(test::eventually([&] { return queued(last); })) << name(last) << " never came";
    app->process_background();
  }
  // Use this only when a check really starts. One that is skipped never queues
  // UpdateCheckFinished, and the wait would run into its timeout.
  void check() {
    act(TuiAction(TuiActionKind::CheckForUpdates));
    finish(TuiActionKind::UpdateCheckFinished);
  }
  void install(const std::string& version) {
    // The address in the action is a dummy, yet installs succeed: the build is fetched from the
    // address in the release the server names, not from the one handed over here.
    act(testing::action_of(TuiActionKind::DownloadAndInstallUpdate, {version, "https://ignored.example/build"}));
    finish(TuiActionKind::UpdateInstallFinished);
  }

  fs::path cache() const { return home() / ".cache" / "marblewick" / "updates"; }
  // A missing cache folder means no build was stored, so it has to be ruled out first:
  // directory_iterator throws when the folder does not exist.
  bool cache_holds_a_build() const {
    std::error_code error;
    if (!fs::exists(cache(), error)) return false;
    for (const auto& entry : fs::directory_iterator(cache())) {
      if (entry.path().extension() == ".bin") return true;
    }
    return false;
  }
  // What the executable answers to --version.
  std::string version_report() const {
    // Running the file proves more than comparing bytes: the installed build must still be
    // executable. The child gets PATH as its only variable, so settings of the test run do not
    // leak into it.
    const test::SpawnedChild child = test::spawn_child({executable.string(), "--version"}, {{"PATH", "/usr/bin:/bin"}});
    std::string out;
    test::read_pipes(child, [&](bool is_err, std::string_view piece) {
      if (!is_err) out += piece;
    });
    // The wait comes after the pipes have been read to the end, since a child blocked on a full
    // pipe would never exit. It reaps the child; the test judges by the output and not by the
    // status.
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return out;
  }

  // As a member of the derived class the server is destroyed before anything in the base fixture,
  // the app included. That is why the destructor has to end the app first.
  test::UpdateServer server;
  // Both paths are built from the base fixture's temporary folder, which exists by the time these
  // initializers run. They must be set before the constructor body copies the probe there.
  fs::path executable = temp_.path() / "bin" / "marblewick";
  fs::path package_lists = temp_.path() / "dpkg-info";
  std::string original;
};

// The second action is sent before anything queued is processed, so the running flag is still up
// even if the first task has already finished. That makes the single request certain and not a
// matter of timing.
TEST_F(Updates, ACheckWhileOneRunsIsIgnoredAndTheNextOneRunsAgain) {
  server.publish({.version = "0.2.0"});
  act(TuiAction(TuiActionKind::CheckForUpdates));
  EXPECT_TRUE(app->context.update_check_running);
  act(TuiAction(TuiActionKind::CheckForUpdates));
  finish(TuiActionKind::UpdateCheckFinished);
  EXPECT_FALSE(app->context.update_check_running);
  EXPECT_EQ(server.requests_to(test::UpdateServer::latest_path).size(), 1u);

  // The flag falls when the finish action is handled, and a further check must then reach the
  // server again: 1 request before, 2 after.
  check();
  EXPECT_EQ(server.requests_to(test::UpdateServer::latest_path).size(), 2u);
}

TEST_F(Updates, TheCheckAsksForThisPlatformWithTheBackendKey) {
  server.publish({.version = "0.2.0"});
  check();
  const auto asked = server.requests_to(test::UpdateServer::latest_path);
  ASSERT_EQ(asked.size(), 1u);
  const auto body = nlohmann::json::parse(asked[0].body);
  EXPECT_EQ(body.at("p_platform"), "linux");
  EXPECT_EQ(body.at("p_channel"), "stable");
  // On an architecture with no known name the field is still sent, as JSON null. Leaving it out
  // would make at() throw.
  EXPECT_EQ(body.at("p_arch"), mw::update::build_arch() ? nlohmann::json(*mw::update::build_arch()) : nlohmann::json());
  EXPECT_EQ(asked[0].header("apikey"), "update-anon-key");
  EXPECT_EQ(asked[0].header("Authorization"), "Bearer update-anon-key");
  const auto yanked = server.requests_to(test::UpdateServer::yanked_path);
  ASSERT_EQ(yanked.size(), 1u);
  // The second query is about the version now running, not the one on offer: it asks whether the
  // installed build has been withdrawn.
  EXPECT_EQ(nlohmann::json::parse(yanked[0].body).at("p_version"), MW_VERSION);
}

// One check has three possible outlets, the banner, the blocking dialog and an alert, and each row
// expects at most one of them. The rows that find nothing or cannot reach a server expect none, so
// a failed check stays silent.
TEST_F(Updates, WhatACheckFindsIsShownAsTheBannerOrTheBlockingDialog) {
  const struct {
    std::string name;
    std::optional<test::UpdateServer::Release> release;  // none: nothing published
    std::optional<std::string> server;                    // replaces the fixture's
    // The address in the expected banner is left empty because it depends on the server's port.
    // The loop compares it with the address the server gives for that version.
    std::optional<UpdateNotification> banner;
    std::optional<std::string> blocker_message;
    std::optional<std::string> alert;
  } cases[] = {
      {"a newer release", test::UpdateServer::Release{.version = "0.2.0"}, std::nullopt,
       UpdateNotification{"0.2.0", "", false}, std::nullopt},
      {"a critical release", test::UpdateServer::Release{.version = "0.2.0", .critical = true}, std::nullopt,
       std::nullopt, "A critical security update is required."},
      {"a withdrawn running version", test::UpdateServer::Release{.version = "0.2.0", .yanked = true}, std::nullopt,
       std::nullopt, "This version has been yanked due to critical issues."},
      // Withdrawn with nothing newer: a warning, and never an install that
      // goes back.
      {"withdrawn, an older release", test::UpdateServer::Release{.version = "0.0.9", .yanked = true}, std::nullopt,
       std::nullopt, std::nullopt,
       "This version has been yanked due to critical issues. No newer release is available yet."},
      {"the running version", test::UpdateServer::Release{.version = MW_VERSION}, std::nullopt, std::nullopt,
       std::nullopt},
      {"nothing published", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a release for another platform", test::UpdateServer::Release{.version = "0.2.0", .platform = "macos"},
       std::nullopt, std::nullopt, std::nullopt},
      {"a server over http", test::UpdateServer::Release{.version = "0.2.0"}, "http://127.0.0.1:9", std::nullopt,
       std::nullopt},
      {"an unreachable server", test::UpdateServer::Release{.version = "0.2.0"}, "https://127.0.0.1:9", std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one app, so what the previous row showed has to be cleared, or a banner left
    // standing would pass for a new one.
    app->context.update_notification.reset();
    app->context.critical_update_blocker.reset();
    app->context.alert_message.reset();
    if (c.release) {
      server.publish(*c.release);
    } else {
      server.publish_nothing();
    }
    // This is set anew for every row, so a row that replaces the address does not affect the next.
    env["MARBLEWICK_UPDATE_SERVER"] = c.server.value_or(server.url());
    check();
    EXPECT_FALSE(app->context.update_check_running);
    EXPECT_EQ(app->context.alert_message, c.alert);
    EXPECT_EQ(app->context.update_notification.has_value(), c.banner.has_value());
    // The presence was checked just above without ending the test, so the optional is tested again
    // before it is read.
    if (c.banner && app->context.update_notification) {
      EXPECT_EQ(app->context.update_notification->version, c.banner->version);
      EXPECT_EQ(app->context.update_notification->download_url,
                server.url(test::UpdateServer::build_path(c.banner->version)));
      EXPECT_EQ(app->context.update_notification->critical, c.banner->critical);
    }
    EXPECT_EQ(app->context.critical_update_blocker.has_value(), c.blocker_message.has_value());
    if (c.blocker_message && app->context.critical_update_blocker) {
      EXPECT_EQ(app->context.critical_update_blocker->message, *c.blocker_message);
      EXPECT_EQ(app->context.critical_update_blocker->outcome, Outcome::None);
      // The dialog only announces the update. No install begins until the user presses a key.
      EXPECT_FALSE(app->context.update_installing);
    }
  }
  // The count covers all rows together, the critical and withdrawn releases included.
  EXPECT_EQ(server.downloads(), 0u) << "a check never downloads";
}

TEST_F(Updates, AnEmptyServerSettingSkipsTheCheckSilentlyAndRefusesTheInstall) {
  server.publish({.version = "0.2.0", .critical = true});
  env["MARBLEWICK_UPDATE_SERVER"] = "";
  // The action is sent directly, not through check(): no task starts, as the count of unjoined
  // tasks shows, and so no finish action would ever come. A critical release is published to make
  // a check that ran anyway stand out.
  act(TuiAction(TuiActionKind::CheckForUpdates));
  EXPECT_FALSE(app->context.update_check_running);
  EXPECT_EQ(app->tasks.unjoined(), 0u);

  act(testing::action_of(TuiActionKind::DownloadAndInstallUpdate, {"0.2.0", "https://ignored.example/build"}));
  EXPECT_EQ(app->context.alert_message, "No update server configured");
  EXPECT_EQ(app->tasks.unjoined(), 0u);

  // In the blocking dialog the answer is its message, and it takes keys
  // again at once.
  app->context.alert_message.reset();
  act(testing::action_of(TuiActionKind::ShowCriticalUpdateBlocker, {"0.2.0", "https://ignored.example/build"}));
  ASSERT_TRUE(app->context.critical_update_blocker);
  // consume() only translates the key into an action and starts nothing, so Enter can be read once
  // for its description and again on the next line to be carried out.
  EXPECT_EQ(describe(app->context.consume(KeyInput::key(KeyKind::Enter))), "Tui(DownloadAndInstallUpdate)");
  act(*app->context.consume(KeyInput::key(KeyKind::Enter)).tui_action());
  EXPECT_FALSE(app->context.update_installing);
  EXPECT_EQ(app->context.critical_update_blocker->message, "No update server configured");
  // Failed is also the state in which Enter tries again. Had the running flag been left up, the
  // dialog would be stuck, since no task exists that could end it.
  EXPECT_EQ(app->context.critical_update_blocker->outcome, Outcome::Failed);
  EXPECT_FALSE(app->context.alert_message);

  // Nothing at all was sent in either part of the test, not even the lookup of the latest release.
  EXPECT_TRUE(server.received().empty());
  EXPECT_TRUE(test::read_file(executable) == original);
}

TEST_F(Updates, TheSignedBuildReplacesTheExecutable) {
  server.publish({.version = "0.2.0"});
  check();
  ASSERT_TRUE(app->context.update_notification);
  install("0.2.0");
  EXPECT_EQ(app->context.alert_message, kInstalled);
  EXPECT_TRUE(app->context.update_notification) << "the banner stays";
  // The contents are compared inside EXPECT_TRUE so that a mismatch does not print two whole
  // executables, as EXPECT_EQ would.
  EXPECT_TRUE(test::read_file(executable) == test::UpdateServer::build_reporting("0.2.0"));
  EXPECT_EQ(version_report(), "marblewick 0.2.0\n");
  struct stat info {};
  ASSERT_EQ(::stat(executable.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky, so a stray special bit would fail as well.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat(cache().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u) << "the download folder is this user's alone";
  EXPECT_FALSE(cache_holds_a_build()) << "the installed build leaves the cache";
  EXPECT_EQ(server.downloads(), 1u);
  // The lookups carry the backend key, but the address of a build comes from the release data and
  // could point to another host, so the key must not go along.
  for (const auto& request : server.requests_to(test::UpdateServer::build_path("0.2.0"))) {
    EXPECT_EQ(request.header("apikey"), "") << "the download carries no key";
  }
}

TEST_F(Updates, AVersionChangedSinceTheBannerIsNotDownloaded) {
  server.publish({.version = "0.2.0"});
  check();
  // The release changes between the banner and the install. The install asks the server again and
  // finds 0.3.0 where the user agreed to 0.2.0, so it stops before downloading instead of
  // installing something else.
  server.publish({.version = "0.3.0"});
  install("0.2.0");
  EXPECT_EQ(app->context.alert_message, "Failed to find update release info");
  EXPECT_EQ(server.downloads(), 0u);
  EXPECT_TRUE(test::read_file(executable) == original);

  server.publish_nothing();
  install("0.2.0");
  EXPECT_EQ(app->context.alert_message, "Failed to find update release info");
  EXPECT_EQ(server.downloads(), 0u);
}

TEST_F(Updates, ARefusedDownloadLeavesTheExecutableByteForByte) {
  const std::string build = test::UpdateServer::build_reporting("0.2.0");
  const test::SigningKey stranger = test::SigningKey::generate();
  std::string http_link = server.url(test::UpdateServer::build_path("0.2.0"));
  // The first five characters, "https", become "http" and the rest stays, so the link still names
  // the test server and only its scheme is wrong.
  http_link.replace(0, 5, "http");
  // Each row spoils one thing in an otherwise good release. The downloads column tells when the
  // refusal comes: a checksum or signature can be judged only once the bytes are here, 1 download,
  // while an http link is refused before any request, 0.
  const struct {
    std::string name;
    test::UpdateServer::Release release;
    std::string alert;
    std::size_t downloads;
  } cases[] = {
      {"a checksum of other bytes", {.version = "0.2.0", .checksum = test::build_checksum("other bytes")},
       "Download failed: checksum mismatch: expected " + test::build_checksum("other bytes") + ", got " +
           test::build_checksum(build),
       1},
      {"a signature by another key", {.version = "0.2.0", .signature = stranger.sign_hex(build)},
       "Download failed: invalid signature: Signature verification failed", 1},
      {"no signature", {.version = "0.2.0", .signature = ""},
       "Download failed: invalid signature: Signature must be 64 bytes", 1},
      {"an http link", {.version = "0.2.0", .download_url = http_link},
       "Download failed: download failed: download_url must use HTTPS", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server counts downloads over its whole life, so each row looks at the difference. After
    // the first row the total is 1, and the second row still adds exactly 1.
    const std::size_t before = server.downloads();
    server.publish(c.release);
    install("0.2.0");
    EXPECT_EQ(app->context.alert_message, c.alert);
    EXPECT_EQ(server.downloads() - before, c.downloads);
    EXPECT_TRUE(test::read_file(executable) == original);
    EXPECT_FALSE(cache_holds_a_build()) << "nothing unproved is stored";
  }
}

TEST_F(Updates, AnExecutableThePackageManagerInstalledIsNeverReplaced) {
  // The file lists one installed path per line, and the package takes its name from the file name,
  // marblewick.list. The executable's own path in the last line is what marks it as belonging to
  // that package.
  test::write_file(package_lists / "marblewick.list", "/.\n/usr\n/usr/bin\n" + executable.string() + "\n");
  server.publish({.version = "0.2.0"});
  install("0.2.0");
  // The text shows that the ownership check belongs to the install stage: the download had already
  // succeeded when the replacement was refused.
  EXPECT_EQ(app->context.alert_message,
            "Update downloaded but installation failed: update installation failed: Failed to install update: " +
                executable.string() +
                " belongs to the package marblewick; update it with the system's package manager");
  EXPECT_TRUE(test::read_file(executable) == original);
}

TEST_F(Updates, TheBlockingDialogWaitsForTheInstallThenShowsItsOutcome) {
  server.publish({.version = "0.2.0", .critical = true, .signature = ""});
  check();
  ASSERT_TRUE(app->context.critical_update_blocker);

  // Enter starts the install; while it runs, no key but Ctrl+C acts.
  const Action enter = app->context.consume(KeyInput::key(KeyKind::Enter));
  // tui_action() is null when a key yields no such action, so this has to end the test before the
  // pointer is read.
  ASSERT_NE(enter.tui_action(), nullptr);
  act(*enter.tui_action());
  // Handling the action raises the flag at once. The task's result is only queued until finish()
  // processes it, so the key checks below hold even if the download has already failed.
  EXPECT_TRUE(app->context.update_installing);
  EXPECT_TRUE(app->context.consume(KeyInput::ch(U'q')).is_none());
  EXPECT_TRUE(app->context.consume(KeyInput::key(KeyKind::Enter)).is_none());
  finish(TuiActionKind::UpdateInstallFinished);

  // A failure: its text is the dialog's message, and Enter tries again.
  EXPECT_FALSE(app->context.update_installing);
  EXPECT_EQ(app->context.critical_update_blocker->message,
            "Download failed: invalid signature: Signature must be 64 bytes");
  EXPECT_EQ(app->context.critical_update_blocker->outcome, Outcome::Failed);
  EXPECT_FALSE(app->context.alert_message) << "the outcome is not hidden behind the dialog";
  EXPECT_TRUE(test::read_file(executable) == original);

  // The same version is published again, now properly signed. The retry succeeds because it asks
  // the server anew and does not reuse the release data from the failed attempt.
  server.publish({.version = "0.2.0", .critical = true});
  const Action retry = app->context.consume(KeyInput::key(KeyKind::Enter));
  ASSERT_NE(retry.tui_action(), nullptr);
  EXPECT_EQ(retry.tui_action()->kind, TuiActionKind::DownloadAndInstallUpdate);
  act(*retry.tui_action());
  finish(TuiActionKind::UpdateInstallFinished);
  EXPECT_EQ(app->context.critical_update_blocker->message, kInstalled);
  EXPECT_EQ(app->context.critical_update_blocker->outcome, Outcome::Installed);
  EXPECT_EQ(version_report(), "marblewick 0.2.0\n");

  // Installed: nothing to try again, q quits.
  EXPECT_TRUE(app->context.consume(KeyInput::key(KeyKind::Enter)).is_none());
  // The same key did nothing while the install was running. Now that the outcome is Installed, it
  // ends the main loop.
  EXPECT_EQ(pass(KeyInput::ch(U'q')), App::PassEnd::Quit);
}

// The flag is raised by hand and no task runs, so the state cannot end in the middle of the test.
// Both keys go through a full pass of the main loop, not just through consume().
TEST_F(Updates, CtrlCQuitsWhileAnInstallRuns) {
  act(testing::action_of(TuiActionKind::ShowCriticalUpdateBlocker, {"0.2.0", "https://ignored.example/build"}));
  app->context.update_installing = true;
  EXPECT_EQ(pass(KeyInput::ch(U'q')), App::PassEnd::Continue);
  EXPECT_EQ(pass(KeyInput::ctrl(U'c')), App::PassEnd::Quit);
}

TEST_F(Updates, TheScreensOfTheBannerAndTheDialogBeforeDuringAndAfter) {
  app->context.screen = Screen::Notebook;
  act(testing::action_of(TuiActionKind::ShowUpdateNotification, {"0.2.0", "https://ignored.example/build"}));
  {
    Buffer buffer = Buffer::empty(Rect{0, 0, size.width, size.height});
    Frame frame(buffer);
    tui::testing::draw_body(frame, frame.area(), app->context);
    // The wording is checked on its own besides the golden screen, so a changed text is told apart
    // from a changed layout or colour.
    EXPECT_NE(text_layer(frame).find(" Update available: v0.2.0 | [u] Update  [Esc] Dismiss "), std::string::npos);
    expect_golden(frame, "update_banner_0_2_0");
  }
  // Each call draws a fresh buffer from the context as it stands, so the actions between the calls
  // must keep the order required, installing, failed, installed. The times come from the fixture's
  // clock, which keeps the screens repeatable.
  const auto snapshot = [&](std::string_view name) {
    Buffer buffer = Buffer::empty(Rect{0, 0, size.width, size.height});
    Frame frame(buffer);
    views::dialog::draw_dialogs(frame, app->context, app->store.state(), clock.wall_now(), clock.monotonic_now());
    expect_golden(frame, name);
  };
  act(testing::action_of(TuiActionKind::ShowCriticalUpdateBlocker, {"0.2.0", "https://ignored.example/build"}));
  snapshot("update_blocker_required");
  app->context.update_installing = true;
  snapshot("update_blocker_installing");
  // This action carries only a text and so stands for a failure; the one after it adds true to
  // mark success. The dialog goes from failed to installed without being opened again.
  act(testing::action_of(TuiActionKind::UpdateInstallFinished,
                            {"Download failed: download failed: Download request failed: Could not connect to server"}));
  snapshot("update_blocker_failed");
  act(tui::make<TuiActionKind::UpdateInstallFinished>(std::string(kInstalled), true));
  snapshot("update_blocker_installed");
}

}  // namespace
}  // namespace mw::tui::testing
