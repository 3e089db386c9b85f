// The GitHub link through the C entries: the device flow against a
// loopback GitHub (every kind of answer, and what is sent), the token in the
// keychain item the terminal UI reads (here the fallback file: no session
// bus), and the link's status as the notebook's rows and the token make it.

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/daemon/keychain_token_storage.hpp"
#include "core/data/timestamp.hpp"
#include "core/local/local_notebook.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/github_fake.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::ffi {
namespace {

namespace fs = std::filesystem;

using test::Finished;
using Reply = test::GitHubFake::Reply;
using Status = FfiGitHubSyncStatus;

constexpr const char* kClientId = "Iv1.0123456789abcdef";
constexpr const char* kToken = "gho_fake0token0for0tests";

// Every key of the link, for tests that look at what is left.
const std::vector<std::string> kLinkKeys = {"github.repo.owner",   "github.repo.name",      "github.branch",
                                            "github.sync.enabled", "github.setup_complete", "github.last_sync",
                                            "github.last_error"};

// Fixture that wraps the C entries and turns each result into a Finished, which holds a code and
// either a value or an FfiError. Entries that fill in a call status go through finish_sync; those
// that return a future go through finish_buffer or finish_void. The members below set the
// environment before a test body starts, and their order matters where one is built from another.
class GitHubLink : public test::BoundaryTest {
 protected:
  Finished start_flow() {
    MwCallStatus status{};
    MwBuffer result = mw_core_github_start_device_flow(core(), &status);
    return finish_sync(result, status);
  }
  Finished poll(std::string_view device_code) {
    MwCallStatus status{};
    MwBuffer result = mw_core_github_poll_once(core(), text(device_code), &status);
    return finish_sync(result, status);
  }
  // This entry returns no buffer, so an empty one is passed on to share the same check of the call
  // status.
  Finished store_token(std::string_view token) {
    MwCallStatus status{};
    mw_core_github_store_token(core(), text(token), &status);
    return finish_sync(MwBuffer{}, status);
  }
  // An absent token is a success with no value, not an error, so callers compare with nullopt to
  // learn that nothing is stored.
  std::optional<std::string> stored_token() {
    MwCallStatus status{};
    MwBuffer result = mw_core_github_get_token(core(), &status);
    const Finished got = finish_sync(result, status);
    EXPECT_EQ(got.code, 0) << got.error().display();
    return got.value<std::optional<std::string>>();
  }

  // Hands back the unjudged result for tests that expect a failure; status() is for those that
  // expect a value.
  Finished get_status() { return finish_buffer(mw_core_github_get_status(core())); }
  Status status() {
    const Finished got = get_status();
    EXPECT_EQ(got.code, 0) << got.error().display();
    return got.value<Status>();
  }

  // Until a test calls this the core has no notebook, and entries that need one answer
  // NotInitialized.
  void open_notebook() { adopt_notebook(dir_ / "data"); }

  // Replaces the link's rows with `rows`.
  void set_rows(const std::vector<local::MetaEntry>& rows) {
    on_notebook([&rows](local::LocalBackend& notebook) {
      // Every key is removed first so that rows of an earlier case cannot leak into this one.
      // Removing a key that has no row must therefore succeed too. A failing ASSERT leaves only
      // this lambda, not the test that called it.
      for (const std::string& key : kLinkKeys) ASSERT_TRUE(local::remove_meta_value(notebook, key));
      for (const local::MetaEntry& row : rows) ASSERT_TRUE(local::set_meta_value(notebook, row.key, row.value));
    });
  }
  // The link's rows as the notebook holds them.
  std::vector<local::MetaEntry> rows() {
    // Reads by prefix and not by the list of known keys, so a stray row under "github." would show
    // up in a comparison. The expected lists are written in key order, as the rows come back.
    std::vector<local::MetaEntry> found;
    on_notebook([&found](local::LocalBackend& notebook) {
      auto read = local::fetch_meta_entries_with_prefix(notebook, "github.");
      ASSERT_TRUE(read) << read.error().display();
      found = std::move(*read);
    });
    return found;
  }
  // Tells a missing row (nullopt) from one that holds an empty text, a difference the link's
  // status depends on.
  std::optional<std::string> row(std::string_view key) {
    for (local::MetaEntry& entry : rows()) {
      if (entry.key == key) return std::move(entry.value);
    }
    return std::nullopt;
  }

