// Two devices of one user editing, resolving, restoring and removing on one
// emulator through the client's own write paths: whatever the history, a
// stale write ends merged against the text both sides truly started from,
// or kept in an open conflict; never silently dropped.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/merge/three_way_merge.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"

namespace mw::supabase {
namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// `text` with line `number` (from 1) replaced.
std::string with_line(std::string_view text, std::size_t number, std::string line) {
  auto lines = lines_of(text);
  lines.at(number - 1) = std::move(line);
  return text_of(lines);
}

class TwoDeviceHistories : public testing::SignedInCloud {
 public:
  using SignedInCloud::answer_next;
  test::TempDir other_home;
  std::unique_ptr<SupabaseClient> a;  // this fixture's client
  std::unique_ptr<SupabaseClient> b;
  std::string note;

  void SetUp() override {
    // The client's clock and the emulator's start together and move together.
    emulator.clock().set(test::cloud::parse_timestamp("2026-01-01T00:00:00+00:00").value());
    SignedInCloud::SetUp();
    a = std::move(client);
    b = sign_in(email, &other_home.path());
    ASSERT_TRUE(b);
    ASSERT_TRUE(a->register_device({.name = "a", .platform = "linux"}));
    ASSERT_TRUE(b->register_device({.name = "b", .platform = "linux"}));
  }

  // A new note holding `text`; answers the version it is at.
  std::int64_t create(const std::string& text) {
    auto created = a->add_note({.directory_id = a->root_id(), .name = "shared"});
    EXPECT_TRUE(created) << created.error().display();
    note = created.value_or(Note{}).id;
    return write(*a, text, created.value_or(Note{}).version_number);
  }

  // A write that must be taken; answers the new version.
  std::int64_t write(SupabaseClient& on, const std::string& text, std::int64_t expected) {
    auto result = on.update_note_content_versioned({.note_id = note, .content = text, .expected_version = expected});
    EXPECT_TRUE(result) << result.error().display();
    const auto* success = result ? std::get_if<UpdateResult::Success>(&result->outcome) : nullptr;
    EXPECT_NE(success, nullptr) << "the write met a conflict";
    return success != nullptr ? success->new_version : -1;
  }

  // A stale write that must meet a conflict.
  ConflictInfo stale_write(SupabaseClient& on, const std::string& text, std::int64_t expected) {
    auto result = on.update_note_content_versioned({.note_id = note, .content = text, .expected_version = expected});
    EXPECT_TRUE(result) << result.error().display();
    const auto* conflict = result ? std::get_if<UpdateResult::Conflict>(&result->outcome) : nullptr;
    EXPECT_NE(conflict, nullptr) << "the stale write was taken";
    return conflict != nullptr ? conflict->conflict : ConflictInfo{};
  }

