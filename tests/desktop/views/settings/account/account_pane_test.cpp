// The Account pane over the application state and the real core in a
// temporary home (signed out of the cloud, this machine registered at
// start-up), with a test's cloud account for the session and the sign-out.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/account/account_pane_controller.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/settings/fake_cloud_account.hpp"

namespace mw::views::settings {
namespace account_pane_tests {

using namespace std::chrono_literals;

// Runs an AccountPaneController against two sources the tests control: the e-mail and devices
// cached in the state, and the live session of a FakeCloudAccount. Some tests keep the task from
// appeared() to look at the pane before the core has answered, then run it to its end with
// test::wait. Calls made as the view makes them, such as signOut() or loadAccountInfo(), hand back
// nothing to wait for, so settles() turns the event loop until a condition holds or 15 seconds
// pass. Sign-outs are judged by two counters: the calls that reached the fake, and signed_out_ for
// the owner's callback.
bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 15000); }

models::Device device(std::string id, std::string name, std::string platform) {
  return models::Device{.id = std::move(id), .name = std::move(name), .platform = std::move(platform)};
}

// The test's cloud account, whose sign-out answers only after a while: a
// second press can come while the first one runs.
class SlowSignOut final : public CloudAccount {
 public:
  // Kept by reference: the fake must outlive this wrapper and its pending sign-out.
  explicit SlowSignOut(test::FakeCloudAccount& inner) : inner_(inner) {}
  [[nodiscard]] std::optional<CloudSessionSummary> session() const override { return inner_.session(); }
  QCoro::Task<bool> connect_core() override { return inner_.connect_core(); }
  state::ProviderTask<void> sign_out() override {
    QTimer later;
    later.setSingleShot(true);
    later.start(50ms);
    // Hands control back to the caller until the timer fires, so the pane stays in its signing-out
    // state while the test goes on. The timer lives in the coroutine's frame and needs a running
    // event loop.
    co_await later;
    // Forwarded only after the delay, and once for each call that got this far, so the fake's
    // counter shows whether a second press came through.
    auto done = co_await inner_.sign_out();
    co_return done;
  }

 private:
  test::FakeCloudAccount& inner_;
};

class AccountPaneTest : public test::StartedStateHome {
 protected:
  // Without an argument the pane uses the fixture's cloud_. The sign-out callback captures the
  // fixture, so the controller must not outlive it; the tests keep it in a local, which goes
  // first.
  std::unique_ptr<AccountPaneController> pane(CloudAccount* cloud = nullptr) {
    return std::make_unique<AccountPaneController>(AccountPaneParts{
        .state = *state_, .cloud = cloud != nullptr ? *cloud : cloud_, .on_sign_out = [this] { ++signed_out_; }});
  }

  // Appeared, and its load run to its end.
  std::unique_ptr<AccountPaneController> appeared() {
    auto account = pane();
    test::wait(account->appeared());
    return account;
  }

  // A missing id becomes an empty string; a test that compares against it must first make sure
  // there is one.
  [[nodiscard]] std::string this_device_id() const { return state_->settings_cache().device_id().value_or(""); }

  test::FakeCloudAccount cloud_;
  int signed_out_ = 0;
};

