// Two devices of one user on one emulator: what one writes, the other's
// delta and content reads bring back. Both clocks and the emulator's move
// together, by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/core/supabase/cloud_fixture.hpp"

namespace mw::supabase {
namespace {

// Answers the ids in sorted order, so two sets of records compare equal whatever order the server
// sent them in. Repeated ids are kept, so a record delivered twice makes the comparison fail.
template <class Record>
std::vector<std::string> sorted_ids(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.id);
  std::ranges::sort(ids);
  return ids;
}

// After SetUp the inherited `client` has been moved into `laptop` and is null, so tests go through
// `laptop` and `desktop`.
class TwoDevices : public testing::SignedInCloud {
 protected:
  test::TempDir other_home;
  std::unique_ptr<SupabaseClient> laptop;  // this fixture's client, device A
  std::unique_ptr<SupabaseClient> desktop;

  // The emulator's clock is set before the base SetUp runs, so whatever that stores is stamped
  // with the fixed start time. The cursor in the test below depends on it.
  void SetUp() override {
    emulator.clock().set(test::cloud::parse_timestamp("2026-01-01T00:00:00+00:00").value());
    SignedInCloud::SetUp();
    laptop = std::move(client);
    desktop = sign_in(email, &other_home.path());
    ASSERT_TRUE(desktop);
  }

  // Moves both clocks by the same second. Advancing only one would let the client's idea of now
  // drift from the server's timestamps.
  void tick() {
    clock.advance(std::chrono::seconds(1));
    emulator.clock().advance(std::chrono::seconds(1));
  }
};

TEST_F(TwoDevices, TheSecondDeviceCatchesUpWithTheFirst) {
  auto a = laptop->register_device({.name = "laptop", .platform = "linux"});
  ASSERT_TRUE(a) << a.error().display();
  auto b = desktop->register_device({.name = "desktop", .platform = "linux"});
  ASSERT_TRUE(b) << b.error().display();
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(laptop->current_device_id(), a->id);
  EXPECT_EQ(desktop->current_device_id(), b->id);
  ASSERT_EQ(laptop->root_id(), desktop->root_id());

  tick();
  // Half a second after setup and half a second before the ticked time of the writes below. The
  // first delta therefore leaves out the root directory, which existed before the tick, and holds
  // `projects` and `ideas` alone.
  const std::string start = "2026-01-01T00:00:00.500+00:00";
  auto projects = laptop->add_directory({.parent_id = laptop->root_id(), .name = "projects"});
  ASSERT_TRUE(projects) << projects.error().display();
  auto ideas = laptop->add_directory({.parent_id = projects->id, .name = "ideas"});
  ASSERT_TRUE(ideas) << ideas.error().display();
  std::map<std::string, std::string> written;  // note id -> content
  std::vector<Note> notes;
  for (const auto& [directory, name, content] :
       {std::tuple{projects->id, "plan", std::string("# Plan\n\nShip it.\n")},
        std::tuple{ideas->id, "later", std::string("- one\n- two\n")},
        std::tuple{laptop->root_id(), "empty", std::string()}}) {
    auto note = laptop->add_note({.directory_id = directory, .name = name});
    ASSERT_TRUE(note) << note.error().display();
    // The empty note gets no content write at all, so the second device must read back an empty
    // string for a note that was only ever added.
    if (!content.empty()) {
      auto saved = laptop->update_note_content_versioned(
          {.note_id = note->id, .content = content, .expected_version = note->version_number, .content_hash = {}});
      ASSERT_TRUE(saved) << saved.error().display();
      ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(saved->outcome));
    }
    written[note->id] = content;
    notes.push_back(*note);
  }

  auto tag = laptop->add_tag({.name = "urgent", .description = {}, .color = "red", .icon = {}});
  ASSERT_TRUE(tag) << tag.error().display();
  ASSERT_TRUE(laptop->add_note_tag({.note_id = notes[0].id, .tag_id = tag->id}));

  tick();
  auto first = desktop->sync_since({.since = start});
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(sorted_ids(first->changed_notes), sorted_ids(notes));
  EXPECT_EQ(sorted_ids(first->changed_directories), sorted_ids(std::vector<Directory>{*projects, *ideas}));
  EXPECT_TRUE(first->deleted_note_ids.empty());
  EXPECT_EQ(first->changed_tags, std::vector<TagData>{*tag});
  ASSERT_EQ(first->changed_note_tags.size(), 1u);
  EXPECT_EQ(first->changed_note_tags[0].note_id, notes[0].id);
  EXPECT_EQ(first->changed_note_tags[0].tag_id, tag->id);
  for (const Note& note : first->changed_notes) {
    SCOPED_TRACE(note.name);
    // Finds the laptop's own record by id. The assertion after it also guards `written[note.id]`,
    // which would otherwise insert an empty text for an unknown id.
    const auto mine = std::ranges::find(notes, note.id, &Note::id);
    ASSERT_NE(mine, notes.end());
    EXPECT_EQ(note.directory_id, mine->directory_id);
    EXPECT_EQ(note.name, mine->name);
    auto content = desktop->fetch_note_content({.note_id = note.id});
    ASSERT_TRUE(content) << content.error().display();
    EXPECT_EQ(*content, written[note.id]);
  }
  const auto plan = std::ranges::find(first->changed_notes, std::string("plan"), &Note::name);
  ASSERT_NE(plan, first->changed_notes.end());
  EXPECT_EQ(plan->last_device_id, a->id);
  // Adding the note gave version 1 and the one content write made it 2; tagging the note did not
  // raise it.
  EXPECT_EQ(plan->version_number, 2);

  // Ticks on both sides put the removal strictly between the two syncs: first sync at second 2,
  // removal at 3, second sync at 4.
  tick();
  const std::string removed = notes[1].id;
  ASSERT_TRUE(laptop->remove_note({.note_id = removed}));
  tick();
  // The cursor is the timestamp the first sync answered, so only what happened after that sync is
  // expected here.
  auto second = desktop->sync_since({.since = first->sync_timestamp});
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(second->deleted_note_ids, std::vector<std::string>{removed});
  // A removed note must arrive as a deletion only; listed as changed too, it could be brought back
  // on the device that applies the delta.
  EXPECT_TRUE(std::ranges::none_of(second->changed_notes, [&](const Note& n) { return n.id == removed; }));
  EXPECT_EQ(desktop->is_note_tombstoned(removed).value(), true);
  EXPECT_EQ(desktop->is_note_tombstoned(notes[0].id).value(), false);
}

}  // namespace
}  // namespace mw::supabase