  std::int64_t version() { return a->fetch_note_version_number({.note_id = note}).value_or(-1); }
  std::string content() { return a->fetch_note_content({.note_id = note}).value_or("<unreadable>"); }
};

// What B knew when it went stale: the version its edit was based on and
// that version's text, the true common ancestor.
struct Known {
  std::int64_t version = 0;
  std::string text;
};

TEST_F(TwoDeviceHistories, AStaleEditIsMergedAgainstItsTrueAncestorOrKeptInTheConflict) {
  const std::string start = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  struct Case {
    std::string label;
    // Runs A's and B's history from `start` at `v` and answers what B knew.
    std::function<Known(TwoDeviceHistories&, std::int64_t v)> history;
    bool merges;
  };
  // A changes lines 2 and 8 of `text` at `v`, one write each.
  const auto a_edits_twice = [](TwoDeviceHistories& t, const std::string& text, std::int64_t v) {
    const std::int64_t v2 = t.write(*t.a, with_line(text, 2, "A two"), v);
    t.write(*t.a, with_line(with_line(text, 2, "A two"), 8, "A eight"), v2);
  };
  // B meets a conflict with A's first edit and settles it by `resolution`;
  // then A edits twice from the settled version.
  const auto settled_then_edited = [&](ConflictResolution resolution) {
    return [&, resolution](TwoDeviceHistories& t, std::int64_t v) {
      const std::string theirs = with_line(start, 1, "A one");
      const std::string mine = with_line(start, 9, "B nine");
      t.write(*t.a, theirs, v);
      const ConflictInfo met = t.stale_write(*t.b, mine, v);
      EXPECT_TRUE(t.b->resolve_conflict({.conflict_id = met.id, .resolution = resolution}));
      const Known settled{t.version(), resolution == ConflictResolution::KeepRemote ? theirs : mine};
      a_edits_twice(t, settled.text, settled.version);
      return settled;
    };
  };
  const std::vector<Case> cases{
      {"A edits twice",
       [&](TwoDeviceHistories& t, std::int64_t v) {
         a_edits_twice(t, start, v);
         return Known{v, start};
       },
       true},
      {"an identical write B saw, then A's edits",
       [&](TwoDeviceHistories& t, std::int64_t v) {
         const std::int64_t same = t.write(*t.a, start, v);
         a_edits_twice(t, start, same);
         return Known{same, start};
       },
       true},
      {"an identical write B did not see: no snapshot holds B's version",
       [&](TwoDeviceHistories& t, std::int64_t v) {
         const std::int64_t same = t.write(*t.a, start, v);
         t.write(*t.a, with_line(start, 2, "A two"), same);
         return Known{v, start};
       },
       false},
      {"B keeps the remote side, then A edits twice", settled_then_edited(ConflictResolution::KeepRemote), true},
      {"B keeps its own side, then A edits twice", settled_then_edited(ConflictResolution::KeepLocal), true},
      {"the snapshot of B's version failed",
       [&](TwoDeviceHistories& t, std::int64_t v) {
         t.answer_next("POST", "note_versions", 500);
         t.write(*t.a, with_line(start, 2, "A two"), v);
         return Known{v, start};
       },
       false},
      {"A restores the text B started from, then edits",
       [&](TwoDeviceHistories& t, std::int64_t v) {
         const std::int64_t v2 = t.write(*t.a, with_line(start, 2, "A two"), v);
         auto history = t.a->fetch_note_versions({.note_id = t.note});
         EXPECT_TRUE(history && !history->empty());
         // The newest snapshot holds `start`, the text A's edit replaced.
         EXPECT_TRUE(t.a->restore_note_version({.note_id = t.note, .version_number = history->front().version_number}));
         EXPECT_EQ(t.version(), v2 + 1);
         t.write(*t.a, with_line(start, 8, "A eight"), v2 + 1);
         return Known{v, start};
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Known known = c.history(*this, create(start));
    const std::string theirs = content();
    const std::int64_t at = version();
    const std::string mine = with_line(known.text, 5, "B five");

    const ConflictInfo conflict = stale_write(*b, mine, known.version);
    auto merged = b->resolve_conflict({.conflict_id = conflict.id, .resolution = ConflictResolution::AutoMerge});
    if (c.merges) {
      ASSERT_TRUE(merged) << merged.error().display();
      // Every line either side changed since the true ancestor survives.
      auto expected = merge::three_way_merge(known.text, mine, theirs);
      ASSERT_TRUE(expected) << expected.error().display();
      EXPECT_EQ(lines_of(content()), lines_of(*expected));
      EXPECT_EQ(lines_of(content()), lines_of(with_line(theirs, 5, "B five")));
      EXPECT_EQ(version(), at + 1);
    } else {
      ASSERT_FALSE(merged);
      EXPECT_EQ(merged.error().display(), "auto-merge failed: " + std::string(merge::no_common_ancestor_message));
      EXPECT_EQ(content(), theirs);
      EXPECT_EQ(version(), at);
      EXPECT_TRUE(b->has_unresolved_conflicts({.note_id = note}).value_or(false));
      // Either side can still be kept by hand.
      ASSERT_TRUE(b->resolve_conflict({.conflict_id = conflict.id, .resolution = ConflictResolution::KeepLocal}));
      EXPECT_EQ(content(), mine);
    }
  }
}

TEST_F(TwoDeviceHistories, AStaleChangeOfTheFrontMatterAloneOpensAConflict) {
  const std::string tagged = "---\ntags: [draft]\nstatus: open\n---\nThe body.\n";
  const std::int64_t v = create(tagged);
  write(*a, tagged + "\n\n", v);  // white space only
  const std::string mine = "---\ntags: [done]\nstatus: closed\n---\nThe body.\n";

  const ConflictInfo conflict = stale_write(*b, mine, v);
  EXPECT_EQ(conflict.local_content, mine);
  EXPECT_EQ(content(), tagged + "\n\n");
  ASSERT_TRUE(b->resolve_conflict({.conflict_id = conflict.id, .resolution = ConflictResolution::AutoMerge}));
  EXPECT_EQ(lines_of(content()), lines_of(mine + "\n\n"));

  // The same whole text is no change, whatever its version.
  const std::int64_t now = version();
  auto same = b->update_note_content_versioned({.note_id = note, .content = content(), .expected_version = v});
  ASSERT_TRUE(same) << same.error().display();
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(same->outcome));
  EXPECT_EQ(std::get<UpdateResult::Success>(same->outcome).new_version, now);
  EXPECT_FALSE(b->has_unresolved_conflicts({.note_id = note}).value_or(true));
}

TEST_F(TwoDeviceHistories, ARemovedDirectoryAndItsNoteAreDeletedOnTheOtherDevice) {
  auto projects = a->add_directory({.parent_id = a->root_id(), .name = "projects"});
  ASSERT_TRUE(projects) << projects.error().display();
  auto plan = a->add_note({.directory_id = projects->id, .name = "plan"});
  ASSERT_TRUE(plan) << plan.error().display();
  note = plan->id;
  const std::int64_t v = write(*a, "# Plan\n", plan->version_number);

  auto tick = [&] {
    clock.advance(std::chrono::seconds(1));
    emulator.clock().advance(std::chrono::seconds(1));
  };
  tick();
  auto before = b->sync_since({.since = "2025-12-31T00:00:00+00:00"});
  ASSERT_TRUE(before) << before.error().display();
  ASSERT_EQ(before->changed_notes.size(), 1u);

  tick();
  ASSERT_TRUE(a->remove_directory({.directory_id = projects->id}));
  tick();
  auto after = b->sync_since({.since = before->sync_timestamp});
  ASSERT_TRUE(after) << after.error().display();
  EXPECT_EQ(after->deleted_directory_ids, std::vector<std::string>{projects->id});
  EXPECT_EQ(after->deleted_note_ids, std::vector<std::string>{plan->id});
  EXPECT_TRUE(b->is_note_tombstoned(plan->id).value_or(false));

  // B, which still has the note, uploads it again: the removal holds.
  auto again = b->add_note_with_id({.note_id = plan->id, .directory_id = b->root_id(), .name = "plan"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "supabase: Note not found after insert");
  auto edited = b->update_note_content_versioned({.note_id = plan->id, .content = "# Plan v2\n", .expected_version = v});
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().kind(), ErrorKind::NotFound);
  EXPECT_TRUE(b->is_note_tombstoned(plan->id).value_or(false));
  EXPECT_TRUE(a->fetch_notes({.directory_id = a->root_id()}).value_or(std::vector<Note>{Note{}}).empty());
}

}  // namespace
}  // namespace mw::supabase