// The match ignores case and nothing else: " ios" and "mac os" are not trimmed or joined, "ipados"
// is not taken for "ios", and an unknown or empty platform falls back to the desktop symbol.
TEST(AccountPaneSymbols, ThePlatformChoosesTheSymbolWhateverItsCase) {
  const struct {
    const char* platform;
    const char* symbol;
  } cases[] = {
      {"ios", "iphone"},
      {"iOS", "iphone"},
      {"IOS", "iphone"},
      {"macos", "laptopcomputer"},
      {"macOS", "laptopcomputer"},
      {"MACOS", "laptopcomputer"},
      {"linux", "desktopcomputer"},
      {"windows", "desktopcomputer"},
      {"", "desktopcomputer"},
      {"ipados", "desktopcomputer"},
      {" ios", "desktopcomputer"},
      {"mac os", "desktopcomputer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    EXPECT_EQ(AccountPaneController::device_symbol(c.platform), QString::fromUtf8(c.symbol));
  }
}

TEST_F(AccountPaneTest, OpensOnTheCacheThenShowsThisMachineFromTheCore) {
  ASSERT_FALSE(this_device_id().empty());
  state_->set_cached_user_email("cached@example.com");
  // Differs from this machine in name and symbol. The list has one row both before and after the
  // load, so the row's content, not the count, shows that it was replaced.
  state_->cached_devices()->assign({device("old-1", "Old Phone", "iOS")});

  auto account = pane();
  // Started but not awaited: no event loop turn comes before the checks below, so they see what
  // appeared() shows by itself.
  auto appearing = account->appeared();
  // The cached values first, before the core has answered.
  EXPECT_EQ(account->email_text(), "cached@example.com");
  ASSERT_EQ(account->device_count(), 1);
  EXPECT_EQ(account->devices().front().name, "Old Phone");
  EXPECT_EQ(account->device_rows().front().toMap().value("symbol").toString(), "iphone");

  test::wait(std::move(appearing));
  // Signed out with no session: the e-mail shown stays the cached one.
  EXPECT_EQ(account->email_text(), "cached@example.com");
  // The devices the core lists: this machine, registered at start-up.
  ASSERT_EQ(account->device_count(), 1);
  const QVariantMap row = account->device_rows().front().toMap();
  EXPECT_EQ(row.value("id").toString().toStdString(), this_device_id());
  EXPECT_EQ(row.value("symbol").toString(), "desktopcomputer");
  EXPECT_TRUE(row.value("isCurrent").toBool());
}

TEST_F(AccountPaneTest, WithoutAUserInTheCoreTheLiveSessionNamesTheAccount) {
  const struct {
    const char* name;
    std::optional<std::string> cached;
    std::optional<views::settings::CloudSessionSummary> session;
    QString shown;
  } cases[] = {
      {"session", "cached@example.com", CloudSessionSummary{.user_id = "u1", .email = "live@example.com"},
       "live@example.com"},
      {"session without address", "cached@example.com", CloudSessionSummary{.user_id = "u1", .email = ""},
       "Not signed in"},
      {"no session, nothing cached", std::nullopt, std::nullopt, "Not signed in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state_->set_cached_user_email(c.cached);
    cloud_.live_session = c.session;
    // A new controller for each case, so no address shown in an earlier one carries over.
    auto account = appeared();
    EXPECT_EQ(account->email_text(), c.shown);
    EXPECT_EQ(account->has_user_email(), c.shown != "Not signed in");
  }
}

TEST_F(AccountPaneTest, OnlyTheDeviceWithThisMachinesExactIdIsMarked) {
  const std::string id = this_device_id();
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An id without lowercase letters would equal its upper-case copy, and the look-alike would then
  // prove nothing.
  ASSERT_NE(upper, id);
  state_->cached_devices()->assign(
      {device(upper, "Look-alike", "linux"), device(id, "This One", "linux"), device("other", "Phone", "ios")});
  auto account = pane();
  // The rows are read straight after this call, with no event loop turn between, so the core's own
  // list cannot yet have replaced these three devices.
  account->appear();
  std::vector<bool> marked;
  for (const QVariant& row : account->device_rows()) marked.push_back(row.toMap().value("isCurrent").toBool());
  EXPECT_EQ(marked, (std::vector<bool>{false, true, false}));

  // The pane asks for the id at each comparison: once it is forgotten, even the row marked a
  // moment ago no longer matches.
  state_->settings_cache().forget_device_id();
  for (const models::Device& listed : account->devices()) EXPECT_FALSE(account->is_this_device(listed));
}

// A state whose notebook never opened: the core can list no devices.
class AccountPaneUnopenedTest : public test::StateHome {};

TEST_F(AccountPaneUnopenedTest, AFailingDeviceQueryShowsNoDevices) {
  // The premise of the test: the device query has to fail here, or the empty list below would mean
  // something else.
  ASSERT_FALSE(test::wait(state_->fetch_devices()));
  test::FakeCloudAccount cloud;
  cloud.live_session = CloudSessionSummary{.user_id = "u1", .email = "ada@example.com"};
  AccountPaneController account(AccountPaneParts{.state = *state_, .cloud = cloud, .on_sign_out = {}});
  // Filled after the controller is built and still shown, so the cache is read on appearing and
  // not on construction.
  state_->cached_devices()->assign({device("d1", "Phone", "ios")});
  auto appearing = account.appeared();
  EXPECT_EQ(account.device_count(), 1);
  test::wait(std::move(appearing));
  // A failed query empties the list, from 1 to 0, instead of leaving the cached phone on show.
  EXPECT_EQ(account.device_count(), 0);
  // The core knows no user either: the session names the account.
  EXPECT_EQ(account.email_text(), "ada@example.com");
}

TEST_F(AccountPaneTest, ComingBackReloadsWithoutTheCache) {
  auto account = appeared();
  ASSERT_EQ(account->device_count(), 1);
  // Changed meanwhile: the cache is not read again, the session is.
  state_->set_cached_user_email("stale@example.com");
  state_->cached_devices()->assign({});
  cloud_.live_session = CloudSessionSummary{.user_id = "u1", .email = "back@example.com"};
  account->loadAccountInfo();
  ASSERT_TRUE(settles([&] { return account->email_text() == "back@example.com"; }));
  EXPECT_EQ(account->device_count(), 1);
}

TEST_F(AccountPaneTest, ASignOutThatWorksTellsTheOwnerOnce) {
  cloud_.live_session = CloudSessionSummary{.user_id = "u1", .email = "ada@example.com"};
  // Declared before the pane, so it is destroyed after it.
  SlowSignOut slow(cloud_);
  auto account = pane(&slow);
  account->appear();
  ASSERT_TRUE(settles([&] { return account->email_text() == "ada@example.com"; }));

  account->requestSignOut();
  EXPECT_TRUE(account->show_sign_out_alert());
  // Returns while the 50 ms timer is still pending; the flag is already set and the alert already
  // closed.
  account->signOut();
  EXPECT_TRUE(account->is_signing_out());
  EXPECT_FALSE(account->show_sign_out_alert());
  // A second press while the first runs.
  account->signOut();
  ASSERT_TRUE(settles([&] { return !account->is_signing_out(); }));
  // Two presses, one call and one callback: the press made while is_signing_out() held was
  // dropped, not queued.
  EXPECT_EQ(cloud_.sign_out_calls, 1);
  EXPECT_EQ(signed_out_, 1);
  EXPECT_FALSE(account->has_sign_out_error());
}

TEST_F(AccountPaneTest, AFailedSignOutKeepsTheAccountAndSaysWhy) {
  cloud_.live_session = CloudSessionSummary{.user_id = "u1", .email = "ada@example.com"};
  const models::MarblewickError failure{models::MarblewickErrorKind::network, "connection reset by peer"};
  cloud_.sign_out_failure = failure;
  auto account = appeared();
  account->requestSignOut();
  // The awaitable form of the sign-out, so the outcome can be checked without polling.
  test::wait(account->perform_sign_out());

  EXPECT_EQ(signed_out_, 0);
  EXPECT_EQ(account->email_text(), "ada@example.com");
  EXPECT_FALSE(account->is_signing_out());
  EXPECT_EQ(account->sign_out_error(),
            QStringLiteral("Sign-out failed: ") + QString::fromUtf8(kit::UserFriendlyError::message(failure)));
  // The reason is the plain sentence, not the error's own text.
  EXPECT_FALSE(account->sign_out_error().contains("reset by peer"));

  // Tried again once it works: the reason goes and the owner is told.
  cloud_.sign_out_failure.reset();
  test::wait(account->perform_sign_out());
  EXPECT_FALSE(account->has_sign_out_error());
  EXPECT_EQ(signed_out_, 1);
}

TEST_F(AccountPaneTest, CancellingTheConfirmationSignsNothingOut) {
  auto account = appeared();
  account->requestSignOut();
  account->set_show_sign_out_alert(false);
  // Gives a sign-out started by mistake the event loop time to reach the fake, which has no timer
  // in front of it here.
  QTest::qWait(50);
  EXPECT_EQ(cloud_.sign_out_calls, 0);
  EXPECT_EQ(signed_out_, 0);
  EXPECT_FALSE(account->is_signing_out());
}

}  // namespace account_pane_tests
}  // namespace mw::views::settings
