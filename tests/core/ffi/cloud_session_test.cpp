// The cloud session and the account through the C entries, against the
// hosted-backend emulator, on a clock the test moves: connecting a session,
// what is kept of it in the token store, signing out and disconnecting, who
// is signed in, this device registered in the cloud, and the calls the
// notebook answers alone. No session bus: the store is the fallback file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/cloud_session.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/core.hpp"
#include "core/net/curl_http_client.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiCurrentUser;
using ffi::FfiErrorKind;

// In seconds. Passed as `left` it is far above the 300 s under which connect refreshes, so tests
// that use it find the given tokens stored unchanged. Moving the clock 100 s short of it leaves
// about 100 s and forces a renewal.
constexpr std::int64_t issued_lifetime = 3600;  // the emulator's access tokens

// Each test signs a user in at the emulator, hands the tokens to the core through the C entries,
// and then compares three views: what the core says (`current_user`), what the token store holds
// (`stored`) and what reached the emulator (`requests_to`, `refreshes`).
class FfiCloudSession : public CloudBoundaryTest {
 protected:
  // The object on the test's clock instead of the machine's.
  FfiCloudSession() {
    // The base class has already made a core, so that handle is released before `core_` is
    // overwritten, or it would leak. `clock_` is ready here because member initializers run before
    // the constructor's body, and `paths_` stays the same, so `store()` looks where the new core
    // writes.
    MwCallStatus status{};
    mw_core_free(core_, &status);
    core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_, clock_));
  }

  // The cast to seconds drops the fraction: with the clock at N.4 s this returns N. An expiry of
  // `unix_now() + 300` is therefore 299.6 s away.
  std::uint64_t unix_now() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(clock_->wall_now().time_since_epoch()).count());
  }

  // A fresh session of the test's user, as the application's sign-in hands
  // it over, expiring `left` seconds from the test clock's now.
  AuthTokens signed_in(std::int64_t left) {
    (void)emulator_.auth().add_user(cloud_email, cloud_password);
    // Signing in each time gives a new session for the same user. The result of adding the user is
    // ignored because a test may call this several times. The expiry is the caller's choice, not
    // the emulator's, and the sum is done in signed numbers because `left` may be negative, as
    // with -60.
    auto session = emulator_.auth().sign_in(cloud_email, cloud_password);
    EXPECT_TRUE(session);
    return AuthTokens{.access_token = SecretString(session->access_token),
                      .refresh_token = SecretString(session->refresh_token),
                      .user_id = session->user_id,
                      .email = session->email,
                      .expires_at = static_cast<std::uint64_t>(static_cast<std::int64_t>(unix_now()) + left)};
  }

  // The address is a parameter of its own so that a test can aim valid tokens at an address the
  // core must refuse.
  Finished connect(const AuthTokens& tokens, const std::string& url) {
    return finish_void(mw_core_connect_supabase(core(), text(url), text(emulator_.anon_key()),
                                                text(tokens.access_token.expose()),
                                                text(tokens.refresh_token.expose()), text(tokens.user_id),
                                                text(tokens.email), tokens.expires_at));
  }
  Finished connect(const AuthTokens& tokens) { return connect(tokens, emulator_.base_url()); }

  // Nobody signed in is a successful answer holding nullopt, so the code is expected to be 0 in
  // both cases.
  std::optional<FfiCurrentUser> current_user() {
    const Finished user = finish_buffer(mw_core_get_current_user(core()));
    EXPECT_EQ(user.code, 0) << user.error().display();
    return user.value<std::optional<FfiCurrentUser>>();
  }

  // Opened anew for each call, so a test reads what was kept under `paths_` and not what an
  // earlier store object might remember.
  DaemonTokenStorage store() {
    auto opened = DaemonTokenStorage::open(paths_);
    EXPECT_TRUE(opened) << opened.error().display();
    return std::move(*opened);
  }
  // An empty store and a failed read both come back as nullopt, but the failed read also fails the
  // test, so a plain comparison with nullopt is enough for callers.
  std::optional<AuthTokens> stored() {
    auto tokens = store().get_tokens();
    EXPECT_TRUE(tokens) << tokens.error().display();
    return tokens ? std::move(*tokens) : std::nullopt;
  }

  // Counts since the journal was last cleared. The path must match exactly while the query is
  // matched as a prefix, so the default empty query accepts every request to that path.
  std::size_t requests_to(std::string_view path, std::string_view query = "") {
    std::size_t count = 0;
    for (const auto& entry : emulator_.journal().requests()) {
      if (entry.path == path && entry.raw_query.starts_with(query)) ++count;
    }
    return count;
  }
  std::size_t refreshes() { return requests_to("/auth/v1/token", "grant_type=refresh_token"); }

  // Whether the emulator still honours `refresh_token`: a client resumed
  // from it with a spent access token must refresh.
  bool refresh_token_alive(const AuthTokens& tokens) {
    // The copy's expiry of 0 is long past, which leaves the refresh token as the only way in. The
    // check is a real refresh at the emulator: it adds to `refreshes()` and uses up the token it
    // tries, so it belongs after the counts and comparisons.
    AuthTokens expired = tokens;
    expired.expires_at = 0;
    return daemon::connect_supabase_client(emulator_.base_url(), emulator_.anon_key(), expired,
                                           {.http = std::make_shared<net::CurlHttpClient>()}) != nullptr;
  }

  // Part of the current second gone, as on any real clock: an expiry in
  // whole seconds 300 s ahead leaves less than 300 s.
  std::shared_ptr<ManualClock> clock_ = [] {
    auto clock = std::make_shared<ManualClock>();
    clock->advance(std::chrono::milliseconds(400));
    return clock;
  }();
};

