#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <string>

#include "desktop/state/mirror_source_watcher.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

class AppStateMirrorWatcherTest : public StartedStateHome {
 protected:
  // A note file and a mirror of it, the mirrors then loaded.
  ffi::FfiFileMirror mirrored(const std::string& name, const fs::path& target) {
    auto note = wait(state_->core().create_note(root_id(), name, note_file(name)));
    EXPECT_TRUE(note) << note.error().description();
    fs::create_directories(target.parent_path());
    auto mirror = wait(state_->core().create_mirror(note_file(name), target.string()));
    EXPECT_TRUE(mirror) << mirror.error().description();
    EXPECT_TRUE(wait(state_->load_mirrors()));
    return mirror ? *mirror : ffi::FfiFileMirror{};
  }
};

TEST_F(AppStateMirrorWatcherTest, AnEditedSourceIsCopiedToItsTarget) {
  const fs::path target = home() / "mirrors" / "copy.md";
  mirrored("Source", target);
  ASSERT_TRUE(state_->mirror_source_watcher);
  EXPECT_EQ(state_->mirror_source_watcher->watched_sources().size(), 1U);

  write_file(note_file("Source"), "# Source\n\nedited outside the application\n");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return fs::exists(target) && read_file(target).find("edited outside") != std::string::npos; }, 20000));

  state_->stop_mirror_source_watcher();
  EXPECT_FALSE(state_->mirror_source_watcher);
}

TEST_F(AppStateMirrorWatcherTest, DisabledMirrorsAreNotWatched) {
  const ffi::FfiFileMirror mirror = mirrored("Quiet", home() / "mirrors" / "quiet.md");
  ASSERT_TRUE(wait(state_->core().update_mirror(mirror.id, false, std::nullopt)));
  ASSERT_TRUE(wait(state_->load_mirrors()));
  EXPECT_TRUE(state_->mirror_source_watcher->watched_sources().empty());
}

TEST(AppStateMirrorPathTest, PathsCompareResolvedAndComposed) {
  // "é" decomposed and composed, and a path with "." and "..".
  EXPECT_EQ(state::normalised_mirror_path("/notes/Cafe\u0301.md"), state::normalised_mirror_path("/notes/Caf\u00e9.md"));
  EXPECT_EQ(state::normalised_mirror_path("/notes/./drafts/../Plan.md"), "/notes/Plan.md");
}

}  // namespace
}  // namespace mw::test
