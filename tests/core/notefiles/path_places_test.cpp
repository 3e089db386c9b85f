// The folder a note's file is read and written through, for stored paths
// below the notebook's folders under any spelling, below none of them, and
// with the notes folder missing or a link.

#include "core/notefiles/path_places.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::path_places {
namespace {

namespace fs = std::filesystem;

// The folder `place` opened, as the kernel names it.
fs::path opened_folder(const OpenedPlace& place) {
  // The link under /proc names the directory behind the descriptor with symlinks resolved, so a
  // folder opened through "root" reads back as "real-root".
  return fs::read_symlink("/proc/self/fd/" + std::to_string(place.fd()));
}

TEST(OpenNotePlace, APathIsReachedBelowTheFolderItLiesInUnderAnySpelling) {
  test::TempDir dir;
  // Made canonical because the kernel's answer is compared with paths built from it; a link in the
  // temporary directory's own path would make them differ.
  const fs::path home = fs::canonical(dir.path());
  fs::create_directories(home / "real-root" / "sub");
  fs::create_directories(home / "elsewhere");
  fs::create_directory_symlink(home / "real-root", home / "root");
  test::write_file(home / "real-root" / "sub" / "a.md", "# A\n");
  test::write_file(home / "elsewhere" / "b.md", "# B\n");
  test::write_file(home / "real-root" / "c.md", "# C\n");

  // `confined` is passed on as the call's third argument: elsewhere/b.md lies below no listed
  // folder, so it is reached without it and refused with it.
  struct Case {
    const char* name;
    bool notes_folder_made;
    fs::path path;
    bool confined;
    fs::path folder;  // where it is reached; empty: refused
  };
  // The file itself need not exist: new.md is never written, yet its folder is expected to open.
  const std::vector<Case> cases = {
      {"below a root that is a link, as written", false, home / "root" / "sub" / "a.md", false,
       home / "real-root" / "sub"},
      {"below that root where it really lies", false, home / "real-root" / "sub" / "new.md", true,
       home / "real-root" / "sub"},
      {"the same with a notes folder there", true, home / "real-root" / "sub" / "a.md", false,
       home / "real-root" / "sub"},
      {"a new file there where paths are confined", true, home / "real-root" / "sub" / "new.md", true,
       home / "real-root" / "sub"},
      {"right in a root", false, home / "root" / "c.md", false, home / "real-root"},
      {"right in a root, a separator doubled", false, fs::path(home.string() + "/root//c.md"), false,
       home / "real-root"},
      {"below a root, a separator doubled", false, fs::path(home.string() + "/root/sub//a.md"), false,
       home / "real-root" / "sub"},
      {"outside every folder, the notes folder missing", false, home / "elsewhere" / "b.md", false,
       home / "elsewhere"},
      {"outside every folder, the notes folder there", true, home / "elsewhere" / "b.md", false,
       home / "elsewhere"},
      {"outside every folder where paths are confined", false, home / "elsewhere" / "b.md", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // The cases share one home, so a notes folder made for an earlier case has to go before the
    // next one.
    fs::remove_all(home / "notes", ignored);
    if (c.notes_folder_made) fs::create_directories(home / "notes");
    // The notes folder is listed even when it was not made; its absence must not keep paths below
    // "root", or outside both, from being reached.
    const NotebookPlaces places{.folders = {home / "notes", home / "root"},
                                .notes_held = {},
                                .own_directories = {},
                                .extensions = {"md"},
                                .exclude = {}};
    auto place = open_note_place(places, c.path, c.confined, "");
    if (c.folder.empty()) {
      EXPECT_FALSE(place.has_value());
      continue;
    }
    ASSERT_TRUE(place.has_value()) << place.error();
    // The result has two layers: an error, or an optional that may itself be empty. Both are
    // checked before the place is used.
    ASSERT_TRUE(place->has_value());
    // The last component is kept apart from the opened folder, so a doubled separator before it
    // must not end up in the name.
    EXPECT_EQ((*place)->name, c.path.filename());
    EXPECT_EQ(opened_folder(**place), c.folder);
  }
}

}  // namespace
}  // namespace mw::path_places