// ---- connect ----

TEST_F(FfiCloudSession, RefreshesWithLessThanFiveMinutesLeftAndKeepsTheSessionTheClientHolds) {
  // `left` is the lifetime in whole seconds at the time of connecting, and `refreshed` says
  // whether connect must renew the session first.
  struct Case {
    std::int64_t left;
    bool refreshed;
  };
  // The clock stands 0.4 s into a second, so 301 leaves 300.6 s and the session is used as given,
  // 300 leaves 299.6 s and is renewed, and -60 had run out before connect was called.
  for (const Case& c : {Case{301, false}, Case{300, true}, Case{-60, true}}) {
    SCOPED_TRACE(c.left);
    const AuthTokens given = signed_in(c.left);
    // Without this the refreshes of the round before, including the one made by
    // `refresh_token_alive`, would be counted in this round.
    emulator_.journal().clear();

    const Finished connected = connect(given);
    ASSERT_EQ(connected.code, 0) << connected.error().display();
    EXPECT_EQ(refreshes(), c.refreshed ? 1u : 0u);
    EXPECT_EQ(current_user(), (FfiCurrentUser{.user_id = given.user_id, .email = cloud_email}));

    // The store holds what the client holds: after a refresh, the rotated
    // refresh token, which the daemon can still resume from.
    const auto kept = stored();
    ASSERT_TRUE(kept);
    // Shows that the session really went to the fallback file and not to a keyring.
    EXPECT_TRUE(fs::exists(store().fallback_path()));
    EXPECT_EQ(kept->user_id, given.user_id);
    EXPECT_EQ(kept->email, cloud_email);
    if (c.refreshed) {
      // A refresh gives out a new refresh token, so keeping the one handed in would leave a spent
      // token in the store. The expiry starts afresh too: now plus 3600 s, whatever `left` was.
      EXPECT_NE(kept->refresh_token, given.refresh_token);
      EXPECT_EQ(kept->expires_at, unix_now() + issued_lifetime);
    } else {
      // Without a refresh nothing may be altered on the way to the store, the short expiry
      // included.
      EXPECT_EQ(*kept, given);
    }
    EXPECT_TRUE(refresh_token_alive(*kept));
  }
}

