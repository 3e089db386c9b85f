// The update check and the install through the C entries, against the
// tests' update server signing with the committed test key; the install
// replaces a copy of an executable in the test's folder.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/release.hpp"
#include "core/ffi/conversions.hpp"
#include "core/update/updater.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/update_check_outcome.hpp"
#include "tests/support/update_server.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;

// Runs update checks and installs against a server object living in the test, and compares the
// outcome, the requests that server received and the files left on disk. The fixture writes an old
// program as the executable and points the core at the server; calling trust again replaces that
// source. A test publishes a release, then either checks for it or passes the published record
// straight to the install, often after spoiling a field. Refusals are judged by their error kind
// and message, and by the old program still being in place.
constexpr std::string_view kHttpsRefusal = "config: server_url must use HTTPS to protect update metadata integrity";

// The cast to unsigned char is needed because toupper has undefined behaviour for negative values,
// which a plain char may hold.
std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class UpdateBoundary : public BoundaryTest {
 protected:
  // Tests read the executable back and compare it with this text to see whether an install touched
  // it.
  static constexpr std::string_view kOldProgram = "#!/bin/sh\necho \"marblewick 0.1.3\"\n";

  // The members are constructed before this body runs, so the server and the path are ready for
  // use. The mode is set explicitly because a newly written file would not be executable, and a
  // later test checks that the install keeps 0755.
  UpdateBoundary() {
    fs::create_directories(executable_.parent_path());
    write_file(executable_, kOldProgram);
    fs::permissions(executable_, fs::perms(0755));
    trust(server_.url());
  }

  // The update source the object uses: the tests' server under `url`, its
  // key, and the copy of the executable.
  void trust(std::string url) {
    // Only the address varies: the key and the transport stay those of server_, so a test can name
    // another address, or none, while the rest of the source stays valid. The call replaces the
    // source as a whole.
    core_->core->set_update_source({.server_url = std::move(url),
                                    .public_key = server_.public_key_hex(),
                                    .transport = server_.transport(),
                                    .executable = executable_,
                                    .package_lists = dir_ / "no-package-lists"});
  }

  // The release record the server serves, as the application hands it back.
  [[nodiscard]] ffi::FfiAppRelease published(const UpdateServer::Release& release) {
    // publish puts the release on the server and also returns its JSON, which goes through the
    // same record type and conversion as real data. A test can thus install without running a
    // check first.
    auto read = json::read<AppRelease>(server_.publish(release).dump());
    EXPECT_TRUE(read) << read.error().to_string();
    return read ? ffi::to_ffi(std::move(*read)) : ffi::FfiAppRelease{};
  }

  // The empty server argument leaves the choice to the environment variable and then to the source
  // given to trust.
  Finished install(const ffi::FfiAppRelease& release) {
    return finish_void(mw_core_download_and_install_update(core(), text(""), value(release)));
  }
  Finished check(std::string_view server_url, std::string_view channel = "stable") {
    return finish_buffer(mw_core_check_for_updates(core(), text(server_url), text(channel)));
  }
  // The check's outcome as "UpToDate", or its case and the release's version.
  [[nodiscard]] static std::string checked_outcome(const Finished& finished) {
    // error() is read only for code 1, and a failed call yields "failed", so the comparison in the
    // test fails too instead of decoding a missing result.
    EXPECT_EQ(finished.code, 0) << (finished.code == 1 ? finished.error().message : "");
    if (finished.code != 0) return "failed";
    return update_check_outcome(finished.value<ffi::FfiUpdateCheckResult>().value);
  }

  [[nodiscard]] fs::path cache() const { return dir_ / "home" / ".cache" / "marblewick" / "updates"; }
  // The error_code form of the iterator yields an empty list when the folder does not exist
  // instead of throwing. An empty result therefore covers both a cache that was not created and
  // one that was emptied.
  [[nodiscard]] std::vector<std::string> cached_files() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(cache(), error)) names.push_back(entry.path().filename().string());
    return names;
  }

  // These two variables are cleared for the fixture's lifetime, so values in the shell that runs
  // the tests cannot choose the server or add key headers.
  ScopedEnv no_anon_key_{"SUPABASE_ANON_KEY", std::nullopt};
  ScopedEnv no_server_override_{"MARBLEWICK_UPDATE_SERVER", std::nullopt};
  UpdateServer server_;
  fs::path executable_ = dir_ / "bin" / "marblewick";
};

