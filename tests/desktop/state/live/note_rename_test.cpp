// A note this device wrote last, renamed on device B: the rename is B's
// change, not an echo of ours, and reaches the tree.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "tests/desktop/state/live/note_changes_support.hpp"

namespace mw::test {
namespace {

class NoteRenameTest : public NoteChangesHome<LiveHome> {
 protected:
  // The note's name as the tree shows it; empty when it is not there.
  std::string name_in_tree(const std::string& note_id) {
    for (const auto& item : state_->tree_items()->rows()) {
      if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row && row->note.id == note_id) {
        return row->note.name;
      }
    }
    return {};
  }
};

TEST_F(NoteRenameTest, ARenameByBOfANoteAWroteLastReachesAsTree) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  ASSERT_TRUE(pump_until([&] { return !name_in_tree(note.id).empty(); }));
  b_pulls();

  CloudDevice& b = device_b();
  auto renamed = wait(b.core.rename_note(note.id, "Renamed by B"));
  ASSERT_TRUE(renamed) << renamed.error().description();
  auto pushed = wait(b.core.sync_note_to_cloud(note.id));
  ASSERT_TRUE(pushed) << pushed.error().description();
  EXPECT_EQ(cloud_note(note.id)["last_device_id"], b_device_id()) << "the rename names its writer";

  EXPECT_TRUE(pump_until([&] { return name_in_tree(note.id) == "Renamed by B"; }))
      << "the tree shows: " << name_in_tree(note.id) << "\n"
      << log_.text();
}

}  // namespace
}  // namespace mw::test
