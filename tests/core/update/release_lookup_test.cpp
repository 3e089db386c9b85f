/*
 * Runs update checks against queued replies and turns each result into a line of text that can be
 * compared. A check asks for the latest release first and, once that reply has been read as a
 * usable release, whether the running version is withdrawn. Replies are handed out in the order
 * they were queued, so the release has to be queued before the yes or no. A bad first reply ends
 * the check with an error, while a bad second one is only logged. The last tests cover the default
 * configuration.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/update/updater.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/recording_http_client.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/update_check_outcome.hpp"

namespace mw::update {
namespace {

using Http = test::RecordingHttpClient;

constexpr std::string_view latest_path = "/rest/v1/rpc/get_latest_release";
constexpr std::string_view yanked_path = "/rest/v1/rpc/check_version_yanked";

// The order of the members matters: ordered_json keeps it, and release_array turns it into
// positions. The default version is far above the running one, so it counts as newer.
nlohmann::ordered_json release_object(std::string version = "999.0.0") {
  return {{"id", "rel-1"},
          {"version", std::move(version)},
          {"platform", "linux"},
          {"arch", "x86_64"},
          {"download_url", "https://downloads.example/marblewick"},
          {"checksum_sha256", std::string(64, 'a')},
          {"signature_ed25519", std::string(128, 'b')},
          {"release_notes", "Faster."},
          {"min_required_version", nullptr},
          {"is_critical", false},
          {"is_yanked", false},
          {"file_size", 1024},
          {"released_at", "2026-12-01T00:00:00Z"}};
}

// The same values as an array in field order, `count` of them.
std::string release_array(std::size_t count) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  const nlohmann::ordered_json object = release_object();
  for (const auto& [key, value] : object.items()) {
    // The loop goes on but adds nothing once count is reached: 12 leaves out released_at, the last
    // member, and a count above 13 still gives 13.
    if (array.size() < count) array.push_back(value);
  }
  return array.dump();
}

// The client is handed to the updater, so http is good only as long as the updater beside it.
// Tests take both apart with a structured binding.
struct Lookup {
  Http* http;
  Updater updater;
};

// Without an arch the request carries a JSON null for it, not a missing member.
Lookup make_updater(std::string server_url = "https://updates.example", std::optional<std::string> key = "anon-key",
                    std::optional<std::string> arch = std::nullopt) {
  UpdaterConfig config;
  config.server_url = std::move(server_url);
  config.anon_key = std::move(key);
  config.arch = std::move(arch);
  auto http = std::make_unique<Http>();
  Http* raw = http.get();
  return {raw, Updater(std::move(config), std::move(http))};
}

std::string outcome(const UpdateCheckResult& result) { return test::update_check_outcome(result.outcome); }

// Puts failures and results into the same kind of text, so one table can expect either.
std::string outcome(const Result<UpdateCheckResult>& result) {
  return result ? outcome(*result) : "error: " + result.error().display();
}

TEST(ReleaseLookup, BothCallsCarrySortedBodiesAndTheKey) {
  auto [http, updater] = make_updater();
  http->answer({.body = release_object().dump()});
  http->answer({.body = "false"});
  EXPECT_EQ(outcome(updater.check_for_updates()), "UpdateAvailable 999.0.0");

  const auto sent = http->sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].url, "https://updates.example" + std::string(latest_path));
  // Bodies are compared as exact text, so the members have to come in alphabetical order. The
  // second call sends the running version and no channel.
  EXPECT_EQ(sent[0].body, R"({"p_arch":null,"p_channel":"stable","p_platform":"linux"})");
  EXPECT_EQ(sent[1].url, "https://updates.example" + std::string(yanked_path));
  EXPECT_EQ(sent[1].body,
            R"({"p_arch":null,"p_platform":"linux","p_version":")" + std::string(current_version()) + R"("})");
  for (const auto& request : sent) {
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("apikey"), "anon-key");
    EXPECT_EQ(request.header("Authorization"), "Bearer anon-key");
    EXPECT_EQ(request.limits.connect_timeout, std::chrono::seconds(10));
    EXPECT_EQ(request.limits.timeout, std::chrono::seconds(30));
  }
}

TEST(ReleaseLookup, WithoutAKeyNeitherHeaderIsSent) {
  auto [http, updater] = make_updater("https://updates.example", std::nullopt, "x86_64");
  // A reply of null means there is no release. The check then ends without asking about the
  // running version, so one reply is enough.
  http->answer({.body = "null"});
  EXPECT_EQ(outcome(updater.check_for_updates()), "UpToDate");
  const auto sent = http->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"p_arch":"x86_64","p_channel":"stable","p_platform":"linux"})");
  EXPECT_EQ(sent[0].header_count("apikey"), 0u);
  EXPECT_EQ(sent[0].header_count("Authorization"), 0u);
}

TEST(ReleaseLookup, OnlyAnHttpsServerIsAsked) {
  for (const std::string url : {"http://updates.example", "HTTPS://updates.example", "", "https:/updates.example",
                                " https://updates.example"}) {
    SCOPED_TRACE(url);
    auto [http, updater] = make_updater(url);
    EXPECT_EQ(outcome(updater.check_for_updates()),
              "error: config: server_url must use HTTPS to protect update metadata integrity");
    EXPECT_TRUE(http->sent().empty());
  }
  // Nothing after the scheme is examined here, so the bare prefix passes and one request goes out.
  // Its outcome does not matter to this test.
  auto [http, updater] = make_updater("https://");
  (void)updater.check_for_updates();
  EXPECT_EQ(http->sent().size(), 1u);
}

TEST(ReleaseLookup, TheRpcPathIsAppendedAsItIs) {
  auto [http, updater] = make_updater("https://updates.example/");
  http->answer({.body = "null"});
  (void)updater.check_for_updates();
  ASSERT_EQ(http->sent().size(), 1u);
  // The slash at the end of the server address is kept, which gives two in a row.
  EXPECT_EQ(http->sent()[0].url, "https://updates.example//rest/v1/rpc/get_latest_release");
}

TEST(ReleaseLookup, AFailedReplyShowsItsStatusAndTwoHundredCharacters) {
  std::string body;
  // The body is 300 characters in 600 bytes. The message keeps 200 characters, which are 400
  // bytes; a limit counted in bytes would keep only 100 of them.
  for (int i = 0; i < 300; ++i) body += "\xc3\xa9";  // é, two bytes each
  std::string cut;
  for (int i = 0; i < 200; ++i) cut += "\xc3\xa9";
  auto [http, updater] = make_updater();
  http->answer({.status = 404, .body = body, .content_type = "text/plain"});
  EXPECT_EQ(outcome(updater.check_for_updates()),
            "error: supabase: Update check failed with status 404 Not Found: " + cut);
  EXPECT_EQ(http->sent().size(), 1u);
}

TEST(ReleaseLookup, ATransportFailureIsTheClientsText) {
  auto [http, updater] = make_updater();
  // The client's message appears after the prefix, and its numeric code is not shown.
  http->fail(Error::network(HttpError{.code = 7, .message = "Failed to connect to updates.example"}));
  EXPECT_EQ(outcome(updater.check_for_updates()),
            "error: supabase: Failed to check for updates: Failed to connect to updates.example");
}

TEST(ReleaseLookup, RepliesAreReadStrictly) {
  // Replaces one member of an otherwise good release, so a row differs from the accepted reply in
  // a single value.
  auto with = [](const char* key, nlohmann::ordered_json value) {
    auto object = release_object();
    object[key] = std::move(value);
    return object.dump();
  };
  const std::string current(current_version());
  std::string duplicate = release_object().dump();
  // The second version is inserted into the text just before the closing brace, because the JSON
  // object itself would overwrite the first one instead of keeping both.
  duplicate.insert(duplicate.size() - 1, R"(,"version":"1000.0.0")");
  auto missing = release_object();
  missing.erase("id");
  auto critical_old = release_object("0.0.1");
  critical_old["is_critical"] = true;
  auto without_optionals = release_object();
  // These three may be absent from an object. The array form has no names, so there all 13
  // positions are needed.
  for (const char* key : {"arch", "release_notes", "min_required_version"}) without_optionals.erase(key);

  // The expected text is only a beginning, so details such as the column of a parse error are left
  // open. The number of requests shows where the check stopped: 1 when the release was refused or
  // null, 2 when it was read. An older or equal version still costs 2, since the running one may
  // be withdrawn.
  const struct {
    std::string name;
    std::string body;
    std::string expected;
    std::size_t requests;
  } cases[] = {
      {"a release object", release_object().dump(), "UpdateAvailable 999.0.0", 2},
      {"without the optional members", without_optionals.dump(), "UpdateAvailable 999.0.0", 2},
      {"the 13-element array", release_array(13), "UpdateAvailable 999.0.0", 2},
      {"a 12-element array", release_array(12),
       "error: invalid response: Invalid release response: invalid length 12, expected struct AppRelease with 13 "
       "elements at line 1 column ",
       1},
      {"null with blanks", " \n\tnull \r\n", "UpToDate", 1},
      {"an empty array", "[]",
       "error: invalid response: Invalid release response: invalid length 0, expected struct AppRelease with 13 "
       "elements at line 1 column ",
       1},
      {"an array of objects", "[" + release_object().dump() + "]",
       "error: invalid response: Invalid release response: ", 1},
      {"a duplicate member", duplicate, "error: invalid response: Invalid release response: duplicate field `version`",
       1},
      {"a missing member", missing.dump(), "error: invalid response: Invalid release response: missing field `id`", 1},
      {"something after the record", release_object().dump() + " x",
       "error: invalid response: Invalid release response: ", 1},
      {"not JSON", "<html>", "error: invalid response: Invalid release response: ", 1},
      {"another platform", with("platform", "macos"),
       "error: invalid response: Invalid release response: release is for macos, not linux", 1},
      {"the running version", with("version", current), "UpToDate", 2},
      {"an older version", with("version", "0.0.1"), "UpToDate", 2},
      {"a critical release", with("is_critical", true), "CriticalUpdate 999.0.0", 2},
      {"a critical older release", critical_old.dump(), "UpToDate", 2},
      {"a version with a v", with("version", "v999.0.0"),
       "error: invalid version: Invalid release version: unexpected character 'v' at position 0, expected the major "
       "version number",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [http, updater] = make_updater();
    http->answer({.body = c.body});
    // Queued for every row, and left unused in those that stop after the first reply.
    http->answer({.body = "false"});
    const std::string got = outcome(updater.check_for_updates());
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
    EXPECT_EQ(http->sent().size(), c.requests);
  }
}

TEST(ReleaseLookup, AFailedYankedLookupWarnsAndTheVersionsDecide) {
  // The yes or no has to be a single JSON boolean: a string is refused, and so is a second value
  // after the first.
  const struct {
    std::string name;
    Http::Answer answer;
    std::string warning;
  } cases[] = {
      {"a failed status",
       {.status = 500, .body = "down"},
       "warning Failed to check if current version is yanked: supabase: Yanked status check failed with status 500 "
       "Internal Server Error"},
      {"not a boolean",
       {.body = R"("yes")"},
       "warning Failed to check if current version is yanked: invalid response: Invalid yanked status response: "},
      {"two booleans",
       {.body = "true false"},
       "warning Failed to check if current version is yanked: invalid response: Invalid yanked status response: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture has to exist before the check runs, since the warning is the only trace of the
    // failed lookup.
    test::LogCapture log;
    auto [http, updater] = make_updater();
    http->answer({.body = release_object().dump()});
    http->answer(c.answer);
    EXPECT_EQ(outcome(updater.check_for_updates()), "UpdateAvailable 999.0.0");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(c.warning)) << lines[0];
  }
}

// Whatever the server says of the running version, an install never goes
// back, and a release that is withdrawn itself is never offered.
TEST(ReleaseLookup, OnlyANewerReleaseNotItselfWithdrawnIsOffered) {
  struct Case {
    std::string version;
    bool release_yanked;
    bool current_yanked;
    std::string outcome;
  };
  const std::string current(current_version());
  // Every release here is marked critical, which shows the order of the rules. A withdrawn running
  // version is reported ahead of a critical update, and it names a release only if that one is
  // newer and not withdrawn. With a running version in good standing, the same two conditions
  // decide between the critical update and none.
  const std::vector<Case> cases = {
      {"0.0.1", false, true, "VersionYanked, nothing newer"},
      {current, false, true, "VersionYanked, nothing newer"},
      {"999.0.0", false, true, "VersionYanked 999.0.0"},
      {"999.0.0", true, true, "VersionYanked, nothing newer"},
      {"0.0.1", false, false, "UpToDate"},
      {"0.0.1", true, false, "UpToDate"},
      {"999.0.0", true, false, "UpToDate"},
      {"999.0.0", false, false, "CriticalUpdate 999.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + (c.release_yanked ? " withdrawn" : "") + (c.current_yanked ? ", running one withdrawn" : ""));
    auto [http, updater] = make_updater();
    auto release = release_object(c.version);
    release["is_critical"] = true;
    release["is_yanked"] = c.release_yanked;
    http->answer({.body = release.dump()});
    // The blanks around true check that white space is allowed next to the boolean.
    http->answer({.body = c.current_yanked ? " true " : "false"});
    EXPECT_EQ(outcome(updater.check_for_updates()), c.outcome);
  }
}

TEST(UpdaterConfig, DefaultsAskForThisBuildAndCacheInTheUserCache) {
  platform::UserPaths paths = platform::UserPaths::at_home("/home/someone");
  UpdaterConfig config = UpdaterConfig::defaults(paths);
  EXPECT_EQ(config.server_url, "");
  EXPECT_EQ(config.cache_dir, "/home/someone/.cache/marblewick/updates");
  EXPECT_EQ(config.platform, AppPlatform::Linux);
  EXPECT_EQ(config.channel, UpdateChannel::Stable);
  EXPECT_EQ(config.arch, build_arch());
  EXPECT_EQ(config.public_key, "");
  // A cache folder set by the user takes the place of .cache in the home folder. With neither
  // known, as in the empty paths below, the cache falls back to /tmp.
  paths.xdg_cache_home = "/var/cache/someone";
  EXPECT_EQ(UpdaterConfig::defaults(paths).cache_dir, "/var/cache/someone/marblewick/updates");
  EXPECT_EQ(UpdaterConfig::defaults(platform::UserPaths{}).cache_dir, "/tmp/marblewick/updates");
#if defined(__x86_64__)
  EXPECT_EQ(build_arch(), "x86_64");
#endif
}

TEST(UpdaterConfig, TheKeyComesFromTheEnvironmentWhenItIsText) {
  const struct {
    std::optional<std::string> variable;
    // The bytes ff fe are not valid UTF-8, so the variable is treated as if it held no key and the
    // defaults still succeed.
    std::optional<std::string> key;
  } cases[] = {{std::nullopt, std::nullopt}, {"public-key", "public-key"}, {"\xff\xfe", std::nullopt}};
  for (const auto& c : cases) {
    const test::ScopedEnv env("SUPABASE_ANON_KEY", c.variable);
    EXPECT_EQ(UpdaterConfig::defaults(platform::UserPaths{}).anon_key, c.key);
  }
}

}  // namespace
}  // namespace mw::update
