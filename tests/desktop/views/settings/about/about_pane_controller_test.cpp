// The About pane over the application state and the real core in a
// temporary home: the update check's four answers from the loopback update
// server (chosen by MARBLEWICK_UPDATE_SERVER, or the hosted backend's
// address when one is configured), a failed check, the contact sheets with
// the newest 20 entries of the core's error log, and the product links,
// of which only https ones reach the opener.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <coroutine>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/daemon/error_log.hpp"
#include "desktop/views/kit/bug_report_sheet.hpp"
#include "desktop/views/settings/about/about_pane_controller.hpp"
#include "tests/desktop/bridge_support/update_source.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/update_server.hpp"

namespace mw::views::settings {
namespace about_pane_tests {

namespace fs = std::filesystem;

bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 15000); }

// The state's error log, its answers held while the test holds them: a
// read of a few lines may be done before the pane awaits it, and then
// answers at once.
class HeldErrorLog final : public state::ErrorLogDataProvider {
 public:
  explicit HeldErrorLog(state::ErrorLogDataProvider& inner) : inner_(inner) {}

  void hold() { open_ = false; }
  // The held answers heard, and the later ones at once.
  void answer() {
    open_ = true;
    for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) waiter.resume();
  }

  state::ProviderTask<std::vector<models::ErrorLogEntry>> recent_errors(long long count) override {
    auto read = co_await inner_.recent_errors(count);
    // Named: a braced temporary awaited in place is destroyed twice by GCC.
    Wait wait{this};
    co_await wait;
    co_return read;
  }
  state::ProviderTask<void> clear_errors() override { return inner_.clear_errors(); }

 private:
  struct Wait {
    HeldErrorLog* log;
    bool await_ready() const noexcept { return log->open_; }
    void await_suspend(std::coroutine_handle<> waiter) { log->waiters_.push_back(waiter); }
    void await_resume() const noexcept {}
  };

  state::ErrorLogDataProvider& inner_;
  bool open_ = true;
  std::vector<std::coroutine_handle<>> waiters_;
};

class AboutPaneTest : public test::StartedStateHome {
 protected:
  void SetUp() override {
    StartedStateHome::SetUp();
    // The core trusts the test server's certificate and signing key; the
    // address it names itself is never asked.
    test::set_update_source(state_->core(), {.server_url = "https://updates.invalid",
                                             .public_key = server_.public_key_hex(),
                                             .transport = server_.transport(),
                                             .package_lists = home() / "no-package-lists"});
    error_log_.emplace(state_->error_log());
  }
  void TearDown() override {
    // A read still held, or still at the core, ends here: the state's own
    // end resumes what waits for the core only after this fixture's log
    // is gone, and the read would resume into it.
    if (error_log_) error_log_->answer();
    settle_waiting_calls();
    StartedStateHome::TearDown();
  }

  AboutPaneParts parts(std::string site = "https://marblewick.app") {
    return AboutPaneParts{
        .state = *state_, .error_log = *error_log_, .url_opener = opener_, .product_site = std::move(site)};
  }
  std::unique_ptr<AboutPaneController> pane(std::string site = "https://marblewick.app") {
    return std::make_unique<AboutPaneController>(parts(std::move(site)));
  }

  // The check, run as the button runs it, to its end.
  static void check(AboutPaneController& about) {
    about.checkForUpdates();
    ASSERT_TRUE(about.is_checking_for_updates());
    ASSERT_TRUE(settles([&] { return !about.is_checking_for_updates(); }));
  }

  void write_error_log(int entries) {
    const auto path = daemon::error_log_path(paths());
    ASSERT_TRUE(path);
    fs::create_directories(path->parent_path());
    std::ofstream out(*path);
    for (int i = 0; i < entries; ++i) {
      out << R"({"timestamp":"2026-01-01T00:00:)" << (i < 10 ? "0" : "") << i
          << R"(Z","error_type":"SyncError","message":"failure number )" << i << R"(","context":null})" << '\n';
    }
  }

  std::optional<HeldErrorLog> error_log_;
  test::UpdateServer server_;
  test::ScopedEnv update_server_env_{"MARBLEWICK_UPDATE_SERVER", server_.url()};
  test::FakeUrlOpener opener_;
};

TEST_F(AboutPaneTest, TheCheckShowsEachAnswerOfTheUpdateServer) {
  const struct {
    const char* what;
    std::optional<test::UpdateServer::Release> release;
    std::string shown;
  } cases[] = {
      {"nothing newer", std::nullopt, "You're up to date!"},
      {"a newer release", test::UpdateServer::Release{.version = "0.2.0"}, "Version 0.2.0 is available."},
      {"a critical release", test::UpdateServer::Release{.version = "0.2.1", .critical = true},
       "Critical update 0.2.1 is available. Please update immediately."},
      {"this version recalled", test::UpdateServer::Release{.version = "0.2.2", .yanked = true},
       "Your version has been recalled. Please update to 0.2.2."},
  };
  auto about = pane();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.release) {
      (void)server_.publish(*c.release);
    } else {
      server_.publish_nothing();
    }
    check(*about);
    EXPECT_EQ(about->update_status_message().toStdString(), c.shown);
    EXPECT_TRUE(about->has_update_status());
    EXPECT_FALSE(about->show_error_alert());
  }
  const auto asked = server_.requests_to(test::UpdateServer::latest_path);
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(nlohmann::json::parse(asked.back().body).at("p_channel"), "stable");
}