TEST_F(FfiCloudSession, AFailedConnectPublishesNothingAndTheEarlierClientStays) {
  const AuthTokens first = signed_in(issued_lifetime);
  ASSERT_EQ(connect(first).code, 0);
  // The yardstick for every round below: a failed connect must leave exactly this in the store.
  const auto before = stored();
  ASSERT_TRUE(before);

  // Tokens and address are functions so that they are made in their own round. The fault of the
  // second case is then armed just before the connect it is meant for, not while the table is
  // built.
  struct Case {
    std::string what;
    std::function<AuthTokens()> tokens;
    std::function<std::string()> url;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"refused refresh",
       [&] {
         // Already expired, so connect cannot do without the refresh token, and the one put in its
         // place is unknown to the emulator.
         AuthTokens spent = signed_in(-60);
         spent.refresh_token = SecretString("REFRESH-NEVER-ISSUED");
         return spent;
       },
       [&] { return emulator_.base_url(); }, "supabase: Token refresh failed"},
      {"root directory lookup answers 500",
       [&] {
         // The token here is fresh and needs no refresh, so connect gets as far as looking up the
         // root directory, and the first such request is the one that fails.
         emulator_.add_fault({.method = "GET", .path = "/rest/v1/directories", .nth = 1, .status = 500});
         return signed_in(issued_lifetime);
       },
       [&] { return emulator_.base_url(); }, "supabase: Failed to query root directory"},
      {"plain http to another machine",
       [&] { return signed_in(issued_lifetime); }, [] { return std::string("http://notes.example.com"); },
       "security: refusing to send credentials over plain http to a host other than this machine; use an "
       "https:// URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AuthTokens tokens = c.tokens();
    emulator_.journal().clear();
    const Finished failed = connect(tokens, c.url());
    ASSERT_EQ(failed.code, 1);
    EXPECT_EQ(failed.error().kind, FfiErrorKind::NetworkError);
    // Compared as a prefix because the message may go on with details of the failure. The refresh
    // token must not be among them, which the next check covers.
    EXPECT_TRUE(failed.error().message.starts_with(c.message)) << failed.error().message;
    EXPECT_EQ(failed.error().message.find(tokens.refresh_token.expose()), std::string::npos);

    // Every round signs in the same user, so the user id alone would not tell the sessions apart.
    // The comparison of the stored tokens does.
    EXPECT_EQ(current_user(), (FfiCurrentUser{.user_id = first.user_id, .email = cloud_email}));
    EXPECT_EQ(stored(), before);
  }
  // The earlier client still works under its own session.
  EXPECT_EQ(finish_buffer(mw_core_fetch_note_content_from_cloud(core(), text("00000000-0000-4000-8000-000000000001")))
                .error()
                .kind,
            FfiErrorKind::NotFound);
}

TEST_F(FfiCloudSession, AStoreThatRefusesTheSessionIsOnlyAWarning) {
  // The fallback file's place is taken: the session cannot be kept.
  fs::create_directories(store().fallback_path());
  LogCapture log;
  const AuthTokens given = signed_in(issued_lifetime);
  // The connect must succeed all the same: the session lives in the core's client, and failing to
  // keep it costs only the stored copy.
  const Finished connected = connect(given);
  ASSERT_EQ(connected.code, 0) << connected.error().display();
  EXPECT_NE(log.text().find("warning Failed to persist Supabase session to keychain error="), std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find(given.refresh_token.expose()), std::string::npos);
  EXPECT_EQ(current_user(), (FfiCurrentUser{.user_id = given.user_id, .email = cloud_email}));
}

TEST_F(FfiCloudSession, AnotherConnectReplacesTheClientWithoutLoggingItOut) {
  const AuthTokens first = signed_in(issued_lifetime);
  ASSERT_EQ(connect(first).code, 0);
  (void)emulator_.auth().add_user("b@example.com", cloud_password);
  // A different account this time, so the user id, the e-mail and the stored session must all
  // change with the second connect.
  auto other = emulator_.auth().sign_in("b@example.com", cloud_password);
  ASSERT_TRUE(other);
  const AuthTokens second{.access_token = SecretString(other->access_token),
                          .refresh_token = SecretString(other->refresh_token),
                          .user_id = other->user_id,
                          .email = other->email,
                          .expires_at = unix_now() + issued_lifetime};
  ASSERT_EQ(connect(second).code, 0);
  EXPECT_EQ(requests_to("/auth/v1/logout"), 0u);
  // The emulator still accepts the first access token, which shows that the replaced session was
  // dropped locally and not ended in the cloud.
  EXPECT_TRUE(emulator_.auth().caller_for(first.access_token.expose()));
  EXPECT_EQ(current_user(), (FfiCurrentUser{.user_id = second.user_id, .email = "b@example.com"}));
  // The store holds one session for these paths, and the later connect overwrites the earlier.
  EXPECT_EQ(stored(), second);
}

