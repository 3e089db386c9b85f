// This machine's device name and its token file, and its registration with
// the emulator.

#include "core/daemon/device_identity.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/net/curl_http_client.hpp"
#include "core/platform/host.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string rather than an error, so a missing token file
// shows up as a failed comparison in the test that reads it.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads the file. Old content is truncated.
void write_file(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// The form of a freshly made token: exactly 12 hex digits, lower case only. A stored token may
// also use upper case, so this check fits new tokens, not whatever a file may hold.
bool is_new_token(const std::string& token) {
  return token.size() == 12 &&
         std::ranges::all_of(token, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each case runs both steps: daemon_host_part trims and repairs the host or falls back to a word,
// then daemon_cloud_device_name shortens it to leave room for the dash and token. With a
// 12-character token the host keeps 100 - 1 - 12 = 87 characters; without a token it may fill all
// 100.
TEST(DaemonDeviceName, HostPartAndTokenFitOneHundredCharacters) {
  const std::optional<std::string> token = "0123456789ab";
  struct Case {
    const char* what;
    std::optional<std::string> host;
    std::optional<std::string> token;
    std::string name;
  };
  // Lengths count characters: the two-byte character repeated 87 times plus the 13-character tail
  // is 187 bytes, yet still 100 characters. A byte that isn't UTF-8 becomes the replacement
  // character, EF BF BD. The last case goes over the limit, 1 + 1 + 99 = 101, because the host is
  // never cut to nothing.
  const Case cases[] = {
      {"plain", "box", token, "box-0123456789ab"},
      {"blanks around", " \t box\n", token, "box-0123456789ab"},
      {"only blanks", "   ", token, "daemon-0123456789ab"},
      {"unreadable", std::nullopt, token, "daemon-0123456789ab"},
      {"120 characters", std::string(120, 'h'), token, std::string(87, 'h') + "-0123456789ab"},
      {"characters, not bytes", repeated("\xC3\xA9", 120), token, repeated("\xC3\xA9", 87) + "-0123456789ab"},
      {"not UTF-8", "b\xFFx", token, "b\xEF\xBF\xBDx-0123456789ab"},
      {"no token", std::string(120, 'h'), std::nullopt, std::string(100, 'h')},
      {"no token, blank host", " ", std::nullopt, "daemon"},
      {"a token of 99 characters keeps one host character", "box", std::string(99, 't'), "b-" + std::string(99, 't')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daemon_cloud_device_name(daemon_host_part(c.host), c.token), c.name) << c.what;
  }
}

// The second argument replaces the default word "daemon" only when the host is blank or missing; a
// usable host name still wins over it.
TEST(DaemonDeviceName, AnotherKindOfNameFallsBackToItsOwnWord) {
  EXPECT_EQ(daemon_host_part(" \t ", "device"), "device");
  EXPECT_EQ(daemon_host_part(std::nullopt, "device"), "device");
  EXPECT_EQ(daemon_host_part(" box ", "device"), "box");
}

// Members are built in declaration order, so config and file can derive from dir. Each test gets
// its own fixture, hence an empty directory and an empty log.
class DeviceToken : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path config = dir / "config";
  fs::path file = config / "daemon_device_token";
  test::LogCapture log;

  void SetUp() override { fs::create_directories(config); }
};

TEST_F(DeviceToken, AMissingFileIsCreatedSilently) {
  const auto token = daemon_device_token(config);
  ASSERT_TRUE(token);
  EXPECT_TRUE(is_new_token(*token)) << *token;
  EXPECT_EQ(read_file(file), *token);
  EXPECT_EQ(test::mode_of(file), 0600u) << "readable by this user only, like the directory's other files";
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(daemon_device_token(config), token) << "the next run finds it";
}

// Upper case and a trailing line feed are accepted. Lower-casing applies to the returned value
// alone; the file isn't rewritten.
TEST_F(DeviceToken, AnAcceptedFileIsUsedInLowerCaseAndLeftAsItIs) {
  write_file(file, "0123456789AB\n");
  EXPECT_EQ(daemon_device_token(config), "0123456789ab");
  EXPECT_EQ(read_file(file), "0123456789AB\n");
  EXPECT_EQ(log.text(), "");
}

// An accepted file an earlier build left open to the group or to others is
// the owner's alone once read; its token stays.
TEST_F(DeviceToken, AnAcceptedFileOpenToOthersIsMadePrivateWhenRead) {
  // 0400 has to come last: write_file at the start of another round would need the owner's write
  // permission, which that mode takes away.
  for (const unsigned mode : {0644u, 0640u, 0604u, 0666u, 0600u, 0400u}) {
    write_file(file, "0123456789ab");
    fs::permissions(file, static_cast<fs::perms>(mode));
    EXPECT_EQ(daemon_device_token(config), "0123456789ab") << std::oct << mode;
    // Only the group and other bits decide. 0644 & 0077 is 0044, so the file becomes 0600; 0400 &
    // 0077 is 0, so the mode stays 0400 and isn't widened to 0600.
    EXPECT_EQ(test::mode_of(file), (mode & 0077u) != 0 ? 0600u : mode) << std::oct << mode;
    EXPECT_EQ(read_file(file), "0123456789ab");
  }
  EXPECT_EQ(log.text(), "");
}

TEST_F(DeviceToken, AnInvalidFileIsReplacedByANewToken) {
  // In turn: 11 digits, 13 digits, a letter past f, 12 bytes that aren't all hex digits, and an
  // empty file. Unlike a missing file, an empty one counts as invalid and is warned about.
  for (const std::string_view bad : {"0123456789a", "0123456789abc", "0123456789ag", "0123456789\xC3\xA9", ""}) {
    write_file(file, bad);
    const auto token = daemon_device_token(config);
    ASSERT_TRUE(token) << bad;
    EXPECT_TRUE(is_new_token(*token)) << bad;
    EXPECT_EQ(read_file(file), *token) << bad;
  }
  const std::string warning = "warning Invalid daemon device token at " + file.string() + " - regenerating";
  // The log gathers over the whole loop, so five equal lines mean one warning for each bad value
  // and none from the writes.
  EXPECT_EQ(log.lines(), std::vector<std::string>(5, warning));
}

// Bytes that aren't UTF-8 count as a failed read, with a different warning from the one for
// readable text of the wrong form. The outcome is the same: a new token is stored.
TEST_F(DeviceToken, AFileThatCannotBeReadIsReplaced) {
  write_file(file, "\xFF\xFE not text");
  const auto token = daemon_device_token(config);
  ASSERT_TRUE(token);
  EXPECT_EQ(read_file(file), *token);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("warning Failed reading daemon device token " + file.string() + ": "))
      << log.text();
}

// The link's target holds a valid token, so getting none back shows the link wasn't followed. The
// refused read leads on to an attempt to write a new token, which is refused too, hence two
// warnings in that order.
TEST_F(DeviceToken, ALinkAtTheFileIsNeitherReadNorWrittenThrough) {
  write_file(dir / "elsewhere", "0123456789ab");
  fs::create_symlink(dir / "elsewhere", file);
  EXPECT_FALSE(daemon_device_token(config));
  EXPECT_EQ(read_file(dir / "elsewhere"), "0123456789ab");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("warning Failed reading daemon device token ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("warning Failed writing daemon device token " + file.string() + ": ")) << lines[1];
}

TEST_F(DeviceToken, ADirectoryThatCannotBeCreatedGivesNoToken) {
  write_file(dir / "plain", "");
  EXPECT_FALSE(daemon_device_token(dir / "plain" / "config"));
  // The read fails first: a file stands where a directory should be.
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("warning Failed reading daemon device token ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("warning Failed creating daemon config directory " +
                                   (dir / "plain" / "config").string() + ": "))
      << lines[1];
}

// Declaration order matters: the emulator and its user must exist before the initializer of client
// calls signed_in, which connects with that user's password.
class DeviceRegistration : public ::testing::Test {
 protected:
  static constexpr const char* password = "passphrase123";

  test::cloud::CloudEmulator emulator;
  std::string user_id = emulator.auth().add_user("a@example.com", password);
  test::TempDir home;
  std::unique_ptr<supabase::SupabaseClient> client = signed_in();
  // Computed from the real host name, so the expected device names hold on whichever machine runs
  // the tests.
  std::string host = daemon_host_part(platform::host_name());

  // Each call connects a separate client for the same user, which lets a test play a second run or
  // another program. A refused connection is recorded as a failure and gives null.
  std::unique_ptr<supabase::SupabaseClient> signed_in() {
    auto connected = supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), "a@example.com",
                                                       SecretString(password),
                                                       {.http = std::make_shared<net::CurlHttpClient>()});
    EXPECT_TRUE(connected) << connected.error().display();
    return connected ? std::move(*connected) : nullptr;
  }
  platform::UserPaths paths(const fs::path& config) { return test::user_paths(home.path(), config); }
};

