/*
 * Exercises the settings store against real files in a temporary directory and looks at what lands
 * in the table file, the log file and the keychain. The fixture sets the environment first and
 * lets the store directory be derived from it, as in a real run, while an in-memory keychain and a
 * hand-moved clock keep the results repeatable. Tests usually seed the store with init, write with
 * update, then read back through get and from the raw file, so both views have to agree. Failures
 * are expected as returned errors, distinct from a key that merely has no value. The closing tests
 * check how the directory is chosen.
 */
#include "tui/config/platform_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tui/logger/logger.hpp"

namespace mw::tui::config::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The data lines of a table file (its header left out).
std::vector<std::string> rows_of(const fs::path& file) {
  std::vector<std::string> rows;
  const std::string text = read_file(file);
  std::size_t at = text.find("\r\n");
  // `at` sits on the line break before the next row. For "h\r\na\r\n" it starts at 1, takes "a"
  // and moves to 4, where 4 + 2 reaches the size 6 and ends the loop, so the final break adds no
  // empty row. A bare \n inside a quoted value does not split a row.
  while (at != std::string::npos && at + 2 < text.size()) {
    const std::size_t end = text.find("\r\n", at + 2);
    // With no closing line break `end` is npos; substr then cuts the oversized length at the end
    // of the text, and the loop stops.
    rows.push_back(text.substr(at + 2, end - at - 2));
    at = end;
  }
  return rows;
}

// A store in a temporary MARBLEWICK_CONFIG_DIR (and HOME), as a run of the
// terminal UI finds it.
class PlatformStoreTest : public ::testing::Test {
 protected:
  // The environment members are already set when this body runs, so the directory lookup sees the
  // temporary paths. The raw keychain pointer has to be taken before the move, which leaves
  // `owned` empty.
  PlatformStoreTest() {
    auto owned = std::make_unique<test::MemoryKeychain>();
    keychain_ = owned.get();
    secrets_.emplace(std::move(owned), temp_ / "secrets");
    store_.emplace(store_directory_from_environment(), *secrets_, clock_);
  }

  // Tells three results apart: a failed read is recorded as a test failure, a missing key is
  // nullopt, and an empty stored text is an engaged "".
  std::optional<std::string> get(std::string_view key) {
    auto value = store_->get(key);
    EXPECT_TRUE(value) << key << ": " << value.error();
    return value ? *value : std::nullopt;
  }
  fs::path config_file() const { return config_dir_ / "config.csv"; }

  test::TempDir temp_;
  // Only a path, not yet a directory. It must be declared after temp_ and before config_, because
  // members are initialised in declaration order.
  fs::path config_dir_ = temp_ / "config";
  test::ScopedEnv home_{"HOME", (temp_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", config_dir_.string()};
  test::ManualClock clock_;
  // Not owned: it points into the keychain held by secrets_ and is valid only as long as that
  // lives.
  test::MemoryKeychain* keychain_ = nullptr;
  std::optional<daemon::KeychainTokenStorage> secrets_;
  std::optional<Store> store_;
};

TEST_F(PlatformStoreTest, AFreshInitSeedsTheTwentyNineDefaultsInAPrivateDirectory) {
  ASSERT_EQ(store_->directory(), config_dir_);
  ASSERT_TRUE(store_->init());
  EXPECT_EQ(rows_of(config_file()).size(), 29u);
  // Comparing with a std::string also demands that the row exists, so a default of "" that was not
  // written would fail here.
  for (const Setting& setting : defaults) EXPECT_EQ(get(setting.key), std::string(setting.value)) << setting.key;
  EXPECT_EQ(get("show_workspaces_section"), "false");
  EXPECT_EQ(get("excluded_directories"), "node_modules,.git,target,.next,dist");
  EXPECT_EQ(get("last_csv_path"), "");
  EXPECT_EQ(test::mode_of(config_dir_), 0700u);
  EXPECT_EQ(test::mode_of(config_file()), 0600u);
  // With MARBLEWICK_CONFIG_DIR set, init must leave HOME alone; the directory was never made, so
  // its absence proves it.
  EXPECT_FALSE(fs::exists(temp_ / "home"));
}

// A settings file cut short or garbled is set aside under a new name, never
// over an earlier one, and the store works again from the defaults.
TEST_F(PlatformStoreTest, ADamagedSettingsFileIsSetAsideAndTheDefaultsComeBack) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"cut inside a quoted header", "\"key,val"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and directory. Without this, the first case's
    // "config.csv.damaged.1" would still be there and the second could not expect that name again.
    fs::remove_all(config_dir_);
    fs::create_directories(config_dir_);
    test::write_file(config_file(), c.text);
    test::write_file(config_dir_ / "config.csv.damaged", "an earlier one");
    auto set_aside = store_->init();
    ASSERT_TRUE(set_aside) << set_aside.error();
    // The result has two layers: the outer one says whether init succeeded, the inner one holds
    // the new path only if a file was set aside.
    ASSERT_TRUE(*set_aside);
    EXPECT_EQ(**set_aside, config_dir_ / "config.csv.damaged.1");
    EXPECT_EQ(test::read_file(**set_aside), c.text);
    EXPECT_EQ(test::read_file(config_dir_ / "config.csv.damaged"), "an earlier one");
    EXPECT_EQ(get("show_workspaces_section"), "false");
    ASSERT_TRUE(store_->update("last_theme", "light"));
    EXPECT_EQ(get("last_theme"), "light");
    auto again = store_->init();
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again) << "a sound file stays where it is";
  }
}

