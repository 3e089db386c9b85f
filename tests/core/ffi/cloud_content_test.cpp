// A note's text as the cloud keeps it, through the C entry, against the
// hosted-backend emulator: the cloud client's slot, not the notebook, is
// what the call needs.

#include <gtest/gtest.h>

#include <string>

#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

class FfiCloudContent : public CloudBoundaryTest {
 protected:
  Finished fetch(std::string_view note_id) {
    return finish_buffer(mw_core_fetch_note_content_from_cloud(core(), text(note_id)));
  }
};

TEST_F(FfiCloudContent, GivesTheTextAsTheCloudHoldsItAndNotFoundForAnUnknownId) {
  auto client = signed_in_client();
  ASSERT_TRUE(client);
  auto note = client->add_note({.directory_id = client->root_id(), .name = "Held"});
  ASSERT_TRUE(note) << note.error().display();
  // Sent as stored: the block and a sealed-looking body are not touched.
  const std::string stored = "---\nmarblewick:\n  id: \"" + note->id + "\"\n---\nU2VhbGVk\n";
  ASSERT_TRUE(client->update_note_content({.note_id = note->id, .content = stored}));
  core_->core->connect_cloud(std::move(client), std::string(cloud_email));

  const Finished held = fetch(note->id);
  ASSERT_EQ(held.code, 0) << held.error().display();
  EXPECT_EQ(held.value<std::string>(), stored);

  const Finished unknown = fetch(unknown_id);
  ASSERT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.error().kind, FfiErrorKind::NotFound);
}

TEST_F(FfiCloudContent, IsNotInitializedWithoutAClientEvenWithANotebookOpen) {
  adopt_notebook(dir_ / "data");
  const Finished before = fetch(unknown_id);
  ASSERT_EQ(before.code, 1);
  EXPECT_EQ(before.error().kind, FfiErrorKind::NotInitialized);

  // Connected, then let go again: the slot is empty once more.
  core_->core->connect_cloud(signed_in_client(), std::string(cloud_email));
  core_->core->disconnect_cloud();
  const Finished after = fetch(unknown_id);
  ASSERT_EQ(after.code, 1);
  EXPECT_EQ(after.error().kind, FfiErrorKind::NotInitialized);
  EXPECT_EQ(core_->core->user_email(), std::nullopt);
}

}  // namespace
}  // namespace mw::test
