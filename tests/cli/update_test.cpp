// `marblewick update` end to end: the test build of the program, copied into
// a temporary home, updates itself from a loopback HTTPS server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/update/updater.hpp"
#include "tests/cli/child_process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/release_signing.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// The fixture gives the yanked and build paths default answers. This one has none, so a test calls
// publish() before it runs the program.
constexpr std::string_view latest_path = "/rest/v1/rpc/get_latest_release";
constexpr std::string_view yanked_path = "/rest/v1/rpc/check_version_yanked";
constexpr std::string_view build_path = "/builds/marblewick-9.0.0";

// The update runs here print these two lines before anything can fail, so the expected stdout of
// refused runs starts with them as well.
const std::string kStart = std::string("Marblewick v") + MW_VERSION + "\nChecking for updates...\n";

// The lines from the download on, for a build that installs.
std::string installing(const std::string& version) {
  // The leading newline makes the blank line that separates the release notes from the download. A
  // refused build stops after the "Downloading" line, so the failure cases spell that line out
  // instead of calling this.
  return "\nDownloading v" + version + "...\nVerified checksum and signature.\nInstalling...\nUpdated to v" + version +
         ". Restart marblewick to use the new version.\n";
}


// GoogleTest builds a new fixture for each test, so the home directory, the installed copy, the
// server's answers and its request log start fresh every time.
class UpdateCommand : public ::testing::Test {
 protected:
  UpdateCommand() {
    fs::create_directories(home_ / "bin");
    // The update overwrites the executable it runs from, so it is given a copy; the built test
    // binary stays as it was for the next test.
    fs::copy_file(MW_UPDATE_TEST_BINARY, installed_);
    // Set explicitly, so that the later checks for 0755 don't depend on the mode the build left on
    // the binary.
    fs::permissions(installed_, static_cast<fs::perms>(0755));
    original_ = read_file(installed_);
    // A build that differs from the installed one and still runs: the same
    // program with bytes after its end.
    new_build_ = original_ + "\nthe next release\n";
    // Defaults: the running version is not yanked and the download is the complete new build. A
    // test changes either by calling answer() again for the same path.
    server_.answer(std::string(yanked_path), {{.body = "false"}});
    server_.answer(std::string(build_path), {{.body = new_build_, .content_type = "application/octet-stream"}});
  }

  // A release that passes the updater's checks: checksum, signature and size are all computed from
  // new_build_. Tests take a copy and alter one field, so a refusal can only come from that field.
  nlohmann::ordered_json release() const {
    return {{"id", "rel-9"},
            {"version", "9.0.0"},
            {"platform", "linux"},
            {"arch", "x86_64"},
            {"download_url", server_.url(build_path)},
            {"checksum_sha256", build_checksum(new_build_)},
            {"signature_ed25519", publisher_.sign_hex(new_build_)},
            {"release_notes", "Faster sync."},
            {"min_required_version", nullptr},
            {"is_critical", false},
            {"is_yanked", false},
            {"file_size", new_build_.size()},
            {"released_at", "2026-12-01T00:00:00Z"}};
  }
  // A sanitizer build's executable is larger than any release the updater
  // takes in, so it cannot stand for a new build.
  bool build_too_large_to_download() const { return new_build_.size() > mw::update::max_build_bytes; }

  void publish(const nlohmann::ordered_json& release) {
    server_.answer(std::string(latest_path), {{.body = release.dump()}});
  }

  // Runs the installed copy, not the built binary, since that copy is what gets replaced. HOME
  // decides where the cache lands, which is why cache() is built from home_. The trust anchor and
  // resolve entries let the child reach the loopback server over HTTPS under its example host
  // name.
  ChildOutcome run_update(std::vector<std::string> args = {"update"}) {
    const auto transport = server_.transport();
    return run_child(installed_.string(), args,
                     {.env = {{"HOME", home_.path().string()},
                              {"MARBLEWICK_CONFIG_DIR", (home_ / ".marblewick").string()},
                              {"MARBLEWICK_UPDATE_SERVER", server_.url()},
                              {"MARBLEWICK_TEST_TRUST_ANCHORS", transport.ca_file},
                              {"MARBLEWICK_TEST_RESOLVE", transport.resolve.at(0)}}});
  }