TEST_F(PlatformStoreTest, InitKeepsStoredValuesAndAddsOnlyMissingKeys) {
  ASSERT_TRUE(store_->init());
  ASSERT_TRUE(store_->update("last_theme", "forest"));
  ASSERT_TRUE(store_->init());
  EXPECT_EQ(get("last_theme"), "forest");
  EXPECT_EQ(rows_of(config_file()).size(), 29u);

  // A store from before three keys existed.
  std::string text = "key TEXT PRIMARY KEY,value TEXT NOT NULL\r\n";
  // Builds a table of 26 rows, the 29 defaults less three. Values are quoted so that the commas in
  // excluded_directories stay inside one field; terminal_size is written bare as 80 to show that a
  // stored value outlives the second init.
  for (const Setting& setting : defaults) {
    if (setting.key == "autosave_enabled" || setting.key == "autosave_duration" || setting.key == "tos_accepted") {
      continue;
    }
    text += std::string(setting.key) + "," + (setting.key == "terminal_size" ? "80" : "\"" + std::string(setting.value) + "\"") +
            "\r\n";
  }
  write_file(config_file(), text);
  ASSERT_TRUE(store_->init());
  EXPECT_EQ(rows_of(config_file()).size(), 29u);
  EXPECT_EQ(get("terminal_size"), "80");
  EXPECT_EQ(get("autosave_enabled"), "false");
  EXPECT_EQ(get("autosave_duration"), "60");
  EXPECT_EQ(get("tos_accepted"), "false");
}

TEST_F(PlatformStoreTest, UpdateAddsARowThenChangesItAndTheEmptyTextIsAValue) {
  ASSERT_TRUE(store_->init());
  EXPECT_EQ(get("ping_enabled"), std::nullopt);
  ASSERT_TRUE(store_->update("ping_enabled", "true"));
  EXPECT_EQ(get("ping_enabled"), "true");
  ASSERT_TRUE(store_->update("ping_enabled", "false"));
  EXPECT_EQ(get("ping_enabled"), "false");
  // The 29 seeded rows plus one: the second update changed the ping_enabled row instead of adding
  // another.
  EXPECT_EQ(rows_of(config_file()).size(), 30u);

  ASSERT_TRUE(store_->update("notes_directory", ""));
  EXPECT_EQ(get("notes_directory"), "");
  // Comma, quotes and line feed all have a meaning in CSV, so key and value must both come back
  // unchanged from their escaped form.
  ASSERT_TRUE(store_->update("odd, \"value\"", "line one\nline two"));
  EXPECT_EQ(get("odd, \"value\""), "line one\nline two");
}

TEST_F(PlatformStoreTest, CredentialsGoToTheKeychainAndNeverToTheTable) {
  ASSERT_TRUE(store_->init());
  ASSERT_TRUE(store_->update("last_proxy_auth_token", "proxy-secret"));
  ASSERT_TRUE(store_->update("supabase_access_token", "access-secret"));
  ASSERT_TRUE(store_->update("supabase_user_email", ""));
  EXPECT_EQ(keychain_->value(keychain_service, "last_proxy_auth_token"), "proxy-secret");
  EXPECT_EQ(keychain_->value(keychain_service, "supabase_user_email"), "");
  EXPECT_EQ(get("last_proxy_auth_token"), "proxy-secret");
  EXPECT_EQ(get("supabase_user_email"), "");
  EXPECT_EQ(get("supabase_refresh_token"), std::nullopt);
  const std::string table = read_file(config_file());
  // The key names are searched for as well as the secrets, since even a row with an empty value
  // would show that a credential key reached the table.
  for (const std::string_view leaked : {"proxy-secret", "access-secret", "last_proxy_auth_token", "supabase_"}) {
    EXPECT_EQ(table.find(leaked), std::string::npos) << leaked;
  }

  // From here the keychain refuses reads. The stored token must then yield an error; nullopt would
  // look like a user who never signed in.
  keychain_->fail_reads = true;
  auto refused = store_->get("supabase_access_token");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "keychain error: failed to retrieve secret: read refused");
}