TEST_F(UpdateBoundary, NoServerNamedAnywhereIsRefusedAsSuchBeforeAnythingIsSent) {
  trust("");
  const ffi::FfiAppRelease release = published({.version = "0.2.0"});
  const std::size_t downloads_before = server_.downloads();
  // Argument, variable and source are all empty here, so nothing is left to fall back on. Both
  // calls finish while the list is built, before the first pass of the loop.
  for (const Finished& refused : {check(""), install(release)}) {
    ASSERT_EQ(refused.code, 1);
    EXPECT_EQ(refused.error().kind, FfiErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message, "no update server: this build names none");
  }
  EXPECT_EQ(server_.downloads(), downloads_before);
  EXPECT_EQ(read_file(executable_), kOldProgram);
}

TEST_F(UpdateBoundary, AGoodReleaseReplacesTheExecutableKeepingItsMode) {
  const Finished installed = install(published({.version = "0.2.0"}));
  ASSERT_EQ(installed.code, 0) << installed.error().message;
  EXPECT_EQ(read_file(executable_), UpdateServer::build_reporting("0.2.0"));
  // The mask drops the file type bits and leaves the permissions. The cache folder below must be
  // open to its owner alone.
  EXPECT_EQ(mode_of(executable_) & 0777, 0755u);
  EXPECT_EQ(mode_of(cache()) & 0777, 0700u);
  // The download passes through the cache, and a finished install must leave no file behind there.
  EXPECT_TRUE(cached_files().empty());
  EXPECT_EQ(server_.downloads(), 1u);
}

TEST_F(UpdateBoundary, EveryRefusedReleaseWritesNothing) {
  const ffi::FfiAppRelease good = published({.version = "0.2.0"});
  // A case changes one field of a good record, so the refusal can be traced to that field. The
  // checksum case keeps the same digest in capitals, which shows that the comparison is exact; the
  // signature case uses the right key on the wrong bytes.
  const struct {
    std::string what;
    std::function<void(ffi::FfiAppRelease&)> spoil;
    std::string message;
    // Whether `message` is only the message's beginning.
    bool prefix;
    // Checksum and signature can only be judged on the downloaded bytes, so those cases count one
    // download. A bad version, link or platform is refused from the record alone, with none.
    bool fetched;
  } cases[] = {
      {"upper-case checksum", [](auto& r) { r.checksum_sha256 = upper_case(r.checksum_sha256); },
       "Download failed: checksum mismatch: expected " + upper_case(good.checksum_sha256) + ", got " +
           good.checksum_sha256,
       false, true},
      {"signature of other bytes", [this](auto& r) { r.signature_ed25519 = server_.publisher().sign_hex("other"); },
       "Download failed: invalid signature: ", true, true},
      {"a version naming a path", [](auto& r) { r.version = "../x"; },
       "Download failed: invalid version: Invalid release version: ", true, false},
      {"an http link", [](auto& r) { r.download_url = "http://" + r.download_url.substr(std::string("https://").size()); },
       "Download failed: download failed: download_url must use HTTPS", false, false},
      {"another platform's build", [](auto& r) { r.platform = ffi::FfiAppPlatform::MacOs; },
       "Download failed: download failed: release is for macos, not linux", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case keeps one case's damage out of the next.
    ffi::FfiAppRelease release = good;
    c.spoil(release);
    const std::size_t downloads_before = server_.downloads();
    const Finished installed = install(release);
    ASSERT_EQ(installed.code, 1);
    const ffi::FfiError error = installed.error();
    EXPECT_EQ(error.kind, FfiErrorKind::NetworkError);
    if (c.prefix) {
      EXPECT_TRUE(error.message.starts_with(c.message)) << error.message;
    } else {
      EXPECT_EQ(error.message, c.message);
    }
    EXPECT_EQ(server_.downloads() - downloads_before, c.fetched ? 1u : 0u);
    EXPECT_EQ(read_file(executable_), kOldProgram);
    EXPECT_TRUE(cached_files().empty());
  }
}

TEST_F(UpdateBoundary, OnlyAnHttpsServerIsAsked) {
  const std::string url = server_.url();
  for (const std::string& refused : {"http://" + url.substr(std::string("https://").size()),
                                     "HTTPS://" + url.substr(std::string("https://").size())}) {
    SCOPED_TRACE(refused);
    expect_failure(check(refused), FfiErrorKind::NetworkError, kHttpsRefusal);
  }
  EXPECT_TRUE(server_.received().empty());
}

TEST_F(UpdateBoundary, TheServerUrlIsUsedAsGiven) {
  const Finished checked = check(server_.url("/"));
  // The trailing slash is not trimmed before the path is joined on, which gives the double slash.
  // The server has no answer for that path, hence the 404 below.
  EXPECT_EQ(server_.requests_to("//rest/v1/rpc/get_latest_release").size(), 1u);
  expect_failure(checked, FfiErrorKind::NetworkError,
                 "supabase: Update check failed with status 404 Not Found: no answer");
}

TEST_F(UpdateBoundary, TheServerIsTheArgumentElseTheVariableElseTheSources) {
  // Neither of these is ever asked.
  trust("https://unused.example.test");
  {
    // Argument, variable and source all name a server here, and only the argument's may be asked.
    const ScopedEnv variable("MARBLEWICK_UPDATE_SERVER", "https://also-unused.example.test");
    EXPECT_EQ(checked_outcome(check(server_.url())), "UpToDate");
  }
  {
    // With an empty argument the variable comes next, ahead of the source, which still names the
    // unused address.
    const ScopedEnv variable("MARBLEWICK_UPDATE_SERVER", server_.url());
    EXPECT_EQ(checked_outcome(check("")), "UpToDate");
  }
  // The variable's scope has ended, so the source is the last one left. The count below adds up to
  // three, one request for each of the three checks.
  trust(server_.url());
  EXPECT_EQ(checked_outcome(check("")), "UpToDate");
  EXPECT_EQ(server_.requests_to(UpdateServer::latest_path).size(), 3u);
}

TEST_F(UpdateBoundary, TheCheckAsksForThisMachinesBuildOnTheNamedChannel) {
  const struct {
    std::string given;
    std::string sent;
  } cases[] = {{"stable", "stable"}, {"beta", "beta"}, {"alpha", "alpha"}, {"Beta", "stable"}, {"nightly", "stable"}};
  // Channel names are matched exactly: "Beta" and the unknown "nightly" are both sent as "stable"
  // and not refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // A new server per case starts with no recorded requests, so exactly one is expected and the
    // front one belongs to this case.
    UpdateServer server;
    core_->core->set_update_source({.server_url = server.url(),
                                    .public_key = server.public_key_hex(),
                                    .transport = server.transport(),
                                    .executable = executable_});
    EXPECT_EQ(checked_outcome(check("", c.given)), "UpToDate");
    const auto sent = server.requests_to(UpdateServer::latest_path);
    ASSERT_EQ(sent.size(), 1u);
    const auto body = nlohmann::json::parse(sent.front().body);
    EXPECT_EQ(body.at("p_channel"), c.sent);
    EXPECT_EQ(body.at("p_platform"), "linux");
    const auto arch = update::build_arch();
    // When the build has no known architecture, the field is still sent with an explicit null;
    // at() would throw if it were left out.
    EXPECT_EQ(body.at("p_arch"), arch ? nlohmann::json(*arch) : nlohmann::json(nullptr));
  }
}