// Two cores of one process over notebooks with configuration directories
// of their own, each signed in to its own account: a sign-out, another
// user's sign-in or a renewal in one leaves the other's stored session and
// its client as they were, and the other goes on renewing its own.
TEST_F(FfiCloudSession, TwoCoresWithTheirOwnConfigurationDirectoriesKeepTheirOwnSessions) {
  // What happens to the first core in a round. The second core is the one that must not notice.
  enum class Change { sign_out, another_user_signs_in, renewal };
  const std::pair<const char*, Change> cases[] = {
      {"signed out", Change::sign_out},
      {"another user signs in", Change::another_user_signs_in},
      {"renewed", Change::renewal},
  };
  // Like `signed_in`, but for any e-mail and always with the full lifetime, since the two cores
  // need different accounts.
  const auto session_of = [&](const std::string& email) {
    (void)emulator_.auth().add_user(email, cloud_password);
    auto issued = emulator_.auth().sign_in(email, cloud_password);
    EXPECT_TRUE(issued);
    return AuthTokens{.access_token = SecretString(issued->access_token),
                      .refresh_token = SecretString(issued->refresh_token),
                      .user_id = issued->user_id,
                      .email = issued->email,
                      .expires_at = unix_now() + issued_lifetime};
  };
  // Like `stored`, but for the paths of either core.
  const auto stored_in = [](const platform::UserPaths& paths) -> std::optional<AuthTokens> {
    auto opened = DaemonTokenStorage::open(paths);
    EXPECT_TRUE(opened) << opened.error().display();
    auto tokens = opened->get_tokens();
    EXPECT_TRUE(tokens) << tokens.error().display();
    return tokens ? std::move(*tokens) : std::nullopt;
  };
  // Each call takes a reference of its own, as the application hands it.
  const auto ref = [](MwCore* handle) {
    MwCallStatus status{};
    return mw_core_clone(handle, &status);
  };
  const auto user_of = [&](MwCore* on) {
    const Finished user = finish_buffer(mw_core_get_current_user(ref(on)));
    EXPECT_EQ(user.code, 0) << user.error().display();
    return user.value<std::optional<FfiCurrentUser>>();
  };
  // The answer is ignored, as no note has this id. The call is made for the renewal that comes
  // before the request when the access token is nearly spent.
  const auto cloud_call = [&](MwCore* on) {
    (void)finish_buffer(mw_core_fetch_note_content_from_cloud(ref(on), text("00000000-0000-4000-8000-000000000001")));
  };

  int round = 0;
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // The counter gives the second core a new configuration directory in each round, so it cannot
    // find a session left there by the round before. Both cores share the test's clock.
    const platform::UserPaths second_paths = user_paths(dir_ / "home", dir_ / ("second-" + std::to_string(++round)));
    MwCore* second = ffi::abi::new_handle(ffi::MarblewickCore::make(second_paths, clock_));
    const AuthTokens mine = session_of(cloud_email);
    const AuthTokens theirs = session_of("b@example.com");
    ASSERT_EQ(connect(mine).code, 0);
    ASSERT_EQ(connect_through_entry(ref(second), theirs).code, 0);
    // Both stores are checked before the change, so a later difference can only come from what the
    // round does.
    ASSERT_EQ(stored_in(paths_), mine);
    ASSERT_EQ(stored_in(second_paths), theirs);

    // Captures from here to the end of the round, so the check for an ended session covers both
    // the change in the first core and the second core's own renewal.
    LogCapture log;
    switch (change) {
      case Change::sign_out:
        ASSERT_EQ(finish_void(mw_core_sign_out(core())).code, 0);
        EXPECT_EQ(stored_in(paths_), std::nullopt);
        break;
      case Change::another_user_signs_in:
        ASSERT_EQ(connect(session_of("c@example.com")).code, 0);
        EXPECT_EQ(stored_in(paths_)->email, "c@example.com");
        break;
      case Change::renewal:
        // 3500 of 3600 s pass, which leaves about 100 s, below the 300 s limit. The second core's
        // session ages just as much, but only the first makes a cloud call, so only the first
        // store may change.
        clock_->advance(std::chrono::seconds(issued_lifetime - 100));
        cloud_call(core_);
        EXPECT_NE(stored_in(paths_)->refresh_token, mine.refresh_token);
        break;
    }
    EXPECT_EQ(stored_in(second_paths), theirs);
    EXPECT_EQ(user_of(second), (FfiCurrentUser{.user_id = theirs.user_id, .email = "b@example.com"}));

    // Its own renewal, kept in its own store.
    if (change != Change::renewal) clock_->advance(std::chrono::seconds(issued_lifetime - 100));
    // Taken after the change, so it is the first core's new state: nothing after the sign-out, the
    // third user's session, or the renewed one. The second core's renewal must leave it alone.
    const auto before = stored_in(paths_);
    cloud_call(second);
    const auto renewed = stored_in(second_paths);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->user_id, theirs.user_id);
    EXPECT_NE(renewed->refresh_token, theirs.refresh_token);
    EXPECT_TRUE(refresh_token_alive(*renewed));
    EXPECT_EQ(stored_in(paths_), before);
    EXPECT_EQ(log.text().find("this session ends"), std::string::npos) << log.text();

    // Both cores let go of their clients before the next round. The second handle is then freed,
    // while the first core is used again and has its stored session overwritten by the next
    // connect.
    second->core->disconnect_cloud();
    MwCallStatus status{};
    mw_core_free(second, &status);
    core_->core->disconnect_cloud();
  }
}