  // Counts since the fixture was built, on an exact path match. A test that runs the program
  // several times has to compare the counts before and after.
  std::size_t requests_to(std::string_view path) const {
    std::size_t count = 0;
    for (const auto& request : server_.received()) count += request.path == path ? 1 : 0;
    return count;
  }

  fs::path cache() const { return home_ / ".cache" / "marblewick" / "updates"; }

  // Declared first because installed_ is initialised from it. Members are destroyed in reverse
  // order, so the directory also outlives the server.
  TempDir home_;
  fs::path installed_ = home_ / "bin" / "marblewick";
  std::string original_;
  std::string new_build_;
  // A fixed key from the fixtures, because the program under test is already built and accepts
  // this signer; a key generated at run time is refused, as the "signed by another key" case
  // shows.
  SigningKey publisher_ = SigningKey::from_pem_file(MW_UPDATE_FIXTURES "/signing_key.pem");
  LoopbackServer server_{LoopbackServer::Scheme::Https, "updates.example.test"};
};

TEST_F(UpdateCommand, ASignedBuildReplacesTheRunningExecutable) {
  if (build_too_large_to_download()) GTEST_SKIP() << "this executable is larger than a release may be";
  publish(release());
  const ChildOutcome outcome = run_update();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kStart +
                             "Update available: v9.0.0\n"
                             "\nRelease notes:\nFaster sync.\n" +
                             installing("9.0.0"));
  EXPECT_EQ(outcome.err, "");
  // Compared inside EXPECT_TRUE so that a failure doesn't print two whole executables. The other
  // comparisons of file contents do the same.
  EXPECT_TRUE(read_file(installed_) == new_build_);
  EXPECT_EQ(mode_of(installed_), 0755u);
  // After a successful install the downloaded file is gone, but its directory stays, open to the
  // owner only.
  EXPECT_FALSE(fs::exists(cache() / "marblewick-9.0.0-linux.bin"));
  EXPECT_EQ(mode_of(cache()), 0700u);

  // The lookups carry the build's own key; the download carries none.
  for (const auto& request : server_.received()) {
    SCOPED_TRACE(request.path);
    EXPECT_EQ(request.header("apikey"), request.path == build_path ? "" : "test-anon-key");
  }
  EXPECT_EQ(requests_to(build_path), 1u);

  // Shows that the replaced file still runs. It reports MW_VERSION and not 9.0.0 because the new
  // build is the same program with extra bytes at its end.
  const ChildOutcome again = run_child(installed_.string(), {"--version"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, std::string("marblewick ") + MW_VERSION + "\n");
}

