// Notes that reach this device from the cloud: where their files are, and
// the files made for those that have none.

#include "core/sync/materialize.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/metadata/frontmatter.hpp"
#include "core/security/uuid.hpp"
#include "core/sync/note_paths.hpp"
#include "tests/core/sync/cloud_sync_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;
using testing::CloudSync;

// The default id is evaluated at each call, so two records made with the same name are two
// different notes. The version number 3 is the one the recorded base is checked against later.
supabase::realtime::NoteRecord named_note_record(const std::string& name, std::optional<std::string> content,
                                                 std::string id = security::generate_uuid_v7()) {
  supabase::realtime::NoteRecord record;
  record.id = std::move(id);
  record.name = name;
  record.content = std::move(content);
  record.version_number = 3;
  return record;
}

class Materialize : public CloudSync {
 protected:
  fs::path notes() { return config_dir / "notes"; }
  Result<fs::path> materialize(const supabase::realtime::NoteRecord& record) {
    return materialize_cloud_note(notes(), context(), record);
  }
  // A failed query is a test failure in its own right, while a note that simply has no mapping
  // gives nullopt without one. Comparing the result with a path therefore also fails when no
  // mapping was stored.
  std::optional<std::string> mapped_path(const std::string& note_id) {
    auto path = client->fetch_note_path({.device_id = device_id, .note_id = note_id});
    EXPECT_TRUE(path) << path.error().display();
    return path ? *path : std::nullopt;
  }
  // Text that does not parse and a document without an id both give nullopt, so one comparison
  // with the expected id covers both. A caller that expected nullopt could not tell them apart.
  static std::optional<std::string> id_in(const fs::path& path) {
    auto document = ParsedDocument::parse(test::read_file(path));
    return document ? document->marblewick_id() : std::nullopt;
  }
};

TEST_F(Materialize, ANoteGetsAFileNamedAfterItCarryingItsIdAndMappedForThisDevice) {
  // The slash and the colon each become an underscore, so "a/b:c" gives a_b_c.md. If the slash
  // were kept, the file would land in a folder "a" instead of directly under notes.
  const auto record = named_note_record("a/b:c", "# Heading\n\nText\n");
  test::LogCapture log;
  auto path = materialize(record);
  ASSERT_TRUE(path) << path.error().display();
  EXPECT_EQ(*path, notes() / "a_b_c.md");
  EXPECT_EQ(id_in(*path), record.id);
  // The body has to follow the closing "---" line at once. A blank line put between them would
  // become part of the body and make it differ from the cloud's.
  EXPECT_TRUE(test::read_file(*path).ends_with("---\n# Heading\n\nText\n"));
  EXPECT_EQ(mapped_path(record.id), path->string());
  // The base takes its version from the record, so later comparisons start from cloud version 3.
  EXPECT_EQ(bases->base_of(record.id).value().value().cloud_version, 3);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"info Materializing cloud note " + record.id + " to " +
                                                   path->string()}));
}

// A body may open with a "---" block of its own: it stays the body's, the
// note's block above it, so the file's body is the cloud's to the byte.
TEST_F(Materialize, ABodyOpeningWithABlockOfItsOwnKeepsIt) {
  const std::string body = "---\ntitle: Draft\ntags:\n  - a\n  - b\n---\n# Heading\n";
  const auto record = named_note_record("draft", body);
  auto path = materialize(record);
  ASSERT_TRUE(path) << path.error().display();
  const auto document = ParsedDocument::parse(test::read_file(*path));
  ASSERT_TRUE(document);
  // The id must come from the upper block, and parsing must stop at that block's end. Otherwise
  // the draft's title and tags would be taken out of the body and the next comparison would fail.
  EXPECT_EQ(document->marblewick_id(), record.id);
  EXPECT_EQ(document->body, body);
}

TEST_F(Materialize, NamesAreCutOnACharacterAndCollisionsNumbered) {
  std::string long_name;
  // The two characters take 2 and 3 bytes, so the whole name is 500 bytes long. The limit of 200
  // counts bytes of the stem, without ".md", and 200 / 5 leaves exactly 40 whole pairs.
  for (int i = 0; i < 100; ++i) long_name += "é€";  // 5 bytes a pair
  auto cut = materialize(named_note_record(long_name, "x"));
  ASSERT_TRUE(cut) << cut.error().display();
  const std::string stem = cut->stem().string();
  EXPECT_LE(stem.size(), 200u);
  EXPECT_EQ(stem, long_name.substr(0, 200)) << "200 bytes end after a whole pair";

  // Both records have the same name but ids of their own, so the second must not be taken for an
  // update of the first.
  auto plan = materialize(named_note_record("Plan.md", "one"));
  auto other = materialize(named_note_record("Plan.md", "two"));
  ASSERT_TRUE(plan && other);
  // The first file keeps the name's own ".md" and gets the extension after it. The numbered name
  // drops that ending before the number is added, which gives Plan-2.md and not Plan.md-2.md.
  EXPECT_EQ(*plan, notes() / "Plan.md.md");
  EXPECT_EQ(*other, notes() / "Plan-2.md");
  EXPECT_TRUE(test::read_file(*plan).ends_with("one"));
}