TEST_F(UpdateBoundary, TheClientKeyIsSentOnlyWhenSet) {
  server_.publish({.version = "0.2.0"});
  EXPECT_EQ(checked_outcome(check(server_.url())), "UpdateAvailable 0.2.0");
  for (const auto& request : server_.received()) {
    SCOPED_TRACE(request.path);
    EXPECT_EQ(request.header_count("apikey"), 0u);
    EXPECT_EQ(request.header_count("Authorization"), 0u);
  }
  const ScopedEnv key("SUPABASE_ANON_KEY", "anon-key");
  const std::size_t before = server_.received().size();
  EXPECT_EQ(checked_outcome(check(server_.url())), "UpdateAvailable 0.2.0");
  const auto received = server_.received();
  // A check that finds a newer release sends two requests, one for the latest release and one
  // asking whether the running version was withdrawn. Both must carry the key.
  ASSERT_EQ(received.size(), before + 2);
  for (std::size_t i = before; i < received.size(); ++i) {
    EXPECT_EQ(received[i].header("apikey"), "anon-key");
    EXPECT_EQ(received[i].header("Authorization"), "Bearer anon-key");
  }
}

TEST_F(UpdateBoundary, NoReleaseIsUpToDateWithoutAskingWhetherThisOneWasWithdrawn) {
  EXPECT_EQ(checked_outcome(check(server_.url())), "UpToDate");
  EXPECT_EQ(server_.requests_to(UpdateServer::latest_path).size(), 1u);
  // With no release on offer the check ends after its first request.
  EXPECT_TRUE(server_.requests_to(UpdateServer::yanked_path).empty());
}

