// Two machines of one user on one emulator, each with the real core: both
// change the same note and push it, the later push becomes a conflict row
// made by the core, and the application merges it through the conflict
// service: the note's cloud text is the merge with the note's id block.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "core/merge/three_way_merge.hpp"
#include "core/notefiles/file_note.hpp"
#include "tests/desktop/services/conflicts/conflicts_fixture.hpp"
#include "tests/desktop/services/notes/note_printers.hpp"

namespace mw::services {
namespace {

using ffi::FfiSyncResult;
using test_support::wait;
using test_support::wait_resolution;

class TwoDevicesConflictTest : public test_support::ConflictsTest {
 protected:
  static void register_machine(bridge::MarblewickCore& core, const std::string& name) {
    auto device = wait(core.register_device(name, "linux"));
    EXPECT_TRUE(device) << device.error().description();
  }
  static std::string text_of(bridge::MarblewickCore& core, const std::string& id) {
    auto text = wait(core.get_note_content(id));
    EXPECT_TRUE(text) << text.error().description();
    return text ? *text : std::string();
  }
  // `from` replaced by `to` in the note's text on that machine, then pushed.
  static FfiSyncResult edit_and_push(bridge::MarblewickCore& core, const std::string& id, const std::string& from,
                                     const std::string& to) {
    std::string text = text_of(core, id);
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    auto saved = wait(core.update_note_content(id, text));
    EXPECT_TRUE(saved) << saved.error().description();
    auto pushed = wait(core.sync_note_to_cloud(id));
    EXPECT_TRUE(pushed) << pushed.error().description();
    return pushed ? *pushed : FfiSyncResult{};
  }
};

TEST_F(TwoDevicesConflictTest, TheCoresConflictIsMergedAndTheCloudTextKeepsItsIdBlock) {
  auto& a = home().core;
  register_machine(a, "Laptop A");
  auto root = wait(a.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  const std::filesystem::path folder = home().dir.path() / "notes";
  std::filesystem::create_directories(folder);
  auto made = wait(a.create_note(root->id, "plan", (folder / "plan.md").string()));
  ASSERT_TRUE(made) << made.error().description();
  const std::string id = made->id;
  auto saved = wait(a.update_note_content(id, text_of(a, id) + "one\ntwo\nthree\nfour\n"));
  ASSERT_TRUE(saved) << saved.error().description();
  auto first = wait(a.sync_note_to_cloud(id));
  ASSERT_TRUE(first) << first.error().description();
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(first->value));

  auto& b = other_machine().home->core;
  register_machine(b, "Laptop B");
  auto pulled = wait(b.pull_all_notes_from_cloud());
  ASSERT_TRUE(pulled) << pulled.error().description();
  ASSERT_EQ(pulled->synced, 1U);

  // A changes the end and pushes first; B, which never saw it, the start.
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(edit_and_push(a, id, "four\n", "four\nA's line\n").value));
  const auto met = edit_and_push(b, id, "one\n", "B's line\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(met.value)) << "B's push over A's version";

  auto listed = wait(conflicts().fetch_unresolved_conflicts(id));
  ASSERT_TRUE(listed) << test_support::failure_text(listed);
  ASSERT_EQ(listed->size(), 1U);
  const models::ConflictInfo conflict = listed->front();
  EXPECT_EQ(conflict.note_name, std::optional<std::string>("plan"));
  ASSERT_TRUE(conflict.base_content.has_value());
  const auto merged = ConflictService::three_way_merge(conflict);
  ASSERT_TRUE(merged) << merged.error().description();
  EXPECT_EQ(*merged, *merge::three_way_merge(*conflict.base_content, conflict.local_content, conflict.remote_content));

  // The cores keep the id block in the files, not in the cloud's texts: the
  // merge goes up as the user's resolution, which carries it.
  auto resolved = wait_resolution(conflicts().resolve_manually(conflict.id, *merged));
  ASSERT_TRUE(resolved) << test_support::failure_text(resolved);
  const auto row = stored("notes", id);
  const std::string cloud_text = row["content"].get<std::string>();
  EXPECT_EQ(cloud_text, *file_note::text_with_note_id(*merged, id));
  ASSERT_TRUE(cloud_text.starts_with("---\n")) << cloud_text;
  EXPECT_LT(cloud_text.find(id), cloud_text.find("---\n", 4)) << cloud_text;
  EXPECT_NE(cloud_text.find("B's line\ntwo\nthree\nfour\nA's line\n"), std::string::npos) << cloud_text;
  EXPECT_EQ(*resolved,
            (models::UpdateResult{models::UpdateResult::Success{row["version_number"].get<std::int64_t>()}}));
  EXPECT_EQ(stored("conflicts", conflict.id)["resolution"], "manual");
  auto left = wait(conflicts().unresolved_conflict_count());
  ASSERT_TRUE(left) << test_support::failure_text(left);
  EXPECT_EQ(*left, 0);
}

}  // namespace
}  // namespace mw::services