  // The code is asserted first because only a failed call has an error to compare. ASSERT needs a
  // function returning void, and a failure in it ends this helper while the test goes on.
  static void expect_failure(const Finished& finished, FfiErrorKind kind, std::string_view message) {
    ASSERT_EQ(finished.code, 1);
    EXPECT_EQ(finished.error(), (FfiError{kind, std::string(message)})) << finished.error().debug();
  }

  // No session bus: the keychain is the fallback file of the configuration
  // directory, as on a headless machine.
  test::ScopedEnv no_bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  // This and the two directories after it lie under the test's own dir_, which can be used here
  // because the base class is constructed before these members.
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "runtime").string()};
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  test::GitHubFake github_;
  // Has to come after github_, since the fake must exist before its address can be put in the
  // variable.
  test::ScopedEnv host_{"MARBLEWICK_GITHUB_HOST", github_.base_url()};
  // Optional so that a test can swap the value: emplace destroys the old setting before it makes
  // the new one, so the two never overlap. A nullopt value leaves the variable unset, which is not
  // the same as empty.
  std::optional<test::ScopedEnv> client_id_{std::in_place, "GITHUB_CLIENT_ID", kClientId};
};

// ---- the device flow -------------------------------------------------------

TEST_F(GitHubLink, StartingAFlowAsksForARepoScopedCodeAndHandsItOn) {
  const Finished started = start_flow();
  ASSERT_EQ(started.code, 0) << started.error().display();
  const auto reply = started.value<FfiDeviceFlowResponse>();
  // The fake hands out the device code itself, so the reply is compared with what it issued. The
  // size is asserted first because the next line indexes the list.
  ASSERT_EQ(github_.device_codes().size(), 1u);
  EXPECT_EQ(reply.device_code, github_.device_codes()[0]);
  EXPECT_EQ(reply.user_code, "WDJB-MJHT");
  EXPECT_EQ(reply.expires_in, 900u);
  EXPECT_FALSE(reply.verification_uri.empty());

  const auto posts = github_.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/login/device/code");
  // Compared byte for byte, which pins the order of the fields as well as their values.
  EXPECT_EQ(posts[0].body, std::string("client_id=") + kClientId + "&scope=repo");
  EXPECT_EQ(posts[0].accept, "application/json");
}

