#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

class AppStateMirrorsTest : public StartedStateHome {
 protected:
  // The state's timers would run the periodic pass on their own.
  void SetUp() override {
    StartedStateHome::SetUp();
    state_->stop_all_timers_and_tasks();
    state_->stop_mirror_source_watcher();
  }
};

TEST_F(AppStateMirrorsTest, AChainThatWouldLoopIsRefusedWithTheStoresText) {
  const fs::path a = note_file("Chain");
  const fs::path b = home() / "hop-one" / "b.md";
  const fs::path c = home() / "hop-two" / "c.md";
  ASSERT_TRUE(wait(state_->core().create_note(root_id(), "Chain", a.string())));
  write_file(a, "# Chain\n");
  for (const fs::path& hop : {b, c}) {
    fs::create_directories(hop.parent_path());
    write_file(hop, "copy\n");
  }
  ASSERT_TRUE(wait(state_->core().create_mirror(a.string(), b.string())));
  ASSERT_TRUE(wait(state_->core().create_mirror(b.string(), c.string())));

  auto closing = wait(state_->core().create_mirror(c.string(), a.string()));
  ASSERT_FALSE(closing);
  const std::string refusal =
      "circular mirror chain detected: " + a.string() + " is already mirroring to " + c.string();
  const ffi::FfiError* refused = closing.error().core_error();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->message, "validation error: " + refusal);
  ASSERT_TRUE(wait(state_->load_mirrors()));
  EXPECT_EQ(state_->mirrors()->rows().size(), 2U);
}

}  // namespace
}  // namespace mw::test