// The second run finds the token stored by the first and so builds the same name; that name leads
// it to the existing row instead of a second one.
TEST_F(DeviceRegistration, TwoRunsRegisterOneLinuxDeviceUnderTheStoredToken) {
  const auto config = home / ".marblewick";
  register_current_device(*client, paths(config));
  auto again = signed_in();
  register_current_device(*again, paths(config));

  const std::string token = read_file(config / "daemon_device_token");
  ASSERT_TRUE(is_new_token(token)) << token;
  const auto devices = emulator.rows("devices");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["name"], daemon_cloud_device_name(host, token));
  EXPECT_EQ(devices[0]["platform"], "linux");
  EXPECT_EQ(devices[0]["user_id"], user_id);
  EXPECT_EQ(client->current_device_id(), devices[0]["id"]);
  EXPECT_EQ(again->current_device_id(), devices[0]["id"]);
}

// Another client of the same machine finds the device the daemon
// registered, among the user's others, and registers nothing; before any
// token was stored it finds none.
TEST_F(DeviceRegistration, AnotherClientAdoptsTheDeviceThisMachineRegistered) {
  const auto config = home / ".marblewick";
  auto fresh = signed_in();
  EXPECT_FALSE(adopt_registered_device(*fresh, paths(config)));
  EXPECT_FALSE(fs::exists(config / "daemon_device_token")) << "nothing written by a look";
  // A second device of the same user, so that adoption has to pick the row by this machine's name
  // and can't pass by taking the only one.
  ASSERT_TRUE(client->register_device({.name = "laptop-0123456789ab", .platform = "linux"}));
  register_current_device(*client, paths(config));
  const auto mine = client->current_device_id();
  ASSERT_TRUE(mine);

  auto other = signed_in();
  EXPECT_TRUE(adopt_registered_device(*other, paths(config)));
  EXPECT_EQ(other->current_device_id(), mine);
  EXPECT_EQ(emulator.rows("devices").size(), 2u);
}