TEST_F(GitHubLink, EachPollAnswerBecomesItsStatus) {
  struct Case {
    std::string_view name;
    Reply reply;
    FfiPollStatus expected;
  };
  // Each of these answers is a successful call with a status, including the ones GitHub sends as
  // an error code such as expired or denied. In the last row a token and an error arrive together,
  // and the token wins.
  const std::vector<Case> cases{
      {"pending", Reply::pending(), {FfiPollStatus::Pending{}}},
      {"slow down", Reply::slow_down(), {FfiPollStatus::SlowDown{}}},
      {"expired", Reply::expired(), {FfiPollStatus::Expired{}}},
      {"denied", Reply::denied(), {FfiPollStatus::AccessDenied{}}},
      {"token", Reply::token(kToken), {FfiPollStatus::Success{.token = SecretString(std::string(kToken))}}},
      {"token beside an error", Reply::token_with_error("gho_other"), {FfiPollStatus::Success{.token = SecretString(std::string("gho_other"))}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    github_.script_polls({c.reply});
    const Finished polled = poll("device-code-1");
    ASSERT_EQ(polled.code, 0) << polled.error().display();
    EXPECT_EQ(polled.value<FfiPollStatus>(), c.expected);
  }
  const auto posts = github_.posts();
  // One post for each case shows that a single poll asks once and returns, even when told to wait
  // or slow down. Repeating the question at the right pace is left to the caller.
  ASSERT_EQ(posts.size(), cases.size());
  EXPECT_EQ(posts[0].path, "/login/oauth/access_token");
  // The colons of the grant type are sent percent-encoded as %3A, while the hyphens in it and in
  // the device code stay as they are.
  EXPECT_EQ(posts[0].body, std::string("client_id=") + kClientId +
                               "&device_code=device-code-1"
                               "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
  // Polling stores nothing: the application decides what to keep.
  EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(GitHubLink, AFailedFlowIsANetworkErrorWithGitHubsWords) {
  struct Case {
    std::string_view name;
    Reply reply;
    std::string message;
  };
  // The messages are built in layers: the core's "authentication failed: ", then the step that
  // failed, then GitHub's code and description. When no description is sent, "unknown error" takes
  // its place, as in the first row. The last row carries a body that would mean pending with a
  // normal answer, but status 400 decides first and the body is only quoted.
  const std::vector<Case> cases{
      {"unknown code", Reply::unknown("unsupported_grant_type"),
       "authentication failed: invalid GitHub response: unsupported_grant_type: unknown error"},
      {"unknown code with its description", Reply::unknown("bad_verification_code", "The code is wrong."),
       "authentication failed: invalid GitHub response: bad_verification_code: The code is wrong."},
      {"neither token nor error", Reply::empty(),
       "authentication failed: invalid GitHub response: missing access_token and error"},
      // A refusal is a failure whatever its body says.
      {"refused though pending", Reply::refused(400, R"({"error":"authorization_pending"})"),
       R"(authentication failed: token polling failed: HTTP 400 Bad Request: {"error":"authorization_pending"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    github_.script_polls({c.reply});
    expect_failure(poll("device-code-1"), FfiErrorKind::NetworkError, c.message);
  }

  // Starting a flow reports a refusal the same way as polling, with its own words for the step:
  // status 503 and the body "try later" both end up in the message.
  github_.set_device_reply(Reply::refused(503, "try later"));
  expect_failure(start_flow(), FfiErrorKind::NetworkError,
                 "authentication failed: failed to start device flow: HTTP 503 Service Unavailable: try later");
}

TEST_F(GitHubLink, TheClientIdIsTheVariableEvenEmptyAndWithoutOneNothingIsSent) {
  // A variable that is set but empty still counts as an id, so the request goes out with nothing
  // after "client_id=".
  client_id_.emplace("GITHUB_CLIENT_ID", "");
  ASSERT_EQ(start_flow().code, 0);
  ASSERT_EQ(github_.posts().size(), 1u);
  EXPECT_EQ(github_.posts()[0].body, "client_id=&scope=repo");

  // This build is made without an id of its own.
  client_id_.emplace("GITHUB_CLIENT_ID", std::nullopt);
  const std::string missing = "authentication failed: no OAuth client id configured; set GITHUB_CLIENT_ID";
  expect_failure(start_flow(), FfiErrorKind::NetworkError, missing);
  expect_failure(poll("device-code-1"), FfiErrorKind::NetworkError, missing);
  // Still the single post made with the empty id, so both calls failed before anything was sent.
  EXPECT_EQ(github_.posts().size(), 1u);
}

// ---- the token ---------------------------------------------------------------

TEST_F(GitHubLink, TheTokenIsKeptUnchangedWhereTheTerminalUiReadsIt) {
  EXPECT_EQ(stored_token(), std::nullopt);
  // Contains quotes, which JSON has to escape, and letters outside ASCII, so a slip in writing or
  // reading the file would change it.
  const std::string token = "gho_ with spaces, \"quotes\" and ünïcödé";
  ASSERT_EQ(store_token(token).code, 0);
  EXPECT_EQ(stored_token(), token);

  // The terminal UI opens its store from the environment, no session bus.
  auto tui_side = daemon::KeychainTokenStorage::open(platform::UserPaths::from_environment());
  ASSERT_TRUE(tui_side) << tui_side.error().display();
  // The file checked below is written only when the fallback is in use, so this has to hold for
  // that check to mean anything.
  ASSERT_TRUE(tui_side->uses_fallback_file());
  auto read = tui_side->get_secret("github_token");
  ASSERT_TRUE(read) << read.error().display();
  ASSERT_TRUE(*read);
  EXPECT_EQ((*read)->expose(), token);
  // Reads the file directly, past both stores, to pin its name, its JSON form and the key the
  // token is kept under.
  std::ifstream file(dir_ / "config" / "auth-secrets.json");
  EXPECT_EQ(nlohmann::json::parse(file).at("github_token"), token);

  // And what the terminal UI stores, this side reads.
  ASSERT_TRUE(tui_side->store_secret("github_token", SecretString(std::string("gho_from_the_tui"))));
  // The write went through a different store object, so the core has to look at the file again and
  // cannot answer with the token it stored earlier.
  EXPECT_EQ(stored_token(), "gho_from_the_tui");
}

TEST_F(GitHubLink, AnUnreadableFallbackFileIsAKeychainFailure) {
  // A directory where the file belongs cannot be read or replaced.
  fs::create_directories(dir_ / "config" / "auth-secrets.json");
  const Finished stored = store_token(kToken);
  ASSERT_EQ(stored.code, 1);
  // A keychain failure arrives as a DatabaseError, so the start of the message is what tells it
  // apart. The rest depends on the underlying failure and is not compared.
  EXPECT_EQ(stored.error().kind, FfiErrorKind::DatabaseError);
  EXPECT_TRUE(stored.error().message.starts_with("Failed to store token: ")) << stored.error().message;
  // The token was an argument of the failed call and must not find its way into an error text,
  // which is meant to be displayed.
  EXPECT_EQ(stored.error().message.find(kToken), std::string::npos);

  MwCallStatus status{};
  const Finished got = finish_sync(mw_core_github_get_token(core(), &status), status);
  ASSERT_EQ(got.code, 1);
  EXPECT_TRUE(got.error().message.starts_with("Failed to retrieve token: ")) << got.error().message;
}

// ---- the link's status -------------------------------------------------------

TEST_F(GitHubLink, WithoutATokenThereIsNoLinkEvenWithoutANotebook) {
  // The token is looked at before the notebook. Without one the answer is Disconnected and no rows
  // are needed; once a token is stored the rows have to be read, and the missing notebook becomes
  // an error.
  EXPECT_EQ(status(), Status{Status::Disconnected{}});
  ASSERT_EQ(store_token(kToken).code, 0);
  expect_failure(get_status(), FfiErrorKind::NotInitialized, "");
}

TEST_F(GitHubLink, TheStatusFollowsTheRows) {
  open_notebook();
  ASSERT_EQ(store_token(kToken).code, 0);
  struct Case {
    std::string_view name;
    std::vector<local::MetaEntry> rows;
    Status expected;
  };
  const std::vector<local::MetaEntry> repo = {{"github.repo.owner", "octo"}, {"github.repo.name", "notes"}};
  // Adds the owner and name rows to those of a case, so that a case lists only what sets it apart.
  const auto with = [&repo](std::vector<local::MetaEntry> more) {
    more.insert(more.end(), repo.begin(), repo.end());
    return more;
  };
  const auto connected = [](std::string branch, std::optional<std::string> last_sync) {
    return Status{Status::Connected{
        .repo_owner = "octo", .repo_name = "notes", .branch = std::move(branch), .last_sync = std::move(last_sync)}};
  };
  // Connected needs a token, the exact text "true" for sync, and rows for both owner and name;
  // "TRUE" or "1" leaves the link at Connecting. Missing and empty differ: without a branch row
  // the branch is "main", while an empty row is reported as an empty branch. An empty error counts
  // as none, but one with text is reported even with sync off.
  const std::vector<Case> cases{
      {"no rows", {}, {Status::Connecting{}}},
      {"sync TRUE", with({{"github.sync.enabled", "TRUE"}}), {Status::Connecting{}}},
      {"sync 1", with({{"github.sync.enabled", "1"}}), {Status::Connecting{}}},
      {"no repository name", {{"github.sync.enabled", "true"}, {"github.repo.owner", "octo"}}, {Status::Connecting{}}},
      {"complete, empty error", with({{"github.sync.enabled", "true"}, {"github.last_error", ""}}),
       connected("main", std::nullopt)},
      {"branch and last sync",
       with({{"github.sync.enabled", "true"},
             {"github.branch", "dev"},
             {"github.last_sync", "2025-01-15T10:30:45.120+00:00"}}),
       connected("dev", "2025-01-15T10:30:45.120+00:00")},
      {"empty branch", with({{"github.sync.enabled", "true"}, {"github.branch", ""}}), connected("", std::nullopt)},
      {"empty owner and name",
       {{"github.sync.enabled", "true"}, {"github.repo.owner", ""}, {"github.repo.name", ""}},
       {Status::Connected{.repo_owner = "", .repo_name = "", .branch = "main", .last_sync = std::nullopt}}},
      {"error with sync off",
       with({{"github.sync.enabled", "false"}, {"github.last_error", "push rejected"}}),
       {Status::Error{.message = "push rejected"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The token and the notebook stay the same through the loop and only the rows change, so each
    // status follows from its own case.
    set_rows(c.rows);
    EXPECT_EQ(status(), c.expected);
  }
}

TEST_F(GitHubLink, SettingTheRepositoryMakesTheLinkAndClearsAnError) {
  open_notebook();
  ASSERT_EQ(store_token(kToken).code, 0);
  // Recorded while no other row exists: an error is reported even before a repository has been
  // chosen.
  ASSERT_EQ(finish_void(mw_core_github_set_error(core(), text("offline"))).code, 0);
  EXPECT_EQ(status(), Status{Status::Error{.message = "offline"}});

  ASSERT_EQ(finish_void(mw_core_github_set_repo_config(core(), text("octo"), text("notes"), text(""))).code, 0);
  // The empty branch was stored as "main", so the default is applied on writing here. The error
  // row is gone rather than emptied, and there is no last sync yet because setting up the
  // repository is not a sync.
  EXPECT_EQ(rows(), (std::vector<local::MetaEntry>{{"github.branch", "main"},
                                                   {"github.repo.name", "notes"},
                                                   {"github.repo.owner", "octo"},
                                                   {"github.setup_complete", "true"},
                                                   {"github.sync.enabled", "true"}}));
  EXPECT_EQ(status(), (Status{Status::Connected{
                          .repo_owner = "octo", .repo_name = "notes", .branch = "main", .last_sync = std::nullopt}}));

  // Texts are kept as given.
  ASSERT_EQ(finish_void(mw_core_github_set_repo_config(core(), text("o'ct\"o"), text("n; DROP"), text("feat/x"))).code,
            0);
  // Quotes and a semicolon would be altered or break a statement if the texts were pasted into
  // one, so getting them back intact shows they are handled as plain values. The second call also
  // replaces the first one's rows.
  EXPECT_EQ(row("github.repo.owner"), "o'ct\"o");
  EXPECT_EQ(row("github.repo.name"), "n; DROP");
  EXPECT_EQ(row("github.branch"), "feat/x");
}

TEST_F(GitHubLink, AnErrorIsRecordedAndClearedAgain) {
  open_notebook();
  ASSERT_EQ(finish_void(mw_core_github_set_error(core(), text("it's \"broken\""))).code, 0);
  EXPECT_EQ(row("github.last_error"), "it's \"broken\"");
  // An empty text is the way to clear the error, and it removes the row instead of leaving an
  // empty one behind.
  ASSERT_EQ(finish_void(mw_core_github_set_error(core(), text(""))).code, 0);
  EXPECT_EQ(row("github.last_error"), std::nullopt);

  ASSERT_EQ(finish_void(mw_core_github_set_error(core(), text("again"))).code, 0);
  // Recording a sync also drops the earlier error, so the status does not keep reporting a failure
  // from before it.
  ASSERT_EQ(finish_void(mw_core_github_update_last_sync(core())).code, 0);
  EXPECT_EQ(row("github.last_error"), std::nullopt);
  const auto last_sync = row("github.last_sync");
  ASSERT_TRUE(last_sync);
  // The time is written with a numeric UTC offset and not with a Z; the next check makes sure the
  // core's own parser accepts that form.
  EXPECT_TRUE(last_sync->ends_with("+00:00")) << *last_sync;
  EXPECT_TRUE(parse_rfc3339(*last_sync)) << *last_sync;
}

TEST_F(GitHubLink, DisconnectingLeavesSyncOffAndNothingElse) {
  open_notebook();
  // Every key of the link gets a row, so one that disconnecting forgot to remove would show in the
  // comparison below.
  set_rows({{"github.repo.owner", "octo"},
            {"github.repo.name", "notes"},
            {"github.branch", "main"},
            {"github.sync.enabled", "true"},
            {"github.setup_complete", "true"},
            {"github.last_sync", "2025-01-15T10:30:45+00:00"},
            {"github.last_error", "offline"}});
  // No token stored: nothing to delete is no failure.
  ASSERT_EQ(finish_void(mw_core_github_disconnect(core())).code, 0);
  // The sync row is kept and set to "false" instead of being removed with the others.
  EXPECT_EQ(rows(), (std::vector<local::MetaEntry>{{"github.sync.enabled", "false"}}));
  // This follows from the missing token alone; the remaining row plays no part in it.
  EXPECT_EQ(status(), Status{Status::Disconnected{}});
}

TEST_F(GitHubLink, DisconnectingWithoutANotebookStillDeletesTheToken) {
  ASSERT_EQ(store_token(kToken).code, 0);
  // The call reports the missing notebook, yet the token is gone afterwards. A failure here
  // therefore does not mean that nothing was changed, and deleting the token must not come to
  // depend on the notebook.
  expect_failure(finish_void(mw_core_github_disconnect(core())), FfiErrorKind::NotInitialized, "");
  EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(GitHubLink, TheSettingsNeedANotebook) {
  // All three futures are made before the first is finished. Making one succeeds even without a
  // notebook; the error comes out when the future is run to its end, which the loop does for each.
  const std::vector<std::pair<std::string_view, MwFuture*>> calls{
      {"set repo", mw_core_github_set_repo_config(core(), text("octo"), text("notes"), text("main"))},
      {"set error", mw_core_github_set_error(core(), text("offline"))},
      {"update last sync", mw_core_github_update_last_sync(core())},
  };
  for (const auto& [name, future] : calls) {
    SCOPED_TRACE(name);
    expect_failure(finish_void(future), FfiErrorKind::NotInitialized, "");
  }
}

}  // namespace
}  // namespace mw::ffi