TEST_F(AboutPaneTest, TheHostedBackendsAddressIsAskedWhenOneIsConfigured) {
  const test::ScopedEnv elsewhere("MARBLEWICK_UPDATE_SERVER", "https://not-asked.example.test");
  (void)server_.publish({.version = "0.2.0"});
  AboutPaneParts configured = parts();
  configured.project_url = [this] { return std::optional<std::string>(server_.url()); };
  AboutPaneController about(std::move(configured));
  check(about);
  EXPECT_EQ(about.update_status_message().toStdString(), "Version 0.2.0 is available.");
}

TEST_F(AboutPaneTest, ABuildWithNoUpdateServerSaysSoAndAsksNothing) {
  // Neither the hosted backend, nor MARBLEWICK_UPDATE_SERVER, nor the build.
  test::set_update_source(state_->core(), {.server_url = "",
                                           .public_key = server_.public_key_hex(),
                                           .transport = server_.transport(),
                                           .package_lists = home() / "no-package-lists"});
  const test::ScopedEnv none("MARBLEWICK_UPDATE_SERVER", std::nullopt);
  auto about = pane();
  check(*about);
  EXPECT_TRUE(about->show_error_alert());
  EXPECT_EQ(about->error_message().toStdString(), "This build has no update server, so it cannot check for updates.");
  EXPECT_FALSE(about->has_update_status());
  EXPECT_TRUE(server_.received().empty());
}

TEST_F(AboutPaneTest, ASecondTapWhileCheckingAsksOnce) {
  auto about = pane();
  about->checkForUpdates();
  about->checkForUpdates();
  ASSERT_TRUE(settles([&] { return !about->is_checking_for_updates(); }));
  EXPECT_EQ(server_.requests_to(test::UpdateServer::latest_path).size(), 1u);
}

TEST_F(AboutPaneTest, AFailedCheckClearsTheStatusAndAlertsUntilTheNextSuccess) {
  auto about = pane();
  (void)server_.publish({.version = "0.2.0"});
  check(*about);
  ASSERT_TRUE(about->has_update_status());

  {
    // A plain http server is refused before anything is sent.
    const std::string plain = "http://" + server_.url().substr(std::string("https://").size());
    const test::ScopedEnv refused("MARBLEWICK_UPDATE_SERVER", plain);
    check(*about);
  }
  EXPECT_FALSE(about->has_update_status());
  EXPECT_TRUE(about->update_status_message().isEmpty());
  EXPECT_TRUE(about->show_error_alert());
  const std::string shown = about->error_message().toStdString();
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown.find("HTTPS"), std::string::npos) << "the sentence, not the core's text: " << shown;

  // OK closes the alert; the next check shows its answer again.
  about->set_show_error_alert(false);
  check(*about);
  EXPECT_EQ(about->update_status_message().toStdString(), "Version 0.2.0 is available.");
  EXPECT_FALSE(about->show_error_alert());
}

TEST_F(AboutPaneTest, TheContactSheetCarriesTheNewestTwentyErrorLogEntries) {
  write_error_log(25);
  auto about = pane();
  error_log_->hold();
  about->reportBug();
  EXPECT_EQ(about->active_contact_sheet(), QStringLiteral("bugReport"));
  ASSERT_NE(about->sheet_model(), nullptr);
  // The first opening starts with none; what is typed meanwhile stays.
  EXPECT_FALSE(about->sheet_model()->has_recent_errors());
  about->sheet_model()->set_subject(QStringLiteral("Sync stops"));
  error_log_->answer();
  ASSERT_TRUE(settles([&] { return about->sheet_model() != nullptr && about->sheet_model()->has_recent_errors(); }));

  const kit::BugReportSheetModel& sheet = *about->sheet_model();
  EXPECT_EQ(sheet.recent_error_count(), 20);
  EXPECT_EQ(sheet.title(), QStringLiteral("Report a Bug"));
  EXPECT_EQ(sheet.subtitle(), QStringLiteral("Help us improve by describing the issue you encountered."));
  EXPECT_EQ(sheet.send_label(), QStringLiteral("Send Report"));
  EXPECT_EQ(sheet.success_title(), QStringLiteral("Bug Report Sent"));
  EXPECT_TRUE(sheet.email_editable()) << "no address is filled in";
  EXPECT_EQ(sheet.subject(), QStringLiteral("Sync stops"));
  ASSERT_EQ(about->recent_errors().size(), 20u);
  EXPECT_EQ(about->recent_errors().front().message, "failure number 5");
  EXPECT_EQ(about->recent_errors().back().message, "failure number 24");
  EXPECT_TRUE(sheet.preview().contains(QStringLiteral("failure number 24")));

  // Cancel closes it; the support sheet opens over the list already read.
  about->sheet_model()->dismiss();
  EXPECT_TRUE(about->active_contact_sheet().isEmpty());
  EXPECT_EQ(about->contact_sheet(), nullptr);
  about->getSupport();
  ASSERT_NE(about->sheet_model(), nullptr);
  EXPECT_EQ(about->sheet_model()->title(), QStringLiteral("Get Support"));
  EXPECT_EQ(about->sheet_model()->subtitle(),
            QStringLiteral("Describe your question or issue and we'll get back to you."));
  EXPECT_EQ(about->sheet_model()->send_label(), QStringLiteral("Send Request"));
  EXPECT_EQ(about->sheet_model()->success_title(), QStringLiteral("Support Request Sent"));
  EXPECT_EQ(about->sheet_model()->recent_error_count(), 20);
}

