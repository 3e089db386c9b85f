/*
 * Uploads the labels and alias of a parsed note to an emulated cloud and checks both what the
 * cloud then holds and which requests were sent. Each test starts from one seeded note, whose id
 * ties the parsed text to the rows looked up afterwards. The emulator's tables show the result,
 * while its journal shows the cost, so the journal has to be cleared after any preparation that
 * talks to the cloud. The upload gives no result to check, so failures are seen through the log
 * and through what is absent from the tables.
 */
#include "core/sync/metadata_upload.hpp"

#include <gtest/gtest.h>

#include "core/sync/cloud_snapshot.hpp"
#include "tests/core/sync/upload_fixture.hpp"

namespace mw::sync {
namespace {

using testing::UploadTest;

class MetadataUpload : public UploadTest {
 protected:
  std::string note_id;

  void SetUp() override {
    UploadTest::SetUp();
    note_id = new_id();
    seed_note(note_id, "body");
    // Seeding must not count as traffic of the upload, or the tests that expect no requests or an
    // exact list of writes would fail.
    emulator.journal().clear();
  }

  // A text that does not parse fails the test but still yields an empty document, so the caller
  // can go on without reading a value that is not there.
  ParsedDocument parsed(const std::string& text) {
    auto document = ParsedDocument::parse(text);
    EXPECT_TRUE(document) << document.error().display();
    return document ? std::move(*document) : ParsedDocument{};
  }

  std::vector<std::string> names_in(std::string_view table) {
    std::vector<std::string> names;
    for (auto& row : emulator.rows(table)) names.push_back(row["name"]);
    return names;
  }
  std::size_t links_of(std::string_view table) { return rows_where(table, "note_id", note_id).size(); }
};

TEST_F(MetadataUpload, ADocumentWithoutLabelsSendsNothing) {
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body")));
  EXPECT_TRUE(lines().empty()) << ::testing::PrintToString(lines());
}

TEST_F(MetadataUpload, ATagListedTwiceIsLinkedOnce) {
  // The two entries lead to one tag row and one link, so the expected writes are one POST for each
  // table.
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body", "  tags: [a, a]\n")));
  EXPECT_EQ(names_in("tags"), std::vector<std::string>{"a"});
  EXPECT_EQ(links_of("note_tags"), 1u);
  EXPECT_EQ(writes(), (std::vector<std::string>{"POST tags", "POST note_tags"}));
}

TEST_F(MetadataUpload, NamesCompareByCaseSoWorkIsCreatedBesideWork) {
  // The cloud already holds "work". A comparison that ignored case would link that tag and create
  // nothing.
  ASSERT_TRUE(client->add_tag({.name = "work"}));
  emulator.journal().clear();
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body", "  tags: [Work]\n")));
  EXPECT_EQ(names_in("tags"), (std::vector<std::string>{"work", "Work"}));
  const auto linked = rows_where("note_tags", "note_id", note_id);
  ASSERT_EQ(linked.size(), 1u);
  // The count of links would be 1 for either tag, so the id is compared to show that the note is
  // linked to the new row and not to "work".
  EXPECT_EQ(linked[0]["tag_id"], rows_where("tags", "name", "Work").at(0)["id"]);
}

TEST_F(MetadataUpload, ACommentLinksItsWorkspacesAndNeverTags) {
  const std::string text = "<!-- marblewick: {\"enabled\":true,\"id\":\"" + note_id +
                           "\",\"workspaces\":[\"Home\"],\"alias\":\"h\"} -->\nbody\n";
  sync_metadata_to_cloud(*client, note_id, parsed(text));
  EXPECT_EQ(names_in("workspaces"), std::vector<std::string>{"Home"});
  EXPECT_EQ(links_of("note_workspaces"), 1u);
  EXPECT_TRUE(names_in("tags").empty());
  EXPECT_EQ(row_of("notes", note_id).value()["alias"], "h");
}

TEST_F(MetadataUpload, AFrontMatterWithoutAliasLeavesTheCloudAliasAlone) {
  // The alias is put in the cloud first, so an upload that treated a missing alias as an empty one
  // would erase it here.
  ASSERT_TRUE(client->update_note_alias({.note_id = note_id, .alias = "kept"}));
  emulator.journal().clear();
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body", "  workspaces: [W]\n")));
  EXPECT_EQ(row_of("notes", note_id).value()["alias"], "kept");
}

TEST_F(MetadataUpload, ATagTakenOutOfTheFileStaysLinked) {
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body", "  tags: [a, b]\n")));
  emulator.journal().clear();
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body", "  tags: [a]\n")));
  // Links are added but not taken away: after [a, b] and then [a] the note still has both. The
  // journal was cleared in between, so the check for DELETE covers the second upload.
  EXPECT_EQ(links_of("note_tags"), 2u);
  for (const auto& line : writes()) EXPECT_FALSE(line.starts_with("DELETE")) << line;
}

TEST_F(MetadataUpload, AFailedLookupSkipsThatNameAndGoesOn) {
  test::LogCapture log;
  // The lookup of W fails, which must not be read as "W does not exist": creating it then could
  // make a second row of that name. The tag after it is still handled.
  answer_next("GET", "workspaces", 500, "{}");
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body", "  workspaces: [W]\n  tags: [t]\n")));
  EXPECT_TRUE(names_in("workspaces").empty());
  EXPECT_EQ(links_of("note_tags"), 1u);
  EXPECT_NE(log.text().find("warning Failed to get/create workspace 'W': "), std::string::npos) << log.text();
}

TEST_F(MetadataUpload, WithASnapshotWhatTheCloudHoldsSendsNothing) {
  const auto document = parsed(note_text(note_id, "body", "  alias: x\n  workspaces: [W]\n  tags: [a, b]\n"));
  sync_metadata_to_cloud(*client, note_id, document);
  // The snapshot is read after the first upload, so it already knows the alias, the labels and
  // their links. Reading it sends requests too, hence the clearing that follows.
  auto snapshot = CloudSnapshot::read(*client);
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  emulator.journal().clear();

  sync_metadata_to_cloud(*client, note_id, document, &*snapshot);
  EXPECT_TRUE(lines().empty()) << ::testing::PrintToString(lines());

  // A new label is created once and then known to the snapshot.
  const std::string other = new_id();
  seed_note(other, "other");
  emulator.journal().clear();
  // The first call creates tag c and its link and must add c to the snapshot. The second note then
  // finds it there and sends only its link, which makes three writes in all.
  sync_metadata_to_cloud(*client, note_id, parsed(note_text(note_id, "body", "  tags: [c]\n")), &*snapshot);
  sync_metadata_to_cloud(*client, other, parsed(note_text(other, "other", "  tags: [c]\n")), &*snapshot);
  EXPECT_EQ(writes(), (std::vector<std::string>{"POST tags", "POST note_tags", "POST note_tags"}));
  // Equal counts mean that every request was a write, so with a snapshot no lookups are sent.
  EXPECT_EQ(lines().size(), writes().size());
}

}  // namespace
}  // namespace mw::sync