TEST_F(FfiCloudSession, AnEmptyEMailConnectsAndIsTheSignedInEMail) {
  AuthTokens tokens = signed_in(issued_lifetime);
  // An empty e-mail must stay an empty string all the way: nullopt is the answer for nobody being
  // signed in, as after a disconnect.
  tokens.email.clear();
  ASSERT_EQ(connect(tokens).code, 0);
  EXPECT_EQ(current_user(), (FfiCurrentUser{.user_id = tokens.user_id, .email = ""}));
  EXPECT_EQ(core_->core->user_email(), "");
}

TEST_F(FfiCloudSession, ARefreshAfterConnectReachesTheStoreToo) {
  const AuthTokens given = signed_in(issued_lifetime);
  ASSERT_EQ(connect(given).code, 0);
  ASSERT_EQ(stored(), given);

  // With the access token nearly spent, the next cloud call renews it.
  clock_->advance(std::chrono::seconds(issued_lifetime - 100));
  (void)finish_buffer(mw_core_fetch_note_content_from_cloud(core(), text("00000000-0000-4000-8000-000000000001")));
  // Exactly one renewal, counted before `refresh_token_alive` below makes another.
  ASSERT_EQ(refreshes(), 1u);
  const auto kept = stored();
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->refresh_token, given.refresh_token);
  EXPECT_TRUE(refresh_token_alive(*kept));
}

// ---- who is signed in, sign-out and disconnect ----