TEST_F(Materialize, AFileCarryingTheNotesIdIsUpdatedInPlace) {
  const auto record = named_note_record("Plan", "cloud text\n");
  test::write_file(notes() / "Plan.md", note_file(record.id, "old\n"));
  // The hash is taken from the very text written to the file, so the file still matches its base.
  // The base is at version 1 and the record at 3, which makes this a plain update from the cloud
  // with no local edit in between.
  ASSERT_TRUE(bases->record(record.id, {.cloud_version = 1, .body_hash = *body_hash_of(note_file(record.id, "old\n"))}));
  auto path = materialize(record);
  ASSERT_TRUE(path) << path.error().display();
  EXPECT_EQ(*path, notes() / "Plan.md");
  EXPECT_EQ(test::read_file(*path), note_file(record.id, "cloud text\n"));
  // The note's id in the existing file is what keeps the name Plan.md from counting as taken.
  // Without that match a Plan-2.md would appear beside it.
  EXPECT_EQ(test::entry_names(notes()), (std::vector<std::string>{"Plan.md"}));
  EXPECT_EQ(mapped_path(record.id), path->string());
}

TEST_F(Materialize, AnotherFileOrALinkAtTheNameIsLeftAlone) {
  // This file carries no id, so it cannot belong to the note. With the link placed at the second
  // name, the search has to pass two taken names and ends at Plan-3.md.
  test::write_file(notes() / "Plan.md", "someone else's notes\n");
  test::write_file(home / "target.md", "target\n");
  fs::create_symlink(home / "target.md", notes() / "Plan-2.md");
  auto path = materialize(named_note_record("Plan", "cloud\n"));
  ASSERT_TRUE(path) << path.error().display();
  EXPECT_EQ(*path, notes() / "Plan-3.md");
  EXPECT_EQ(test::read_file(notes() / "Plan.md"), "someone else's notes\n");
  // Writing through the link would have changed this file outside the notes folder, even though
  // the link itself would look untouched.
  EXPECT_EQ(test::read_file(home / "target.md"), "target\n");
}

TEST_F(Materialize, ANoteWithoutContentGetsOnlyItsMetadataAndTheCloudsIdReplacesAnother) {
  const auto empty = named_note_record("Empty", std::nullopt);
  auto path = materialize(empty);
  ASSERT_TRUE(path);
  auto document = ParsedDocument::parse(test::read_file(*path));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->body, "");
  EXPECT_EQ(document->marblewick_id(), empty.id);

  // The content already holds a block with a freshly made id that differs from the record's. The
  // record's id must win, or the file would be tied to a note other than the one it was made for.
  const auto carrying = named_note_record("Carrying", note_file(security::generate_uuid_v7(), "text\n"));
  auto second = materialize(carrying);
  ASSERT_TRUE(second);
  EXPECT_EQ(id_in(*second), carrying.id);
}

TEST_F(Materialize, WithoutADeviceNothingIsWritten) {
  client->set_current_device_id(std::nullopt);
  auto path = materialize(named_note_record("Plan", "x"));
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().display(), "daemon error: no device ID available");
  // A mapping is stored per device, so without a device the call has to fail before it creates a
  // file. Otherwise an unmapped file would be left behind.
  EXPECT_TRUE(test::entry_names(notes()).empty());
}

class LocalPath : public CloudSync {};

TEST_F(LocalPath, AMappingInsideTheRootsIsTheNotesPathWhateverTheIdsCase) {
  const std::string note_id = security::generate_uuid_v7();
  map(note_id, projects / "plan.md");
  // The answer is given under the resolved root, so a link in the path to the projects folder does
  // not make the comparison fail. Only the folder goes through canonical, which needs a path that
  // exists.
  EXPECT_EQ(get_local_path_for_note(*client, note_id, roots), fs::canonical(projects) / "plan.md");
  EXPECT_EQ(get_local_path_for_note(*client, supabase::testing::upper_case(note_id), roots),
            fs::canonical(projects) / "plan.md");
  EXPECT_EQ(get_local_path_for_note(*client, security::generate_uuid_v7(), roots), std::nullopt);
}

TEST_F(LocalPath, AMappingOutsideTheRootsIsRefusedWithAWarning) {
  const std::string note_id = security::generate_uuid_v7();
  map(note_id, home / "elsewhere" / "plan.md");
  test::LogCapture log;
  EXPECT_EQ(get_local_path_for_note(*client, note_id, roots), std::nullopt);
  // Comparing the whole list also proves that the refusal is logged once. The path appears twice
  // because the reason quotes it again.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning Rejected cloud path for note " + note_id + ": " +
                             (home / "elsewhere" / "plan.md").string() +
                             " (security: path escapes all allowed roots: " +
                             (home / "elsewhere" / "plan.md").string() + ")"}));
  EXPECT_EQ(get_local_path_for_note(*client, note_id, {}), std::nullopt) << "no roots refuse every path";
}

TEST_F(LocalPath, WithoutADeviceNothingIsAsked) {
  client->set_current_device_id(std::nullopt);
  (void)sent();
  // The requests gathered so far were taken and dropped just above, so the empty list checked
  // afterwards speaks for this lookup alone.
  EXPECT_EQ(get_local_path_for_note(*client, security::generate_uuid_v7(), roots), std::nullopt);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace mw::sync
