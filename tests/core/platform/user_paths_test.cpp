/*
 * Checks how UserPaths derives the home, configuration and cache directories from HOME,
 * MARBLEWICK_CONFIG_DIR and XDG_CACHE_HOME, with an empty variable treated like an unset one. The
 * tests set the variables through ScopedEnv objects first and call from_environment afterwards,
 * because the paths follow the values in force at that call. Values made without the environment
 * cover the case of no home at all.
 */
#include "core/platform/user_paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/scoped_env.hpp"

namespace mw::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserPaths, TheEnvironmentGivesTheHomeAndTheConfigurationDirectory) {
  struct Case {
    // nullopt leaves the variable unset, which is a different state from an empty string; both
    // must lead to the default directory.
    std::optional<std::string> config_variable;
    fs::path config_dir;
  };
  const Case cases[] = {
      {std::nullopt, "/tmp/mw-home/.marblewick"},
      // An empty variable counts as unset.
      {"", "/tmp/mw-home/.marblewick"},
      {"/tmp/mw-config", "/tmp/mw-config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config_variable.value_or("<unset>"));
    // Both objects are named locals, so they last until the paths of this case have been read.
    const test::ScopedEnv home("HOME", "/tmp/mw-home");
    const test::ScopedEnv config("MARBLEWICK_CONFIG_DIR", c.config_variable);
    const UserPaths paths = UserPaths::from_environment();
    EXPECT_EQ(paths.home, fs::path("/tmp/mw-home"));
    EXPECT_EQ(paths.config_dir, c.config_dir);
    // The configuration directory never moves the home's own data directory.
    EXPECT_EQ(paths.home_data_dir(), fs::path("/tmp/mw-home/.marblewick"));
  }
}

TEST(UserPaths, AnEmptyHomeFallsBackToThePasswordDatabase) {
  const test::ScopedEnv home("HOME", "");
  const test::ScopedEnv config("MARBLEWICK_CONFIG_DIR", std::nullopt);
  const UserPaths paths = UserPaths::from_environment();
  // Every account the tests run under has a home directory entry.
  ASSERT_TRUE(paths.home.has_value());
  // An empty path here would make the configuration directory a relative .marblewick, dependent on
  // the working directory.
  EXPECT_FALSE(paths.home->empty());
  EXPECT_EQ(paths.config_dir, *paths.home / ".marblewick");
}

TEST(UserPaths, AValueWithoutAHomeHasNoDataDirectory) {
  // Without a home there is nothing to put the directory under, so the answer is nullopt and not a
  // relative path.
  EXPECT_EQ(UserPaths{}.home_data_dir(), std::nullopt);
  const UserPaths at = UserPaths::at_home("/somewhere");
  EXPECT_EQ(at.config_dir, fs::path("/somewhere/.marblewick"));
  EXPECT_EQ(at.home_data_dir(), at.config_dir);
}

TEST(UserPaths, TheCacheDirectoryIsXdgCacheHomeElseDotCacheInTheHome) {
  const struct {
    std::optional<std::string> variable;
    std::optional<fs::path> cache;
  } cases[] = {
      {std::nullopt, fs::path("/tmp/mw-home/.cache")},
      {"", fs::path("/tmp/mw-home/.cache")},
      {"/tmp/mw-cache", fs::path("/tmp/mw-cache")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable.value_or("<unset>"));
    const test::ScopedEnv home("HOME", "/tmp/mw-home");
    const test::ScopedEnv cache("XDG_CACHE_HOME", c.variable);
    // XDG_CACHE_HOME is taken as it stands, with nothing appended: /tmp/mw-cache stays
    // /tmp/mw-cache, while the fallback adds .cache to the home.
    EXPECT_EQ(UserPaths::from_environment().user_cache_home(), c.cache);
  }
  // Neither a home nor a cache directory is known here, so there is no path to give.
  EXPECT_EQ(UserPaths{}.user_cache_home(), std::nullopt);
}

}  // namespace
}  // namespace mw::platform