TEST_F(UpdateBoundary, ReleasesAreOrderedAsVersions) {
  // The running version is 0.1.3. As versions, 0.1.3-rc.1 comes before it and 0.1.4-beta.1 after
  // it, whereas a plain text comparison would rank 0.1.3-rc.1 higher and offer it as an update.
  const struct {
    UpdateServer::Release release;
    std::string outcome;
  } cases[] = {
      {{.version = "0.1.3-rc.1"}, "UpToDate"},
      {{.version = "0.1.3"}, "UpToDate"},
      {{.version = "0.1.2"}, "UpToDate"},
      {{.version = "0.1.4-beta.1"}, "UpdateAvailable 0.1.4-beta.1"},
      {{.version = "0.2.0", .critical = true}, "CriticalUpdate 0.2.0"},
      {{.version = "0.2.0", .yanked = true}, "VersionYanked 0.2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release.version);
    server_.publish(c.release);
    EXPECT_EQ(checked_outcome(check(server_.url())), c.outcome);
  }
}

TEST_F(UpdateBoundary, AFailedWithdrawalLookupIsOnlyAWarning) {
  server_.publish({.version = "0.2.0"});
  // Only the withdrawal path fails; the latest release is still served. The check must therefore
  // give its normal outcome and leave the failure in the log.
  server_.server().answer(std::string(UpdateServer::yanked_path), {{.status = 500, .body = "broken"}});
  LogCapture log;
  EXPECT_EQ(checked_outcome(check(server_.url())), "UpdateAvailable 0.2.0");
  EXPECT_TRUE(log.has("warning Failed to check if current version is yanked: supabase: Yanked status check failed "
                      "with status 500 Internal Server Error"))
      << log.text();
}

TEST_F(UpdateBoundary, RefusedAnswersKeepTheirKindInTheMessage) {
  // Characters, not bytes, are cut: each of these is two bytes.
  std::string long_body;
  // 300 characters make 600 bytes, and the message keeps 200 characters, or 400 bytes. Cutting at
  // 200 bytes would leave only 100 characters.
  for (int i = 0; i < 300; ++i) long_body += "\u00e9";
  std::string first_200;
  for (int i = 0; i < 200; ++i) first_200 += "\u00e9";
  server_.server().answer(std::string(UpdateServer::latest_path), {{.status = 404, .body = long_body}});
  expect_failure(check(server_.url()), FfiErrorKind::NetworkError,
                 "supabase: Update check failed with status 404 Not Found: " + first_200);

  // An empty body is not a status failure but an unreadable answer, so the message starts
  // differently. Only its beginning is compared, because the parser's own text follows.
  server_.server().answer(std::string(UpdateServer::latest_path), {{.body = ""}});
  const Finished empty = check(server_.url());
  ASSERT_EQ(empty.code, 1);
  EXPECT_EQ(empty.error().kind, FfiErrorKind::NetworkError);
  EXPECT_TRUE(empty.error().message.starts_with("invalid response: Invalid release response: "))
      << empty.error().message;
}

TEST_F(UpdateBoundary, TheReleaseQueriesNeedANotebookAndTheLocalOneRefusesThem) {
  // The calls are stored as functions because they run twice: first with no notebook, then with
  // the local one open.
  const struct {
    std::string what;
    std::function<Finished()> call;
  } calls[] = {
      {"get_latest_release",
       [this] {
         return finish_buffer(mw_core_get_latest_release(core(), text("linux"), value(std::optional<std::string>("x86_64")),
                                                         text("stable")));
       }},
      {"get_app_release", [this] { return finish_buffer(mw_core_get_app_release(core(), text("0.2.0"), text("linux"))); }},
      {"get_device_version", [this] { return finish_buffer(mw_core_get_device_version(core(), text("device-1"))); }},
      {"record_update_check", [this] { return finish_void(mw_core_record_update_check(core(), text("device-1"))); }},
  };
  for (const auto& c : calls) expect_failure(c.call(), FfiErrorKind::NotInitialized, "", c.what);
  // From here on the same calls get past the notebook check, and the refusal comes from the local
  // notebook itself, so the kind changes from NotInitialized to DatabaseError.
  adopt_notebook(dir_ / "data");
  for (const auto& c : calls) {
    expect_failure(c.call(), FfiErrorKind::DatabaseError,
                   "unsupported operation: app updates not supported in local mode", c.what);
  }
  EXPECT_TRUE(server_.received().empty());
}

}  // namespace
}  // namespace mw::test