// A store that cannot be read is no key left unset: the failure is
// answered, for the caller to say, and nothing is printed under the screen.
TEST_F(PlatformStoreTest, AnEngineFailureInGetIsAnsweredNotPrinted) {
  fs::create_directories(config_dir_);
  write_file(config_file(), "key TEXT PRIMARY KEY,value TEXT NOT NULL\r\n\"broken\r\n");
  ::testing::internal::CaptureStderr();
  auto value = store_->get("last_theme");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(value);
  EXPECT_TRUE(value.error().display().starts_with("sqlite: csv storage: config.csv line 2: ")) << value.error().display();

  ::testing::internal::CaptureStderr();
  // The same broken table must also stop a write, again without printing.
  EXPECT_FALSE(store_->update("last_theme", "light"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(PlatformStoreTest, AStoreDirectoryThatCannotBeMadeFailsEveryOperation) {
  // A regular file stands where a parent directory is needed, so creating "config" beneath it
  // fails with the system's "Not a directory".
  write_file(temp_ / "file", "");
  daemon::KeychainTokenStorage secrets(std::make_unique<test::MemoryKeychain>(), temp_ / "secrets");
  const Store blocked(temp_ / "file" / "config", secrets);
  auto init = blocked.init();
  ASSERT_FALSE(init);
  EXPECT_NE(init.error().display().find("Not a directory"), std::string::npos) << init.error();
  EXPECT_FALSE(blocked.get("last_theme"));
  EXPECT_FALSE(blocked.update("last_theme", "dark"));
  EXPECT_FALSE(logger::log(blocked, "lost"));
}

TEST_F(PlatformStoreTest, EachLogAddsOneRowStampedByTheStore) {
  ASSERT_TRUE(logger::init(*store_));
  ASSERT_TRUE(logger::log(*store_, "Sync failed: offline"));
  // The clock moves only when told to, so the second stamp is exactly 90 seconds after the first:
  // 00:01:30.
  clock_.advance(std::chrono::seconds(90));
  ASSERT_TRUE(logger::log(*store_, "Saved, \"notes.md\""));
  // The first message needs no quoting. The second holds a comma and quotes, so the field is
  // wrapped in quotes and each inner quote is doubled.
  EXPECT_EQ(rows_of(config_dir_ / "logs.csv"),
            (std::vector<std::string>{"2026-01-01T00:00:00.000000000Z,Sync failed: offline",
                                      "2026-01-01T00:01:30.000000000Z,\"Saved, \"\"notes.md\"\"\""}));
  EXPECT_EQ(test::mode_of(config_dir_ / "logs.csv"), 0600u);
}

TEST(StoreDirectory, TheVariableThenTheHomeThenTheWorkingDirectory) {
  const std::optional<fs::path> home = fs::path("/home/u");
  const std::optional<fs::path> current = fs::path("/work");
  EXPECT_EQ(choose_store_directory("/etc/mw", home, current), fs::path("/etc/mw"));
  // The trailing slash matters: a path ending in a separator has an empty last element and does
  // not equal the same path without it.
  EXPECT_EQ(choose_store_directory(nullptr, home, current), fs::path("/home/u/.marblewick/"));
  // The byte 0xff cannot occur in UTF-8, so the variable counts as unset and the home directory is
  // next in line.
  EXPECT_EQ(choose_store_directory("/bad/\xff", home, current), fs::path("/home/u/.marblewick/"));
  EXPECT_EQ(choose_store_directory(nullptr, std::nullopt, current), fs::path("/work/.marblewick/"));
  EXPECT_EQ(choose_store_directory(nullptr, std::nullopt, std::nullopt), fs::path("./.marblewick/"));
}

TEST(StoreDirectory, AVariableThatIsNotUtf8IsIgnored) {
  test::TempDir temp;
  const test::ScopedEnv home("HOME", (temp / "home").string());
  // The same rule through the real environment: the bad variable must give way to HOME rather than
  // name a directory.
  const test::ScopedEnv config("MARBLEWICK_CONFIG_DIR", (temp / "c\xff").string());
  EXPECT_EQ(store_directory_from_environment(), temp / "home" / ".marblewick/");
}

}  // namespace
}  // namespace mw::tui::config::platform