TEST_F(UpdateCommand, EveryRefusedBuildLeavesTheExecutableAsItWas) {
  if (build_too_large_to_download()) GTEST_SKIP() << "this executable is larger than a release may be";
  // Its signature is well formed, so that case gets past the 64-byte length check and fails in the
  // verification itself.
  const SigningKey stranger = SigningKey::generate();
  auto changed = [&](const char* key, nlohmann::ordered_json value) {
    auto r = release();
    r[key] = std::move(value);
    return r;
  };
  std::string http_link = server_.url(build_path);
  http_link.replace(0, 5, "http");
  const std::string downloading = kStart +
                                  "Update available: v9.0.0\n"
                                  "\nRelease notes:\nFaster sync.\n"
                                  "\nDownloading v9.0.0...\n";
  // An empty build keeps the default answer. The error is matched as a prefix, because the text
  // after "Failed to read response: " is left open. Downloads is the number of build requests
  // expected in that case alone: the http link and the wrong platform are refused before any
  // request, so they expect 0. The connection cut halfway fails while reading, whereas the body
  // one byte short arrives whole and is caught by its checksum.
  const struct {
    std::string name;
    nlohmann::ordered_json release;
    std::optional<ServerAnswer> build;
    std::string out;
    std::string error;
    std::size_t downloads;
  } cases[] = {
      {"unsigned", changed("signature_ed25519", ""), std::nullopt, downloading,
       "Error: invalid signature: Signature must be 64 bytes\n", 1},
      {"signed by another key", changed("signature_ed25519", stranger.sign_hex(new_build_)), std::nullopt, downloading,
       "Error: invalid signature: Signature verification failed\n", 1},
      {"a connection closed early", release(), ServerAnswer{.body = new_build_, .close_after = new_build_.size() / 2},
       downloading, "Error: download failed: Failed to read response: ", 1},
      {"a short body", release(), ServerAnswer{.body = new_build_.substr(0, new_build_.size() - 1)}, downloading,
       "Error: checksum mismatch: expected " + build_checksum(new_build_) + ", got " +
           build_checksum(new_build_.substr(0, new_build_.size() - 1)) + "\n",
       1},
      {"an http link", changed("download_url", http_link), std::nullopt, downloading,
       "Error: download failed: download_url must use HTTPS\n", 0},
      {"a build for another platform", changed("platform", "macos"), std::nullopt, kStart,
       "Error: invalid response: Invalid release response: release is for macos, not linux\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = requests_to(build_path);
    publish(c.release);
    if (c.build) server_.answer(std::string(build_path), {*c.build});
    const ChildOutcome outcome = run_update();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_TRUE(outcome.err.starts_with(c.error)) << outcome.err;
    EXPECT_EQ(requests_to(build_path) - before, c.downloads);
    EXPECT_TRUE(read_file(installed_) == original_);
    EXPECT_EQ(mode_of(installed_), 0755u);
    // A case refused early may never create the cache. With an error code, is_empty() returns
    // false for a missing directory instead of throwing, and the second half then accepts it.
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(cache(), error) || !fs::exists(cache())) << c.name;
    // Puts the complete build back, so a cut or shortened answer doesn't carry over into the next
    // case.
    server_.answer(std::string(build_path), {{.body = new_build_, .content_type = "application/octet-stream"}});
  }
}

