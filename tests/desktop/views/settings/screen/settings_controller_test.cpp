// The settings screen's state over fakes: the loader of the e-mail and the
// devices, activation, sign-out, the Cloud Sync switch and the sync
// actions, the preferences in the settings store, the links and the bug
// report sheet.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/kit/bug_report_sheet.hpp"
#include "tests/desktop/views/settings/screen/settings_screen_fixture.hpp"

namespace mw::views::settings {
namespace settings_screen_tests {

using namespace std::chrono_literals;
using models::MarblewickErrorKind;
using test::device;
using test::error;
using test::finish;

// Drives SettingsController over fakes whose answers can be held back, released or made to fail,
// so a test can look at the screen between a request and its answer. A test sets up the fakes,
// makes a controller with screen(), or from parts() when one part must differ, and calls an
// action. Where the action returns its pending work, finish() completes it; the slots without a
// result are checked through the state they leave. The fakes list their calls in order, which
// shows both what was asked and what was not. Preferences are checked in the settings store
// itself.
constexpr const char* no_connection = "Unable to connect. Please check your internet connection and try again.";
// The alert's sentence for notInitialized. The bug report sheet shows a different text for the
// same error, as the last test checks.
constexpr const char* still_loading = "The app is still loading. Please wait a moment and try again.";

class SettingsScreenTest : public test::SettingsScreenFixture {};

// ---- loading ----------------------------------------------------------------

TEST_F(SettingsScreenTest, AFirstLoadsDeviceFailureAlertsOnceWithTheKitsSentenceALaterOneIsSilent) {
  const struct {
    const char* name;
    models::MarblewickError failure;
    const char* shown;
  } cases[] = {
      {"network", error(MarblewickErrorKind::network, "The network connection was lost."), no_connection},
      {"no cloud client", error(MarblewickErrorKind::notInitialized), still_loading},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = screen();
    ASSERT_FALSE(settings->has_loaded());
    // The failure is queued before the load that is to meet it, and one load uses it up; the
    // second load below needs its own.
    services_.fail_next("fetch_devices", c.failure);
    finish(settings->load_data());
    EXPECT_TRUE(settings->show_load_error_alert());
    EXPECT_EQ(settings->load_error_message(), QString::fromUtf8(c.shown));
    // A failed first load still counts as loaded, and that is what keeps the next failure silent.
    EXPECT_TRUE(settings->has_loaded());
    EXPECT_EQ(settings->device_count(), 0);

    // The alert dismissed; the application comes back and the fetch fails again.
    settings->set_show_load_error_alert(false);
    services_.fail_next("fetch_devices", c.failure);
    // The spy starts after the dismissal, so the signal of the dismissal itself is not counted.
    QSignalSpy raised(settings.get(), &SettingsController::loadErrorChanged);
    settings->applicationStateChanged(Qt::ApplicationActive);
    // Nothing is left waiting, so the fetch has been answered and the silence is not just a
    // failure still to come.
    EXPECT_EQ(services_.waiting("fetch_devices"), 0U);
    EXPECT_FALSE(settings->show_load_error_alert());
    EXPECT_EQ(raised.count(), 0);
  }
}

TEST_F(SettingsScreenTest, KnownDataCountsAsLoadedSoAFailingFetchAlertsNothingAndTheDevicesStay) {
  const struct {
    const char* name;
    SettingsScreenInputs inputs;
  } cases[] = {
      {"an e-mail", {.initial_user_email = "ada@example.com"}},
      {"a device", {.initial_devices = {device("d1", "Laptop")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = screen(c.inputs);
    // Loaded before any request: an e-mail or a device handed in at the start is enough. The
    // failure below is therefore not a first load's and raises no alert.
    EXPECT_TRUE(settings->has_loaded());
    services_.fail_next("fetch_devices", error(MarblewickErrorKind::network, "offline"));
    finish(settings->load_data());
    EXPECT_FALSE(settings->show_load_error_alert());
    // In the e-mail case both sides are empty; in the device case the laptop must survive the
    // failed fetch.
    EXPECT_EQ(settings->devices(), c.inputs.initial_devices);
  }
}

TEST_F(SettingsScreenTest, AUserWithoutAnAddressClearsTheEmailNoUserKeepsIt) {
  const struct {
    const char* name;
    std::optional<SettingsUser> user;
    std::optional<std::string> shown;
  } cases[] = {
      {"a user with an address", SettingsUser{.email = "grace@example.com"}, "grace@example.com"},
      {"a user without one", SettingsUser{.email = std::nullopt}, std::nullopt},
      {"a user with an empty one", SettingsUser{.email = ""}, std::nullopt},
      {"no user", std::nullopt, "ada@example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services_.user = c.user;
    services_.listed_devices = {device("d1", "Laptop")};
    // Each case starts from the same known address, so a cleared e-mail, a replaced one and a kept
    // one can be told apart.
    auto settings = screen({.initial_user_email = "ada@example.com"});
    finish(settings->load_data());
    EXPECT_EQ(settings->user_email(), c.shown);
    EXPECT_EQ(settings->has_user_email(), c.shown.has_value());
    EXPECT_EQ(settings->devices(), services_.listed_devices);
  }
}

TEST_F(SettingsScreenTest, TheUserIsAppliedBeforeTheDevicesAnswer) {
  services_.user = SettingsUser{.email = "grace@example.com"};
  services_.listed_devices = {device("d1", "Laptop")};
  services_.hold("fetch_devices");
  auto settings = screen();
  // The load runs up to its first held answer without being waited for, so the checks that follow
  // see it half done.
  auto loading = settings->load_data();
  // Both were asked at once.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"current_user", "fetch_devices"}));
  EXPECT_EQ(settings->user_email(), "grace@example.com");
  EXPECT_EQ(settings->device_count(), 0);
  // An e-mail that arrives during a load does not complete it: the screen counts as loaded once
  // the devices have answered too.
  EXPECT_FALSE(settings->has_loaded());
  services_.release("fetch_devices");
  finish(std::move(loading));
  EXPECT_EQ(settings->device_count(), 1);
  EXPECT_TRUE(settings->has_loaded());
}

TEST_F(SettingsScreenTest, OnlyBecomingActiveStartsALoad) {
  const struct {
    Qt::ApplicationState state;
    bool loads;
  } cases[] = {
      {Qt::ApplicationActive, true},
      {Qt::ApplicationInactive, false},
      {Qt::ApplicationHidden, false},
      {Qt::ApplicationSuspended, false},
  };
  auto settings = screen();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    services_.calls.clear();
    settings->applicationStateChanged(c.state);
    // Two calls make one load: current_user and fetch_devices.
    EXPECT_EQ(services_.calls.size(), c.loads ? 2U : 0U);
  }
  // Made, the screen asks nothing of its own.
  services_.calls.clear();
  auto fresh = screen();
  EXPECT_TRUE(services_.calls.empty());
}

TEST_F(SettingsScreenTest, OfOverlappingLoadsTheNewestWinsWhicheverAnswersLast) {
  for (const bool newest_answers_first : {true, false}) {
    SCOPED_TRACE(newest_answers_first ? "newest answers first" : "oldest answers first");
    services_.calls.clear();
    // With both requests held, the two loads overlap, and the test decides which one is answered
    // first.
    services_.hold("current_user");
    services_.hold("fetch_devices");
    auto settings = screen();

    services_.user = SettingsUser{.email = "old@example.com"};
    services_.listed_devices = {device("old", "Old Laptop")};
    auto oldest = settings->load_data();
    services_.user = SettingsUser{.email = "new@example.com"};
    services_.listed_devices = {device("new", "New Laptop")};
    auto newest = settings->load_data();

    // The index picks among the held requests, oldest first: 1 is the newest load and 0 the
    // oldest. With 1, the old answer comes last and must be dropped; with 0, it comes first and
    // must not be what remains.
    const std::size_t first = newest_answers_first ? 1 : 0;
    services_.release_one("current_user", first);
    services_.release_one("fetch_devices", first);
    // Lets the remaining load answer, whichever it is.
    services_.release("current_user");
    services_.release("fetch_devices");
    finish(std::move(oldest));
    finish(std::move(newest));

    EXPECT_EQ(settings->user_email(), "new@example.com");
    EXPECT_EQ(settings->devices(), services_.listed_devices);
    EXPECT_TRUE(settings->has_loaded());
  }
}

TEST_F(SettingsScreenTest, OverlappingFirstLoadsThatBothFailAlertOnce) {
  services_.hold("fetch_devices");
  // Two failures are queued, one for each of the two loads.
  services_.fail_next("fetch_devices", error(MarblewickErrorKind::network, "offline"));
  services_.fail_next("fetch_devices", error(MarblewickErrorKind::network, "offline"));
  auto settings = screen();
  auto first = settings->load_data();
  auto second = settings->load_data();
  QSignalSpy raised(settings.get(), &SettingsController::loadErrorChanged);
  services_.release("fetch_devices");
  finish(std::move(first));
  finish(std::move(second));
  EXPECT_TRUE(settings->show_load_error_alert());
  // Both loads began before anything had loaded, so the rule has to hold when the answers arrive:
  // the first failure raises the alert, and the second finds it already raised.
  EXPECT_EQ(raised.count(), 1);
}

// ---- sign-out ---------------------------------------------------------------

TEST_F(SettingsScreenTest, ASignOutThatWorksForgetsTheAccountThenTellsTheOwner) {
  const SettingsScreenInputs inputs{.initial_devices = {device("d1", "Laptop"), device("d2", "Phone", "ios")},
                                    .initial_user_email = "ada@example.com",
                                    .initial_teams = {models::Team{.id = "t1", .name = "Crew"}},
                                    .initial_invitations = {models::TeamInvitation{.id = "i1"}}};
  auto settings = screen(inputs);
  // Teams and invitations handed in at the start count as loaded; the sign-out has to take that
  // back as well.
  ASSERT_TRUE(settings->teams_start_loaded());
  settings->set_show_bug_report(true);
  // A load the account still started answers after it left.
  services_.user = SettingsUser{.email = "ada@example.com"};
  services_.listed_devices = inputs.initial_devices;
  services_.hold("current_user");
  services_.hold("fetch_devices");
  // Started before the sign-out and left unanswered until after it.
  auto loading = settings->load_data();

  int email_when_told = -1;
  // Notes how often the owner had been told at the moment the e-mail changed: 0 means not yet, 1
  // would mean the owner heard first, and -1 that the signal did not come at all.
  QObject::connect(settings.get(), &SettingsController::userEmailChanged, [&] { email_when_told = signed_out_; });
  settings->requestSignOut();
  ASSERT_TRUE(settings->show_sign_out_alert());
  finish(settings->sign_out());
  EXPECT_FALSE(settings->show_sign_out_alert());
  EXPECT_EQ(signed_out_, 1);
  // Cleared before the owner heard of it.
  EXPECT_EQ(email_when_told, 0);
  EXPECT_FALSE(settings->user_email());
  EXPECT_TRUE(settings->devices().empty());
  EXPECT_TRUE(settings->teams().empty());
  EXPECT_TRUE(settings->invitations().empty());
  EXPECT_FALSE(settings->teams_start_loaded());
  EXPECT_FALSE(settings->show_bug_report());
  EXPECT_EQ(settings->bug_report_sheet(), nullptr);

  // The late answers carry the old address and both devices. The load belongs to an account that
  // has left, so they must not bring it back or raise an alert.
  services_.release("current_user");
  services_.release("fetch_devices");
  finish(std::move(loading));
  EXPECT_FALSE(settings->user_email());
  EXPECT_TRUE(settings->devices().empty());
  EXPECT_FALSE(settings->show_load_error_alert());
}

TEST_F(SettingsScreenTest, AFailedSignOutAlertsAndKeepsTheAccountWithoutTellingTheOwner) {
  const SettingsScreenInputs inputs{.initial_devices = {device("d1", "Laptop")},
                                    .initial_user_email = "ada@example.com",
                                    .initial_teams = {models::Team{.id = "t1", .name = "Crew"}}};
  auto settings = screen(inputs);
  // The fake refuses the sign-out, and the account must stay complete: clearing the fields before
  // the answer would leave a signed-in user with an empty screen.
  services_.fail_next("sign_out", error(MarblewickErrorKind::notInitialized));
  finish(settings->sign_out());
  EXPECT_EQ(signed_out_, 0);
  EXPECT_TRUE(settings->show_load_error_alert());
  EXPECT_EQ(settings->load_error_message(), QString::fromUtf8(still_loading));
  EXPECT_EQ(settings->user_email(), "ada@example.com");
  EXPECT_EQ(settings->devices(), inputs.initial_devices);
  EXPECT_EQ(settings->teams().size(), 1U);
}

TEST_F(SettingsScreenTest, TheErrorAlertWithoutAMessageSaysSoAndSyncCompleteWithoutAResultIsEmpty) {
  auto settings = screen();
  // The text for an alert that has no error behind it, so that the view does not show an empty
  // box.
  EXPECT_EQ(settings->load_error_message(), QStringLiteral("An unknown error occurred."));
  EXPECT_EQ(settings->sync_all_result_message(), QString());
}

// ---- Marblewick Cloud --------------------------------------------------------

TEST_F(SettingsScreenTest, SwitchChangesAreSavedOneAfterAnotherInOrderAndTheLastOneStays) {
  sync_.sync_enabled = true;
  // Holding the first save makes the two later changes queue up behind it.
  sync_.hold("set_sync_enabled");
  auto settings = screen();
  settings->setSyncEnabled(false);
  settings->setSyncEnabled(true);
  settings->setSyncEnabled(false);
  // One save at a time; the switch shows the newest change asked.
  EXPECT_EQ(sync_.calls, (std::vector<std::string>{"set_sync_enabled(false)"}));
  // The switch runs ahead of the store: it follows the last change asked, though the first save
  // has not been answered.
  EXPECT_FALSE(settings->is_sync_enabled());
  EXPECT_EQ(settings->sync_switch_hint(), QStringLiteral("Disabled. Notes are stored locally only."));

  // One release is enough for all three saves. The changes are not merged: off, on, off gives
  // three calls, although the first and the last ask for the same value.
  sync_.release("set_sync_enabled");
  EXPECT_EQ(sync_.calls,
            (std::vector<std::string>{"set_sync_enabled(false)", "set_sync_enabled(true)", "set_sync_enabled(false)"}));
  EXPECT_FALSE(sync_.sync_enabled);
  EXPECT_FALSE(settings->is_sync_enabled());
  EXPECT_FALSE(settings->show_load_error_alert());
}

TEST_F(SettingsScreenTest, ARefusedSaveAlertsAndTheSwitchShowsTheStoredValue) {
  sync_.sync_enabled = true;
  auto settings = screen();
  sync_.hold("set_sync_enabled");
  sync_.fail_next("set_sync_enabled",
                  error(MarblewickErrorKind::network, "The Internet connection appears to be offline."));
  // Made before the change, so it sees the switch go off and then come back on.
  QSignalSpy switched(settings.get(), &SettingsController::syncEnabledChanged);
  settings->setSyncEnabled(false);
  EXPECT_FALSE(settings->is_sync_enabled());
  sync_.release("set_sync_enabled");
  EXPECT_TRUE(settings->show_load_error_alert());
  EXPECT_EQ(settings->load_error_message(), QString::fromUtf8(no_connection));
  // Read back: still on, as stored.
  EXPECT_TRUE(sync_.sync_enabled);
  EXPECT_TRUE(settings->is_sync_enabled());
  EXPECT_EQ(settings->sync_switch_hint(), QStringLiteral("Enabled. Your notes sync across all devices."));
  // At least two signals, one for the change and one for the way back. More are allowed, as a
  // repeated signal does the view no harm.
  EXPECT_GE(switched.count(), 2);

  // A later change is saved as usual.
  settings->set_show_load_error_alert(false);
  // A refused save must not block the saves after it.
  settings->setSyncEnabled(false);
  EXPECT_FALSE(sync_.sync_enabled);
  EXPECT_FALSE(settings->is_sync_enabled());
  EXPECT_FALSE(settings->show_load_error_alert());
}

TEST_F(SettingsScreenTest, SyncAllEndsWithTheSummaryInSyncComplete) {
  // Chosen to reach each part of the summary: plurals for 5 notes and 2 folders, the singular for
  // 1 conflict, and five errors, of which the first three are listed and the other 5 - 3 = 2 are
  // counted.
  sync_.full_sync_result = models::SyncAllResult{
      .synced = 5, .conflicts_created = 1, .directories_synced = 2, .errors = {"a", "b", "c", "d", "e"}};
  sync_.hold("run_full_sync");
  auto settings = screen();
  auto syncing = settings->sync_all_notes();
  EXPECT_TRUE(settings->is_syncing_all());
  EXPECT_FALSE(settings->can_sync_all());
  // "Sync Now" stays available meanwhile.
  EXPECT_TRUE(settings->can_sync_now());
  // A second run asked for while the first is held finishes at once and reaches the provider no
  // more than the first did: one run_full_sync stays in the list.
  finish(settings->sync_all_notes());
  EXPECT_EQ(sync_.calls, (std::vector<std::string>{"run_full_sync"}));

  sync_.release("run_full_sync");
  finish(std::move(syncing));
  EXPECT_FALSE(settings->is_syncing_all());
  EXPECT_TRUE(settings->show_sync_all_result());
  EXPECT_EQ(settings->sync_all_result_message(),
            QStringLiteral("Synced 5 notes and 2 folders. Created 1 conflict. Errors: a; b; c. (2 more errors)."));
  EXPECT_FALSE(settings->show_load_error_alert());
}

TEST_F(SettingsScreenTest, AFailedSyncAllAlertsWithTheKitsSentenceAndLeavesNoSummary) {
  auto settings = screen();
  sync_.fail_next("run_full_sync", error(MarblewickErrorKind::network, "timed out"));
  finish(settings->sync_all_notes());
  EXPECT_FALSE(settings->is_syncing_all());
  EXPECT_TRUE(settings->show_load_error_alert());
  EXPECT_EQ(settings->load_error_message(), QString::fromUtf8(no_connection));
  EXPECT_FALSE(settings->show_sync_all_result());
  // No result is kept, so Sync Complete has nothing old to show after a failure.
  EXPECT_FALSE(settings->sync_all_result());
}

TEST_F(SettingsScreenTest, SyncNowAndSyncAllWaitForTheNetworkAndForARunningSync) {
  const struct {
    const char* name;
    bool online;
    int active;
    bool runs;
  } cases[] = {
      {"online and idle", true, 0, true},
      {"offline", false, 0, false},
      {"a sync running", true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sync_.online = c.online;
    sync_.active_syncs = c.active;
    sync_.calls.clear();
    auto settings = screen();
    EXPECT_EQ(settings->can_sync_now(), c.runs);
    EXPECT_EQ(settings->can_sync_all(), c.runs);
    // The slots are called whatever the two flags say: the actions themselves must refuse, not
    // just the buttons. When allowed, each makes one call, hence 2.
    settings->syncNow();
    settings->syncAllNotes();
    EXPECT_EQ(sync_.calls.size(), c.runs ? 2U : 0U);
  }
}

TEST_F(SettingsScreenTest, TheStatusRowReadsTheProviderAsTheRulesSay) {
  auto settings = screen();
  // The provider is changed under one and the same screen, and the row is asked for again after
  // each change: it is worked out at the call and not remembered.
  sync_.active_syncs = 1;
  sync_.phase = "Pulling notes...";
  sync_.step = 2;
  sync_.total_steps = 6;
  QVariantMap status = settings->sync_status();
  EXPECT_EQ(status.value("icon").toString(), "arrow.triangle.2.circlepath");
  EXPECT_EQ(status.value("iconColor").toString(), "primary");
  EXPECT_EQ(status.value("detail").toString(), "Step 2/6: Pulling notes...");
  EXPECT_EQ(status.value("detailColor").toString(), "textSecondary");
  EXPECT_EQ(status.value("trailing").toString(), "progress");
  EXPECT_EQ(status.value("accessibilityLabel").toString(), "Status: Syncing");

  sync_.active_syncs = 0;
  sync_.online = false;
  // Offline with 4 retries waiting: the icon and the label speak of the connection, and the number
  // goes to the badge.
  sync_.pending_retries = 4;
  status = settings->sync_status();
  EXPECT_EQ(status.value("icon").toString(), "wifi.slash");
  EXPECT_EQ(status.value("iconColor").toString(), "textTertiary");
  EXPECT_EQ(status.value("detail").toString(), "Changes will sync when online");
  EXPECT_EQ(status.value("detailColor").toString(), "warning");
  EXPECT_EQ(status.value("trailing").toString(), "badge");
  EXPECT_EQ(status.value("badge").toString(), "4");
  EXPECT_EQ(status.value("accessibilityLabel").toString(), "Status: Offline");

  sync_.online = true;
  sync_.pending_retries = 0;
  // Two failed notes give the 2 in the text. Online again and with no retries left, the row has no
  // badge.
  sync_.failed_notes = {{"n1", "refused"}, {"n2", "refused"}};
  status = settings->sync_status();
  EXPECT_EQ(status.value("icon").toString(), "xmark.circle");
  EXPECT_EQ(status.value("detail").toString(), "2 changes failed");
  EXPECT_EQ(status.value("trailing").toString(), "none");
  EXPECT_EQ(status.value("accessibilityLabel").toString(), "Status: 2 changes failed");
}

// ---- preferences ------------------------------------------------------------

TEST_F(SettingsScreenTest, WithNoStoredKeysThePreferencesTakeTheirDefaults) {
  auto settings = screen();
  EXPECT_EQ(settings->theme_name(), QStringLiteral("Dark"));
  EXPECT_FALSE(settings->show_file_name());
  EXPECT_TRUE(settings->autosave_enabled());
  EXPECT_EQ(settings->autosave_duration(), 90);
  // The offered durations begin with 30, 60 and 90 seconds, so the default of 90 is at index 2.
  EXPECT_EQ(settings->autosave_duration_index(), 2);
  EXPECT_EQ(settings->autosave_duration_options().at(2).toMap().value("label").toString(), "90 seconds");
  EXPECT_TRUE(settings->default_editor_view());
  // Reading writes nothing.
  EXPECT_TRUE(store_.allKeys().isEmpty());
}

TEST_F(SettingsScreenTest, EachDisplayChangeIsStoredThenAnnouncedOnce) {
  std::vector<QString> stored_when_told;
  auto telling = parts();
  // Reads the store from inside the callback. Were the change announced before it was stored, the
  // old value would be noted here.
  telling.announce_display_change = [&] { stored_when_told.push_back(stored("showFileName").toString()); };
  SettingsController settings(std::move(telling), {});
  settings.set_show_file_name(true);
  // The same value again is no change and is not announced, so three calls leave two entries.
  settings.set_show_file_name(true);
  settings.set_show_file_name(false);
  EXPECT_EQ(stored_when_told, (std::vector<QString>{"true", "false"}));
  EXPECT_FALSE(settings.show_file_name());
  // The text form the main window's preferences write reads back too.
  store_.setValue("showFileName", QStringLiteral("true"));
  EXPECT_TRUE(settings.show_file_name());
}

TEST_F(SettingsScreenTest, TurningAutoSaveOffKeepsTheDurationForWhenItIsOnAgain) {
  auto settings = screen();
  settings->set_autosave_duration(30);
  settings->set_autosave_enabled(false);
  EXPECT_FALSE(settings->autosave_enabled());
  // Switches are stored as the text "true" or "false", so the text is compared.
  EXPECT_EQ(stored("autosaveEnabled").toString(), "false");
  EXPECT_EQ(stored("autosaveDuration").toInt(), 30);
  settings->set_autosave_enabled(true);
  EXPECT_EQ(settings->autosave_duration(), 30);
  EXPECT_EQ(settings->autosave_duration_index(), 0);

  // Stored under this key with the same sense, not turned round: false is written as "false".
  settings->set_default_editor_view(false);
  EXPECT_EQ(stored("defaultRawSourceMode").toString(), "false");
  // A second screen over the same store reads the choice back, so it does not live in the first
  // controller alone.
  EXPECT_FALSE(screen()->default_editor_view());
}

TEST_F(SettingsScreenTest, AStoredDurationNotOfferedSelectsNothingAndOnlyOfferedOnesAreTaken) {
  // Written straight to the store, as the setter would not take it.
  store_.setValue("autosaveDuration", 45);
  auto settings = screen();
  EXPECT_EQ(settings->autosave_duration(), 45);
  // The stored 45 stays in force, but no entry of the list matches it, and -1 selects none.
  EXPECT_EQ(settings->autosave_duration_index(), -1);
  // Not an offered duration either: it is ignored, and not rounded to 60 or 90.
  settings->set_autosave_duration(75);
  EXPECT_EQ(stored("autosaveDuration").toInt(), 45);
  settings->set_autosave_duration(60);
  EXPECT_EQ(stored("autosaveDuration").toInt(), 60);
  EXPECT_EQ(settings->autosave_duration_index(), 1);
}

TEST_F(SettingsScreenTest, TheThemeRowFollowsTheThemeManager) {
  auto settings = screen();
  QSignalSpy changed(settings.get(), &SettingsController::themeChanged);
  themes_.set_theme(kit::ThemeId::midnight);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(settings->theme_name(), QStringLiteral("Midnight"));
  // Read through a second QSettings object, which shows that the choice went to the theme file and
  // not just to the manager.
  EXPECT_EQ(QSettings(theme_file(), QSettings::IniFormat).value("marblewick.theme").toString(), "midnight");
}

TEST_F(SettingsScreenTest, WithoutAStoreTheChoicesLastForThisRun) {
  auto unstored = parts();
  // The store is optional: without one the controller has to keep the values itself.
  unstored.store = nullptr;
  SettingsController settings(std::move(unstored), {});
  settings.set_show_file_name(true);
  settings.set_autosave_duration(120);
  EXPECT_TRUE(settings.show_file_name());
  EXPECT_EQ(settings.autosave_duration(), 120);
  // The file name switch is announced; the auto-save duration is no display change and is not.
  EXPECT_EQ(announced_, 1);
  EXPECT_TRUE(store_.allKeys().isEmpty());
}

// ---- the App rows -----------------------------------------------------------

TEST_F(SettingsScreenTest, TheLinksOpenTheirPagesBelowTheProductSite) {
  auto settings = screen();
  for (const QVariant& link : settings->links()) EXPECT_TRUE(link.toMap().value("enabled").toBool());
  // Six keys but five pages: a key that is not known opens nothing. The website is the site itself
  // without a path, and the GitHub page does not depend on the site.
  for (const char* key : {"docs", "terms", "privacy", "website", "github", "unknown"}) settings->openLink(key);
  EXPECT_EQ(opener_.opened,
            (std::vector<std::string>{"https://marblewick.example/docs", "https://marblewick.example/infopages/terms",
                                      "https://marblewick.example/infopages/privacy", "https://marblewick.example",
                                      "https://github.com/marblewick"}));
}

TEST_F(SettingsScreenTest, ASiteThatIsNoHttpsAddressDisablesItsLinksAndOpensNothing) {
  // No address at all, the wrong scheme, a scheme without a host, a bare path and plain words.
  for (const char* site : {"", "http://marblewick.example", "file:///", "/docs", "not a url"}) {
    SCOPED_TRACE(site);
    opener_.opened.clear();
    // Set before screen() is called, since the new controller gets the site from there.
    product_site_ = site;
    auto settings = screen();
    for (const QVariant& entry : settings->links()) {
      const QVariantMap link = entry.toMap();
      // The GitHub link has a fixed address, so it stays enabled whatever the product site is.
      EXPECT_EQ(link.value("enabled").toBool(), link.value("key").toString() == "github")
          << link.value("key").toString().toStdString();
    }
    // openLink() has to refuse by itself: a disabled row does not stop a call that comes another
    // way.
    for (const char* key : {"docs", "terms", "privacy", "website"}) settings->openLink(key);
    EXPECT_TRUE(opener_.opened.empty());
  }
}

TEST_F(SettingsScreenTest, TheVersionIsTheBuildsOr100) {
  auto given = parts();
  given.version = "2.3.4";
  EXPECT_EQ(SettingsController(std::move(given), {}).app_version(), QStringLiteral("2.3.4"));
  auto missing = parts();
  // Without a version the controller falls back to 1.0.0, and the version line uses the same
  // fallback.
  missing.version = std::nullopt;
  SettingsController without(std::move(missing), {});
  EXPECT_EQ(without.app_version(), QStringLiteral("1.0.0"));
  EXPECT_EQ(without.version_line(), QStringLiteral("Version 1.0.0"));
  EXPECT_EQ(screen()->app_version().toStdString(), std::string(MW_VERSION));
}

TEST_F(SettingsScreenTest, TheBugReportOpensWithTheEmailAndSendsTheFourValuesAsGiven) {
  auto settings = screen({.initial_user_email = "ada@example.com"});
  settings->set_show_bug_report(true);
  // The model lasts as long as the sheet is open. Closing it below makes bug_report_sheet() null,
  // so this pointer is not used after that.
  kit::BugReportSheetModel* sheet = settings->bug_report_model();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->email(), "ada@example.com");
  EXPECT_EQ(sheet->title(), "Report a Bug");
  EXPECT_EQ(sheet->subtitle(), "Help us improve by describing the issue you encountered.");
  EXPECT_EQ(sheet->send_label(), "Send Report");
  EXPECT_EQ(sheet->success_title(), "Bug Report Sent");
  // The spaces around the subject are cut off before sending: "  Crash  " goes out as "Crash".
  sheet->set_subject("  Crash  ");
  sheet->set_description("It stopped.");
  finish(sheet->send_report());
  ASSERT_EQ(services_.sent_reports.size(), 1U);
  EXPECT_EQ(services_.sent_reports.front(),
            (test::SentBugReport{"ada@example.com", "Crash", "It stopped.", services_.device_lines}));
  EXPECT_TRUE(sheet->show_success());
  // A sent report does not close the sheet, because the success message is shown in it.
  EXPECT_TRUE(settings->show_bug_report());

  // "Done" closes it; a new one starts empty.
  settings->set_show_bug_report(false);
  EXPECT_EQ(settings->bug_report_sheet(), nullptr);
  settings->set_show_bug_report(true);
  EXPECT_TRUE(settings->bug_report_model()->subject().isEmpty());
}

TEST_F(SettingsScreenTest, WithoutACloudClientTheSheetShowsNotInitializedAndStaysOpen) {
  auto settings = screen();
  settings->set_show_bug_report(true);
  kit::BugReportSheetModel* sheet = settings->bug_report_model();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->email().isEmpty());
  sheet->set_email("ada@example.com");
  sheet->set_subject("Crash");
  sheet->set_description("It stopped.");
  services_.fail_next("send_bug_report", error(MarblewickErrorKind::notInitialized));
  finish(sheet->send_report());
  // The sheet shows the error's own description, not the alert's sentence about the app still
  // loading.
  EXPECT_EQ(sheet->error_message(), QStringLiteral("marblewick has not been initialized"));
  EXPECT_FALSE(sheet->show_success());
  EXPECT_EQ(sheet->subject(), "Crash");
  EXPECT_TRUE(settings->show_bug_report());
  // Still the same model, so what the user typed is there for another try.
  EXPECT_EQ(settings->bug_report_model(), sheet);
}

}  // namespace settings_screen_tests
}  // namespace mw::views::settings