TEST_F(AboutPaneTest, AnEmptyErrorLogAttachesNothing) {
  auto about = pane();
  error_log_->hold();
  about->getSupport();
  const QObject* first = about->contact_sheet();
  ASSERT_NE(first, nullptr);
  // The load answers with nothing; the sheet still has nothing to attach.
  error_log_->answer();
  ASSERT_TRUE(settles([&] { return about->contact_sheet() != first; }));
  ASSERT_NE(about->sheet_model(), nullptr);
  EXPECT_FALSE(about->sheet_model()->has_recent_errors());
  EXPECT_TRUE(about->recent_errors().empty());
}

// With nowhere to send to, the sheet says so as it opens, before anything
// is typed, and a filled form still cannot be sent; the device lines it
// says go along are there all the same.
TEST_F(AboutPaneTest, WithoutAFeedbackServiceTheSheetSaysAtOnceThatNothingCanBeSent) {
  auto about = pane();
  about->reportBug();
  kit::BugReportSheetModel* sheet = about->sheet_model();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->unavailable_reason(), QString::fromUtf8(AboutPaneController::no_feedback_service));
  // In the user's words: no variable names.
  EXPECT_TRUE(sheet->unavailable_reason().contains(QStringLiteral("Marblewick Cloud")));
  EXPECT_FALSE(sheet->unavailable_reason().contains(QStringLiteral("SUPABASE")));
  EXPECT_TRUE(sheet->preview().startsWith(QStringLiteral("Platform: Linux\nOS: "))) << sheet->preview().toStdString();
  sheet->set_email(QStringLiteral("ada@example.com"));
  sheet->set_subject(QStringLiteral("Crash"));
  sheet->set_description(QStringLiteral("It crashed."));
  EXPECT_TRUE(sheet->is_valid());
  EXPECT_FALSE(sheet->can_send());
  test::wait(sheet->send_report());
  EXPECT_FALSE(sheet->show_success());
  EXPECT_EQ(about->active_contact_sheet(), QStringLiteral("bugReport"));
}

TEST_F(AboutPaneTest, OnlyHttpsLinksOpen) {
  const struct {
    const char* site;
    std::vector<std::string> opened;  // website, documentation, privacy, terms
  } cases[] = {
      {"https://marblewick.app",
       {"https://marblewick.app", "https://marblewick.app/docs", "https://marblewick.app/infopages/privacy",
        "https://marblewick.app/infopages/terms"}},
      {"https://docs.example.test/",
       {"https://docs.example.test", "https://docs.example.test/docs", "https://docs.example.test/infopages/privacy",
        "https://docs.example.test/infopages/terms"}},
      {"http://marblewick.app", {}},
      {"https://marble wick.app", {}},
      {"https://[::1", {}},
      {"not a link", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    opener_.opened.clear();
    auto about = pane(c.site);
    ASSERT_EQ(about->link_list().size(), 4u);
    for (const char* key : {"website", "documentation", "privacy", "terms"}) about->openLink(QLatin1String(key));
    EXPECT_EQ(opener_.opened, c.opened);
    for (const QVariant& link : about->links()) {
      EXPECT_EQ(link.toMap().value(QStringLiteral("enabled")).toBool(), !c.opened.empty());
    }
  }
}

TEST_F(AboutPaneTest, MissingVersionTextsShowUnknown) {
  EXPECT_EQ(pane()->version(), QStringLiteral(MW_VERSION));
  AboutPaneParts missing = parts();
  missing.version = std::string();
  missing.build = std::nullopt;
  AboutPaneController about(std::move(missing));
  EXPECT_EQ(about.version(), QStringLiteral("Unknown"));
  EXPECT_EQ(about.build(), QStringLiteral("Unknown"));
  AboutPaneParts given = parts();
  given.build = "42";
  EXPECT_EQ(AboutPaneController(std::move(given)).build(), QStringLiteral("42"));
}

}  // namespace about_pane_tests
}  // namespace mw::views::settings
