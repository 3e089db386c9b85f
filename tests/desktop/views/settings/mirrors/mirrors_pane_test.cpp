// The Mirrors pane over the application state and the real core in a
// temporary home: the counts of the mirrors made there, the cached counts
// first, and the cached ones kept when the core cannot list them.

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/settings/mirrors/mirrors_pane_controller.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::views::settings {
namespace mirrors_pane_tests {

namespace fs = std::filesystem;

class MirrorsPaneTest : public test::StartedStateHome {
 protected:
  std::string made_mirror(const std::string& name) {
    const std::string source = note_file(name);
    auto note = test::wait(state_->core().create_note(root_id(), name, source));
    EXPECT_TRUE(note) << note.error().description();
    fs::create_directories(home() / "mirrors");
    auto mirror = test::wait(state_->core().create_mirror(source, (home() / "mirrors" / (name + ".md")).string()));
    EXPECT_TRUE(mirror) << mirror.error().description();
    return mirror ? mirror->id : std::string();
  }

  std::unique_ptr<MirrorsPaneController> pane() {
    return std::make_unique<MirrorsPaneController>(
        MirrorsPaneParts{.state = *state_, .open_window = [this](const QString& id) { opened_.push_back(id); }});
  }

  std::vector<QString> opened_;
};

TEST_F(MirrorsPaneTest, CountsTheMirrorsAndTheEnabledOnes) {
  made_mirror("Context");
  made_mirror("Agents");
  const std::string off = made_mirror("Claude");
  ASSERT_TRUE(test::wait(state_->core().update_mirror(off, false, std::nullopt)));
  state_->set_cached_mirror_count(7);
  state_->set_cached_mirror_enabled_count(5);

  auto mirrors = pane();
  auto appearing = mirrors->appeared();
  // The cached counts first, before the core has answered.
  EXPECT_EQ(mirrors->mirror_count(), 7);
  EXPECT_EQ(mirrors->enabled_text(), "5 enabled");

  test::wait(std::move(appearing));
  EXPECT_EQ(mirrors->mirror_count(), 3);
  EXPECT_EQ(mirrors->enabled_count(), 2);
  EXPECT_EQ(mirrors->enabled_text(), "2 enabled");
}

TEST_F(MirrorsPaneTest, NoMirrorsCountsNone) {
  state_->set_cached_mirror_count(2);
  state_->set_cached_mirror_enabled_count(2);
  auto mirrors = pane();
  test::wait(mirrors->appeared());
  EXPECT_EQ(mirrors->mirror_count(), 0);
  EXPECT_EQ(mirrors->enabled_count(), 0);
}

TEST_F(MirrorsPaneTest, ManageMirrorsOpensTheMirrorsWindow) {
  pane()->manageMirrors();
  EXPECT_EQ(opened_, (std::vector<QString>{"mirrors"}));
}

// A state whose notebook never opened: the core can list no mirrors.
class MirrorsPaneUnopenedTest : public test::StateHome {};

TEST_F(MirrorsPaneUnopenedTest, AFailedListKeepsTheCachedCounts) {
  ASSERT_FALSE(test::wait(state_->refresh_cached_mirror_counts()));
  state_->set_cached_mirror_count(4);
  state_->set_cached_mirror_enabled_count(1);
  MirrorsPaneController mirrors(MirrorsPaneParts{.state = *state_, .open_window = {}});
  test::wait(mirrors.appeared());
  EXPECT_EQ(mirrors.mirror_count(), 4);
  EXPECT_EQ(mirrors.enabled_text(), "1 enabled");
}

}  // namespace mirrors_pane_tests
}  // namespace mw::views::settings