TEST_F(FfiCloudSession, NoCurrentUserBeforeConnectOrAfterDisconnectWhichKeepsTheStoredSession) {
  EXPECT_EQ(current_user(), std::nullopt);
  const AuthTokens given = signed_in(issued_lifetime);
  ASSERT_EQ(connect(given).code, 0);
  ASSERT_TRUE(current_user());

  // A key and a pending version are put in place first, so that the checks after the disconnect
  // show them being cleared and not merely absent.
  core_->core->hold_key(encryption::EncryptionKey::generate());
  core_->core->set_pending_version_sync("00000000-0000-4000-8000-000000000001", 3);
  emulator_.journal().clear();
  ASSERT_EQ(finish_void(mw_core_disconnect_supabase(core())).code, 0);

  EXPECT_EQ(current_user(), std::nullopt);
  EXPECT_EQ(core_->core->user_email(), std::nullopt);
  // `with_key` passes a null pointer when no key is held, so the lambda's result tells whether the
  // vault is still open.
  EXPECT_FALSE(core_->core->with_key([](const encryption::EncryptionKey* key) { return key != nullptr; }));
  EXPECT_TRUE(core_->core->pending_version_syncs().empty());
  EXPECT_EQ(requests_to("/auth/v1/logout"), 0u);
  // This is where disconnecting differs from signing out: the stored session is left whole and
  // nothing is sent to the cloud.
  EXPECT_EQ(stored(), given);
  EXPECT_TRUE(emulator_.auth().caller_for(given.access_token.expose())) << "the session lives on in the cloud";
}

