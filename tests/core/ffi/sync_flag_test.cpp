// A note's sync flag set through the C entry: in the note's file first, then
// in its cloud row when a client is connected, against the hosted-backend
// emulator. The file decides the answer.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/ffi/core.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

class FfiNoteSyncFlag : public CloudTreeTest {
 protected:
  // A note whose cloud row exists: pushed once through the entry.
  std::string pushed_note() {
    // Needs connect() first. The push leaves its requests in the journal, so a test that counts
    // requests clears it afterwards.
    const std::string id = note_in(root_, "Plan", "body\n");
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    EXPECT_NE(cloud_row("notes", id), nullptr);
    return id;
  }

  Finished set_sync(const std::string& id, bool sync) {
    return finish_void(mw_core_set_note_sync(core(), text(id), sync));
  }
  // Asks through the C entry instead of parsing the file. A failed read is reported, but the
  // number is still turned into an answer.
  bool file_sync(const std::string& id) {
    const Finished read = finish_i8(mw_core_get_note_sync(core(), text(id)));
    EXPECT_EQ(read.code, 0) << read.error().display();
    return read.number != 0;
  }
  // Bodies of the PATCH requests to the notes table since the journal was last cleared, in journal
  // order. Other methods and paths are left out.
  std::vector<std::string> notes_patches() {
    std::vector<std::string> out;
    for (const auto& entry : emulator_.journal().requests()) {
      if (entry.method == "PATCH" && entry.path == "/rest/v1/notes") out.push_back(entry.body);
    }
    return out;
  }
};

TEST_F(FfiNoteSyncFlag, EveryCallWritesTheFileAndTheCloudRowEvenForTheValueTheyHold) {
  // Without a client the file alone changes.
  const std::string local_only = note_in(root_, "Local", "body\n");
  ASSERT_EQ(set_sync(local_only, false).code, 0);
  EXPECT_FALSE(file_sync(local_only));
  EXPECT_TRUE(emulator_.journal().requests().empty());

  connect();
  const std::string id = pushed_note();
  emulator_.journal().clear();
  std::size_t sent = 0;
  // The second false repeats the value just set, and the first true repeats what a pushed row
  // holds, so both changes and repeats are covered.
  for (const bool sync : {true, false, false, true}) {
    SCOPED_TRACE(sync);
    const Finished set = set_sync(id, sync);
    ASSERT_EQ(set.code, 0) << set.error().display();
    EXPECT_EQ(file_sync(id), sync);
    // The expected count goes 1, 2, 3, 4. A write skipped because the value was already there
    // would leave it one short.
    EXPECT_EQ(notes_patches().size(), ++sent);
    EXPECT_EQ(cloud_row("notes", id)["sync"], sync);
  }
}

TEST_F(FfiNoteSyncFlag, AnIdTheNotebookRefusesIsItsErrorAndNothingReachesTheCloud) {
  connect();
  for (const std::string& id : {std::string("not-an-id"), std::string(unknown_id)}) {
    SCOPED_TRACE(id);
    // The expected error is taken from the notebook itself, so this test checks that the entry
    // passes it on unchanged, whatever its wording.
    ffi::FfiError refusal;
    on_notebook([&](local::LocalBackend& notebook) {
      auto set = notebook.set_note_sync({.note_id = id, .sync = false});
      ASSERT_FALSE(set);
      refusal = ffi::FfiError::from(set.error());
    });
    // Drops what connecting may have sent, so an empty journal afterwards speaks for this call
    // alone.
    emulator_.journal().clear();
    expect_failure(set_sync(id, false), refusal.kind, refusal.message);
    EXPECT_TRUE(emulator_.journal().requests().empty());
  }
}

TEST_F(FfiNoteSyncFlag, ACloudFailureIsOneWarningAndTheFileStillTakesTheFlag) {
  connect();
  const std::string id = pushed_note();
  // Added after pushed_note(), and for PATCH only, so the push itself goes through.
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/notes", .status = 500});
  LogCapture log;
  const Finished set = set_sync(id, false);
  ASSERT_EQ(set.code, 0) << set.error().display();
  // The prefix stops at "error=" because the text after it depends on the failure. The second
  // count, over all warnings, rules out a further one with other words.
  EXPECT_EQ(log.lines_starting("warning Failed to sync note sync flag to Supabase (local updated successfully) note_id=" +
                               id + " sync=false error=")
                .size(),
            1U)
      << log.text();
  EXPECT_EQ(log.lines_starting("warning ").size(), 1U) << log.text();
  EXPECT_FALSE(file_sync(id));
  // The file says false and the row still true: after a failed request the two differ, and the
  // call has nevertheless succeeded.
  EXPECT_EQ(cloud_row("notes", id)["sync"], true);
}

}  // namespace
}  // namespace mw::test
