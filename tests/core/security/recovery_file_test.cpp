// Kept text: recovery/ of the configuration folder first; when that cannot
// take it, the next place in turn, readable by this user only; the places
// a user's paths give.

#include "core/security/recovery_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/user_paths.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::security {
namespace {

namespace fs = std::filesystem;

unsigned recovery_mode_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 0777U;
}

TEST(KeepRecoveryText, EachPlaceInTurnTakesTheTextWhenTheOnesBeforeCannot) {
  test::TempDir dir;
  // A file where recovery/ would be made: the folder cannot be.
  const fs::path blocked = dir / "blocked";
  test::write_file(blocked, "a file");
  const fs::path config = dir / "config";
  fs::create_directories(config);
  test::write_file(config / "recovery", "a file");
  struct Case {
    const char* name;
    RecoveryPlaces places;
    fs::path kept_in;
  } const cases[] = {
      {"recovery/ first", {.config_dir = dir / "fine", .elsewhere = {dir / "cache"}}, dir / "fine" / "recovery"},
      {"the next place", {.config_dir = config, .elsewhere = {blocked / "x", dir / "cache"}}, dir / "cache"},
      {"no configuration folder", {.config_dir = {}, .elsewhere = {dir / "run"}}, dir / "run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto kept = keep_recovery_text(c.places, "note-1-2.md", "unsaved words");
    ASSERT_TRUE(kept) << kept.error().display();
    EXPECT_EQ(*kept, c.kept_in / "note-1-2.md");
    EXPECT_EQ(test::read_file(*kept), "unsaved words");
    EXPECT_EQ(recovery_mode_of(*kept), 0600U);
    EXPECT_EQ(recovery_mode_of(c.kept_in), 0700U);
  }

  // No place takes it: the first one's failure is told.
  auto refused = keep_recovery_text({.config_dir = config, .elsewhere = {blocked / "x"}}, "note-1-2.md", "words");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("Not a directory"), std::string::npos) << refused.error().display();
}

TEST(KeepRecoveryText, AUsersPlacesAreTheConfigurationFolderTheCacheAndTheRuntimeFolder) {
  platform::UserPaths paths = platform::UserPaths::at_home("/home/u");
  paths.xdg_runtime_dir = fs::path("/run/user/1000");
  const RecoveryPlaces places = paths.recovery_places();
  EXPECT_EQ(places.folders(), (std::vector<fs::path>{"/home/u/.marblewick/recovery", "/home/u/.cache/marblewick/recovery",
                                                     "/run/user/1000/marblewick/recovery"}));
  paths.xdg_cache_home = fs::path("/elsewhere/cache");
  paths.xdg_runtime_dir.reset();
  EXPECT_EQ(paths.recovery_places().folders(),
            (std::vector<fs::path>{"/home/u/.marblewick/recovery", "/elsewhere/cache/marblewick/recovery"}));
}

}  // namespace
}  // namespace mw::security