TEST_F(DeviceRegistration, WithoutAPlaceForTheTokenTheHostNameServesAndTheWarningComesOnce) {
  // The flag outlives a single test, so an earlier fallback in the same process would suppress the
  // warning counted below.
  daemon_device_identity_fallback_warned = false;
  std::ofstream(home / "plain") << "";
  test::LogCapture log;
  register_current_device(*client, paths(home / "plain" / "config"));
  register_current_device(*client, paths(home / "plain" / "config"));

  const auto devices = emulator.rows("devices");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["name"], daemon_cloud_device_name(host, std::nullopt));
  EXPECT_EQ(client->current_device_id(), devices[0]["id"]);
  std::size_t fallbacks = 0;
  std::size_t directories = 0;
  for (const auto& line : log.lines()) {
    // A matching line adds 1 and others add 0, as a bool converts to a number.
    fallbacks += line == "warning Daemon cloud device identity is using hostname-only fallback; stable token "
                         "persistence is unavailable";
    directories += line.starts_with("warning Failed creating daemon config directory ");
  }
  EXPECT_EQ(fallbacks, 1u) << log.text();
  // Both calls try the directory again and warn about it; only the fallback warning is held to
  // one.
  EXPECT_EQ(directories, 2u) << log.text();
}

// The fault fails the first lookup of devices, so no row is inserted. The id set beforehand tells
// an untouched current device from a cleared one, and the failure shows only in the log.
TEST_F(DeviceRegistration, ARefusedRegistrationLeavesTheCurrentDeviceAsItWas) {
  client->set_current_device_id("earlier");
  emulator.add_fault({.method = "GET", .path = "/rest/v1/devices", .nth = 1, .status = 500});
  test::LogCapture log;
  register_current_device(*client, paths(home / ".marblewick"));

  EXPECT_EQ(client->current_device_id(), "earlier");
  EXPECT_TRUE(emulator.rows("devices").empty());
  bool warned = false;
  for (const auto& line : log.lines()) warned = warned || line.starts_with("warning Failed to register device: ");
  EXPECT_TRUE(warned) << log.text();
}

}  // namespace
}  // namespace mw::daemon