TEST_F(UpdateCommand, CheckOnlyReportsAndWritesNothing) {
  auto critical = release();
  critical["is_critical"] = true;
  publish(critical);
  const ChildOutcome outcome = run_update({"update", "--check"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kStart +
                             "Update available: v9.0.0 (critical security update)\n"
                             "\nRelease notes:\nFaster sync.\n"
                             "\nRun `marblewick update` to install.\n");
  EXPECT_EQ(requests_to(build_path), 0u);
  // Looks at the parent of the cache path, so even an empty directory left behind by a check would
  // fail here.
  EXPECT_FALSE(fs::exists(home_ / ".cache"));
  EXPECT_TRUE(read_file(installed_) == original_);
}

// The server's texts reach the terminal with nothing in them that drives it:
// no title set, no screen cleared, no line reordered.
TEST_F(UpdateCommand, TheServersTextsAreShownWithoutTheirControlCharacters) {
  // Has to be valid UTF-8, since dump() throws on anything else; that is why the control character
  // U+009B is written as the two bytes C2 9B.
  const std::string hostile = "\x1b]0;pwned\x07\x1b[2JFaster\r\n\u202Esync.\tdone\xC2\x9B";
  // Each control or reordering character becomes one U+FFFD, including the two-byte U+009B.
  // Newline and tab are kept, and the carriage return before the newline is dropped without a
  // replacement.
  const std::string shown = "\xEF\xBF\xBD]0;pwned\xEF\xBF\xBD\xEF\xBF\xBD[2JFaster\n\xEF\xBF\xBDsync.\tdone\xEF\xBF\xBD";
  auto noted = release();
  noted["release_notes"] = hostile;
  publish(noted);
  ChildOutcome outcome = run_update({"update", "--check"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kStart + "Update available: v9.0.0\n\nRelease notes:\n" + shown +
                             "\n\nRun `marblewick update` to install.\n");

  // The body of a failed reply ends up in the error message, so stderr needs the same filtering.
  // Finding the replaced text proves the body was really shown; without that, the check for no
  // escape character could pass on an empty message.
  server_.answer(std::string(latest_path), {{.status = 500, .body = hostile}});
  outcome = run_update({"update", "--check"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("\xEF\xBF\xBD[2JFaster"), std::string::npos) << outcome.err;

  // A reply past any release record's size is no answer at all.
  server_.answer(std::string(latest_path), {{.body = "\"" + std::string(std::size_t{2} << 20, 'x') + "\""}});
  // The body is a valid JSON string of 2097152 characters plus two quotes, so it is its size that
  // gets it refused, at the limit of 1048576 bytes.
  outcome = run_update({"update", "--check"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("larger than 1048576 bytes"), std::string::npos) << outcome.err;
}

// Withdrawn, the running version still never goes back to an older one.
TEST_F(UpdateCommand, AYankedVersionWithNothingNewerWarnsAndInstallsNothing) {
  auto older = release();
  older["version"] = "0.0.1";
  publish(older);
  server_.answer(std::string(yanked_path), {{.body = "true"}});
  const ChildOutcome outcome = run_update();
  // A yanked version with nothing to move to is a warning, not a failure, so the exit status stays
  // 0.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            kStart + "This version has been yanked due to critical issues. No newer release is available yet.\n");
  EXPECT_EQ(requests_to(build_path), 0u);
  EXPECT_TRUE(read_file(installed_) == original_);
}

// Withdrawn, with a newer release: that one is installed; its notes may be
// empty.
TEST_F(UpdateCommand, AYankedVersionInstallsTheNewerReleaseAndNotesMayBeEmpty) {
  if (build_too_large_to_download()) GTEST_SKIP() << "this executable is larger than a release may be";
  auto newer = release();
  // The heading is still printed, followed by an empty line where the notes would be, and then the
  // blank line that installing() begins with.
  newer["release_notes"] = "";
  publish(newer);
  server_.answer(std::string(yanked_path), {{.body = "true"}});
  const std::string version = newer["version"].get<std::string>();
  const ChildOutcome outcome = run_update();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kStart + "Update available: v" + version + " (current version yanked)\n" +
                             "\nRelease notes:\n\n" + installing(version));
  EXPECT_TRUE(read_file(installed_) == new_build_);
}

TEST_F(UpdateCommand, NothingNewerIsThreeLines) {
  auto same = release();
  same["version"] = MW_VERSION;
  // An equal version doesn't count as newer, and a record with no release_notes field at all is
  // still accepted.
  same.erase("release_notes");
  publish(same);
  const ChildOutcome outcome = run_update();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kStart + "You're on the latest version.\n");
  EXPECT_TRUE(read_file(installed_) == original_);
}

// The shipped program, with no seams: a plain http server is refused before
// anything is sent.
TEST(UpdateCommandShipped, AnHttpServerIsRefused) {
  // Uses no fixture: run_marblewick starts the shipped program, and no server is needed because
  // the address is refused by its scheme.
  TempDir home;
  const ChildOutcome outcome =
      run_marblewick({"update", "--check"}, {.env = {{"HOME", home.path().string()},
                                                     {"MARBLEWICK_CONFIG_DIR", (home / ".marblewick").string()},
                                                     {"MARBLEWICK_UPDATE_SERVER", "http://updates.example"}}});
  EXPECT_EQ(outcome.status, 1);
  // The opening lines come out before the server address is checked, so they appear even though
  // the run fails on its configuration.
  EXPECT_EQ(outcome.out, kStart);
  EXPECT_EQ(outcome.err, "Error: config: server_url must use HTTPS to protect update metadata integrity\n");
}

}  // namespace
}  // namespace mw::test
