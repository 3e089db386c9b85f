// A note row of the application's realtime feed, handed over as received,
// applied by one call: this device's own change skipped, an update of a
// note not held here or kept local-only skipped, the body taken from the
// row and asked of the cloud only when the row has none, and the answer the
// note and its text as they stand here afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// Differs from other_unknown_id, the id these tests use as this device's own, so a row carrying it
// is not taken for an echo.
constexpr const char* remote_device = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6e01";

// Each test sends one row through apply and then looks at two places: the returned answer and the
// files under notes_. Whether a file's text may be replaced depends on the sync base, which is why
// the tests set it with base() before applying a row.
class FfiCloudNoteRow : public CloudWritesTest {
 protected:
  // The C call takes the row as JSON text, hence the dump. A failed call marks the test failed but
  // does not stop it: a default answer comes back, because a value may be read from the buffer
  // only when the code is 0.
  ffi::FfiCloudNoteApplied apply(const std::string& event, const nlohmann::json& row) {
    const Finished done = finish_buffer(mw_core_apply_cloud_note_row(core(), text(event), text(row.dump())));
    EXPECT_EQ(done.code, 0) << done.error().display();
    return done.code == 0 ? done.value<ffi::FfiCloudNoteApplied>() : ffi::FfiCloudNoteApplied{};
  }
  // The device id is filled in only when the key is absent. A key present with null counts as
  // contained and is left alone, which is how a row naming no device is built further down.
  static nlohmann::json row_of(const std::string& id, nlohmann::json more = nlohmann::json::object()) {
    more["id"] = id;
    if (!more.contains("last_device_id")) more["last_device_id"] = remote_device;
    return more;
  }
  // Records the version and body at which the note was last in step with the cloud, the body as a
  // hash. A file whose body still has that hash holds nothing new. A failed ASSERT ends this
  // helper, not the test that called it.
  void base(const std::string& id, std::int64_t version, const std::string& body) {
    auto bases = core_->core->sync_bases();
    ASSERT_TRUE(bases);
    ASSERT_TRUE((*bases)->record(id, {.cloud_version = version, .body_hash = security::compute_content_hash(body)}));
  }
};

TEST_F(FfiCloudNoteRow, ARowWithItsBodyIsWrittenAndAnsweredAsItStandsWithoutAskingTheCloud) {
  connect();
  const std::string id = note_in(root_, "Plan", "base\n");
  // Base and file hold the same body, so the file counts as unedited and the row's text at version
  // 3 may replace it.
  base(id, 2, "base\n");
  const auto answer = apply("UPDATE", row_of(id, {{"name", "Plan B"}, {"content", "theirs\n"}, {"version_number", 3}}));
  EXPECT_EQ(answer.outcome, ffi::FfiCloudNoteOutcome::Applied);
  EXPECT_TRUE(answer.text_written);
  ASSERT_TRUE(answer.note);
  EXPECT_EQ(answer.note->name, "Plan B");
  EXPECT_EQ(answer.note->version_number, 3);
  ASSERT_TRUE(answer.display);
  EXPECT_EQ(answer.display->display, "theirs\n");
  EXPECT_TRUE(answer.display->was_hidden) << "the block the user need not see";
  EXPECT_EQ(read_file(notes_ / "Plan.md"), cloud_tree_note_file(id, "theirs\n"));
  EXPECT_EQ(content_requests(id), 0U) << "the row carried the body";
}

TEST_F(FfiCloudNoteRow, ARowWithoutItsBodyTakesTheCloudsAndAFailedFetchLeavesTheText) {
  connect();
  auto other = signed_in_client();
  const std::string id = note_in(root_, "Draft", "base\n");
  ASSERT_EQ(finish_buffer(mw_core_sync_note_to_cloud(core(), text(id))).code, 0);
  // The base is set before the other client edits, so the file still counts as unedited when the
  // cloud's text moves on.
  base(id, cloud_version(id), "base\n");
  edit_cloud_text(*other, id, "from the cloud\n");
  // Counted after the push and the other client's edit, so the difference checked below belongs to
  // the apply call alone.
  const std::size_t asked_before = content_requests(id);
  const auto answer = apply("UPDATE", row_of(id, {{"version_number", cloud_version(id)}}));
  EXPECT_EQ(answer.outcome, ffi::FfiCloudNoteOutcome::Applied);
  EXPECT_TRUE(answer.text_written);
  EXPECT_EQ(content_requests(id), asked_before + 1);
  EXPECT_TRUE(read_file(notes_ / "Draft.md").ends_with("from the cloud\n")) << read_file(notes_ / "Draft.md");

  // Without a connection the row's other columns still apply.
  core_->core->disconnect_cloud();
  LogCapture log;
  // Again a row without content, but now the fetch cannot succeed. That is logged as info and is
  // no failure of the call: the new name is taken and text_written stays false.
  const auto renamed = apply("UPDATE", row_of(id, {{"name", "Draft 2"}, {"version_number", cloud_version(id)}}));
  EXPECT_EQ(renamed.outcome, ffi::FfiCloudNoteOutcome::Applied);
  EXPECT_FALSE(renamed.text_written);
  EXPECT_EQ(renamed.note->name, "Draft 2");
  // The note is now called "Draft 2", yet its text is still read from Draft.md: the row's name
  // changes the record and not the file's name.
  EXPECT_TRUE(read_file(notes_ / "Draft.md").ends_with("from the cloud\n"));
  EXPECT_TRUE(log.has("info Could not fetch note content for " + id + ": no cloud connection")) << log.text();
}