TEST_F(FfiCloudSession, SignOutEndsTheCloudSessionAndClearsEverythingLocal) {
  const AuthTokens given = signed_in(issued_lifetime);
  ASSERT_EQ(connect(given).code, 0);
  core_->core->hold_key(encryption::EncryptionKey::generate());

  ASSERT_EQ(finish_void(mw_core_sign_out(core())).code, 0);
  // One logout is sent while the client still has its session, and the emulator then no longer
  // accepts the access token.
  EXPECT_EQ(requests_to("/auth/v1/logout"), 1u);
  EXPECT_FALSE(emulator_.auth().caller_for(given.access_token.expose()));
  EXPECT_EQ(current_user(), std::nullopt);
  EXPECT_FALSE(core_->core->with_key([](const encryption::EncryptionKey* key) { return key != nullptr; }));
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(FfiCloudSession, SignOutWhileNotConnectedSendsNothingAndStillClearsEverything) {
  const AuthTokens left_over = signed_in(issued_lifetime);
  // Written straight to the store without connecting, so there is a stored session but no client
  // that could log it out.
  ASSERT_TRUE(store().store_tokens(left_over));
  ASSERT_TRUE(fs::exists(store().fallback_path()));
  core_->core->hold_key(encryption::EncryptionKey::generate());
  core_->core->set_pending_version_sync("00000000-0000-4000-8000-000000000001", 3);
  emulator_.journal().clear();

  ASSERT_EQ(finish_void(mw_core_sign_out(core())).code, 0);
  // No request at all, not even a logout for the session found in the store. The local clearing
  // must not depend on having a client.
  EXPECT_TRUE(emulator_.journal().requests().empty());
  EXPECT_EQ(core_->core->user_email(), std::nullopt);
  EXPECT_FALSE(core_->core->with_key([](const encryption::EncryptionKey* key) { return key != nullptr; }));
  EXPECT_TRUE(core_->core->pending_version_syncs().empty());
  EXPECT_EQ(stored(), std::nullopt);
}

// ---- this device in the cloud ----

TEST_F(FfiCloudSession, RegistersThisMachinesDeviceUnderItsCloudName) {
  // The conditions are met one at a time, and each refusal shows which is still lacking: a
  // notebook, a current device id, that device in the register, and last a connection.
  expect_failure(finish_buffer(mw_core_sync_device_to_cloud(core())), FfiErrorKind::NotInitialized, "",
                 "no notebook");
  adopt_notebook(dir_ / "data");
  // The notebook registered this machine as it opened; without it, and with
  // a current id the register lacks, there is nothing to send.
  std::string opened_with;
  on_notebook([&](local::LocalBackend& notebook) { opened_with = notebook.current_device_id().value_or(""); });
  ASSERT_FALSE(opened_with.empty());
  // Removing the device also leaves the notebook without a current id, hence the invalid input
  // below. Putting the id back by itself then gives an id with no register entry, which is
  // reported as not found.
  ASSERT_EQ(finish_void(mw_core_remove_device(core(), text(opened_with))).code, 0);
  expect_failure(finish_buffer(mw_core_sync_device_to_cloud(core())), FfiErrorKind::InvalidInput,
                 "No device registered locally", "no device");
  on_notebook([&](local::LocalBackend& notebook) { notebook.set_current_device_id(opened_with); });
  expect_failure(finish_buffer(mw_core_sync_device_to_cloud(core())), FfiErrorKind::NotFound, "",
                 "device not in the register");

  // Registering makes the new device the current one, so the next call gets past the local checks
  // and stops at the lacking connection.
  const Finished local = finish_buffer(mw_core_register_device(core(), text("Work laptop"), text("linux")));
  ASSERT_EQ(local.code, 0) << local.error().display();
  const auto device = local.value<ffi::FfiDevice>();
  expect_failure(finish_buffer(mw_core_sync_device_to_cloud(core())), FfiErrorKind::NetworkError,
                 "Supabase not connected", "not connected");

  ASSERT_EQ(connect(signed_in(issued_lifetime)).code, 0);
  const Finished synced = finish_buffer(mw_core_sync_device_to_cloud(core()));
  ASSERT_EQ(synced.code, 0) << synced.error().display();
  const auto cloud = synced.value<ffi::FfiDevice>();
  // The cloud name is built from the local name and the local id, so it is computed here from the
  // device the register returned.
  EXPECT_EQ(cloud.name, ffi::cloud_device_name(device.name, device.id));
  EXPECT_EQ(cloud.platform, "linux");
  const auto rows = emulator_.rows("devices");
  // Exactly one row: the refused calls before it must not have left any behind.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], cloud.id);
  EXPECT_EQ(rows[0]["name"], cloud.name);
}

// ---- what the notebook answers alone ----

TEST_F(FfiCloudSession, TheRealtimeSwitchesNeedOnlyANotebook) {
  using Entry = MwFuture* (*)(MwCore*);
  // The names only label failures. Both entries must behave alike: refused without a notebook, and
  // successful with one although nothing is ever connected here.
  const std::vector<std::pair<std::string, Entry>> entries = {{"enable_realtime", mw_core_enable_realtime},
                                                              {"subscribe_all_user_tables",
                                                               mw_core_subscribe_all_user_tables}};
  for (const auto& [name, entry] : entries) {
    expect_failure(finish_void(entry(core())), FfiErrorKind::NotInitialized, "", name);
  }
  adopt_notebook(dir_ / "data");
  for (const auto& [name, entry] : entries) EXPECT_EQ(finish_void(entry(core())).code, 0) << name;
}

TEST_F(FfiCloudSession, TheNoteSyncFlagIsReadFromTheNotesFile) {
  expect_failure(finish_i8(mw_core_get_note_sync(core(), text("00000000-0000-4000-8000-000000000001"))),
                 FfiErrorKind::NotInitialized, "");
  adopt_notebook(dir_ / "data");
  std::string root;
  // A note needs a parent directory, and the root is the one a new notebook already has.
  on_notebook([&](local::LocalBackend& notebook) { root = notebook.root_id(); });
  const fs::path file = dir_ / "notes" / "Flagged.md";
  fs::create_directories(file.parent_path());
  const Finished made = finish_buffer(mw_core_create_note(core(), text(root), text("Flagged"), text(file.string())));
  ASSERT_EQ(made.code, 0) << made.error().display();
  const std::string id = made.value<ffi::FfiNote>().id;

  const Finished fresh = finish_i8(mw_core_get_note_sync(core(), text(id)));
  ASSERT_EQ(fresh.code, 0) << fresh.error().display();
  // The flag comes back as a number, 1 for on and 0 for off. A new note starts switched on.
  EXPECT_EQ(fresh.number, 1);

  // Switched off in the file by hand: the notebook's row is not what counts.
  std::ofstream(file) << "---\nmarblewick:\n  id: " << id << "\n  sync: false\n---\nBody\n";
  // The stream above is a temporary that closes at the end of its statement, so the whole text is
  // in the file before this call reads it.
  const Finished off = finish_i8(mw_core_get_note_sync(core(), text(id)));
  ASSERT_EQ(off.code, 0) << off.error().display();
  EXPECT_EQ(off.number, 0);
}

}  // namespace
}  // namespace mw::test
