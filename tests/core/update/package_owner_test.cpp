// The updater never replaces a program the system's package manager
// installed: it looks for the executable in the manager's file lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/update/updater.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::update {
namespace {

namespace fs = std::filesystem;

TEST(OwningPackage, IsFoundUnderEveryNameOfTheFile) {
  test::TempDir dir;
  const fs::path real_bin = dir.path() / "usr" / "bin";
  fs::create_directories(real_bin);
  const fs::path executable = real_bin / "marblewick";
  test::write_file(executable, "#!/bin/sh\n");
  // A second name for the directory, as /bin is for /usr/bin on a merged
  // system.
  fs::create_directory_symlink(real_bin, dir.path() / "bin");
  // This name begins with the executable's full name, so a search that took a listed path for a
  // match on its beginning would find the wrong owner.
  test::write_file(real_bin / "marblewick-other", "#!/bin/sh\n");

  const fs::path lists = dir.path() / "info";
  fs::create_directories(lists);
  // The owner is the name of the list file without ".list", so "marblewick:amd64.list" gives
  // "marblewick:amd64" with the architecture kept. A listed path matches when it leads to the same
  // file, even through the linked folder; the same file name in a folder that does not exist is no
  // match.
  const struct {
    std::string name;
    std::string list_name;
    std::string list;
    fs::path executable;
    std::optional<std::string> owner;
  } cases[] = {
      {"listed as it is", "marblewick.list", "/.\n" + executable.string() + "\n", executable, "marblewick"},
      {"listed under the other name", "marblewick:amd64.list", (dir.path() / "bin" / "marblewick").string() + "\n",
       executable, "marblewick:amd64"},
      {"the list has no line end", "notes.list", executable.string(), executable, "notes"},
      {"another file of the same folder", "other.list", (real_bin / "marblewick-other").string() + "\n", executable,
       std::nullopt},
      {"a listed name that is gone", "gone.list", (dir.path() / "gone" / "marblewick").string() + "\n", executable,
       std::nullopt},
      {"not a list", "marblewick.md5sums", executable.string() + "\n", executable, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for every row, so a list from an earlier row cannot supply the owner.
    fs::remove_all(lists);
    fs::create_directories(lists);
    test::write_file(lists / c.list_name, c.list);
    EXPECT_EQ(owning_package(c.executable, lists), c.owner);
  }
  // A system without such a folder has no owner to report, and that is not an error.
  EXPECT_EQ(owning_package(executable, dir.path() / "no such folder"), std::nullopt);
}

}  // namespace
}  // namespace mw::update
