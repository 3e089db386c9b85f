// A note belongs to the account it was written under, for the daemon as
// for the C ABI: signed in to another account, neither its pass over the
// tracked files nor a file's change sends a note the notebook marks as the
// first account's, and a note without a mark becomes the account's that
// syncs it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/sync/note_accounts.hpp"
#include "core/index/index_update.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/sync/local_changes.hpp"
#include "core/sync/upload_scan.hpp"
#include "tests/core/sync/upload_fixture.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::sync {
namespace {

using testing::UploadTest;

constexpr const char* first_account = "0190f3c1-0000-7000-8000-00000000a0a0";

class NoteAccounts : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    auto opened = local::Db::memory({.paths = test::user_paths(home.path(), config_dir)});
    ASSERT_TRUE(opened) << opened.error().display();
    notebook = std::make_unique<local::LocalBackend>(std::move(*opened));
  }
  SyncContext with_notebook() {
    SyncContext cloud = context();
    cloud.notebook = notebook.get();
    return cloud;
  }
  // Whether any request the cloud took carries `words`.
  bool sent(const std::string& words) {
    for (const auto& entry : emulator.journal().requests()) {
      if (entry.body.find(words) != std::string::npos) return true;
    }
    return false;
  }

  std::unique_ptr<local::LocalBackend> notebook;
};

TEST_F(NoteAccounts, AnotherAccountsNoteStaysHereAndAnUnmarkedOneBecomesTheAccounts) {
  const std::string held = new_id();
  const std::string fresh = new_id();
  ASSERT_TRUE(sync::claim_note(*notebook, held, first_account).value());
  const auto held_path = write_file("held.md", note_text(held, "words of the first account\n"));
  const auto fresh_path = write_file("fresh.md", note_text(fresh, "words of this account\n"));
  test::LogCapture log;

  sync_all_tracked_files(with_notebook(), {held_path, fresh_path});
  // A change of the file later is left alone too.
  write_file("held.md", note_text(held, "words of the first account, edited\n"));
  const SyncContext cloud = with_notebook();
  handle_index_update(&cloud, notebook.get(), index::update::FileUpdated{.path = held_path}, debouncer);

  EXPECT_FALSE(row_of("notes", held)) << "another account's note went up";
  EXPECT_FALSE(sent("words of the first account")) << log.text();
  ASSERT_TRUE(row_of("notes", fresh)) << log.text();
  EXPECT_EQ(row_of("notes", fresh).value()["content"], "words of this account\n");
  EXPECT_TRUE(sync::claim_note(*notebook, fresh, user_id()).value()) << "the pass left the note unmarked";
  EXPECT_FALSE(sync::claim_note(*notebook, fresh, first_account).value());
  EXPECT_EQ(sync::count_other_account_notes(*notebook, user_id()).value(), 1U);
  EXPECT_EQ(sync::other_account_notes_text(1), "1 note of another account stays on this device");
}

// Without the notebook open (the desktop holds it) the marks cannot be
// read, and the daemon syncs as before.
TEST_F(NoteAccounts, WithoutTheNotebookNoMarkIsAsked) {
  const std::string id = new_id();
  const auto path = write_file("plain.md", note_text(id, "plain words\n"));
  sync_all_tracked_files(context(), {path});
  EXPECT_TRUE(row_of("notes", id));
}

}  // namespace
}  // namespace mw::sync