TEST_F(FfiCloudNoteRow, RowsThatAreNotAppliedSayWhy) {
  const std::string held = note_in(root_, "Held", "mine\n");
  const std::string local_only = note_in(root_, "Local", "mine\n");
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.set_note_sync({.note_id = local_only, .sync = false}));
  });
  // Both files are read before the rows are sent, so the comparison after the loop covers their
  // metadata block as well as the body.
  const std::string held_file = read_file(notes_ / "Held.md");
  const std::string local_file = read_file(notes_ / "Local.md");
  struct Case {
    const char* name;
    const char* event;
    nlohmann::json row;
    ffi::FfiCloudNoteOutcome outcome;
  };
  // Each row carries a body, and all but the insert a version above 1, so a row that slipped past
  // its check could show in a file or a version number.
  const Case cases[] = {
      {"this device's row", "UPDATE",
       row_of(held, {{"last_device_id", std::string(other_unknown_id)}, {"content", "x\n"}, {"version_number", 9}}),
       ffi::FfiCloudNoteOutcome::OwnEcho},
      // Its push names no device: an insert at a version held here is its own.
      {"an insert held here", "INSERT", row_of(held, {{"last_device_id", nullptr}, {"content", "x\n"}, {"version_number", 1}}),
       ffi::FfiCloudNoteOutcome::OwnEcho},
      {"a note not held here", "UPDATE", row_of(security::generate_uuid_v7(), {{"content", "x\n"}, {"version_number", 2}}),
       ffi::FfiCloudNoteOutcome::NotHere},
      {"a local-only note", "UPDATE", row_of(local_only, {{"content", "x\n"}, {"version_number", 2}}),
       ffi::FfiCloudNoteOutcome::NotSynced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = apply(c.event, c.row);
    EXPECT_EQ(answer.outcome, c.outcome);
    EXPECT_FALSE(answer.text_written);
    EXPECT_FALSE(answer.note);
  }
  EXPECT_EQ(read_file(notes_ / "Held.md"), held_file);
  EXPECT_EQ(read_file(notes_ / "Local.md"), local_file);
  // The first row offered version 9; a skipped row must not raise the number either.
  EXPECT_EQ(local_note(held).version_number, 1);
}

TEST_F(FfiCloudNoteRow, AFileEditedHereKeepsItsTextAndTheAnswerShowsIt) {
  const std::string id = note_in(root_, "Edited", "mine\n");
  // The base is the hash of "base\n" while the file holds "mine\n", so the file counts as edited
  // here.
  base(id, 1, "base\n");
  const auto answer = apply("UPDATE", row_of(id, {{"content", "theirs\n"}, {"version_number", 2}}));
  // Applied says the row was handled, not that its text was taken; text_written tells the two
  // apart.
  EXPECT_EQ(answer.outcome, ffi::FfiCloudNoteOutcome::Applied);
  EXPECT_FALSE(answer.text_written);
  ASSERT_TRUE(answer.display);
  EXPECT_EQ(answer.display->display, "mine\n");
  EXPECT_EQ(answer.note->version_number, 1) << "the next save meets the cloud's version";
}

TEST_F(FfiCloudNoteRow, AnUnreadableRowIsRefused) {
  // Called directly, because apply expects success. A lone opening brace is an unfinished JSON
  // object, so parsing fails before any field can be looked at.
  const Finished done = finish_buffer(mw_core_apply_cloud_note_row(core(), text("UPDATE"), text("{")));
  EXPECT_EQ(done.code, 1);
  EXPECT_EQ(done.error().kind, ffi::FfiErrorKind::InvalidInput);
  EXPECT_TRUE(done.error().message.starts_with("Invalid notes JSON payload: ")) << done.error().message;
}

}  // namespace
}  // namespace mw::test
