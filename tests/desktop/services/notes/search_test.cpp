/*
 * Runs the note search and the list of recent notes against the emulator. Seeded notes get rising
 * change times, so the order of seeding fixes the expected order, newest first. Some tests compare
 * the names found, others the exact query sent; both are needed, because the service narrows the
 * rows it receives as well as shaping the request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/desktop/services/notes/notes_fixture.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using test_support::error_of;
using test_support::failure_text;
using test_support::Sent;
using test_support::wait;

// Ends each expected query. PostgreSQL puts nulls first in a descending sort, so nullslast keeps
// notes without a change time from leading the list.
const std::string live_in_sync = "&deleted_at=is.null&sync=eq.true&order=updated_at.desc.nullslast";

class NoteSearchTest : public test_support::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    folder_ = seed_directory("Work");
  }

  // Each note seeded later is changed later.
  std::string seed_named(std::string name, nlohmann::json more = nlohmann::json::object()) {
    // These three columns overwrite the same keys in `more`, so a test cannot set its own change
    // time.
    more["directory_id"] = folder_;
    more["name"] = std::move(name);
    // The counter becomes the seconds, which gives valid times for at most 60 notes in a test.
    more["updated_at"] = "2025-01-01T00:00:" + two_digits(seeded_++) + ".000Z";
    return seed_row("notes", std::move(more));
  }

  static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  static std::vector<std::string> names_of(const std::vector<models::Note>& found) {
    std::vector<std::string> names;
    for (const auto& note : found) names.push_back(note.name);
    return names;
  }

  std::string folder_;
  int seeded_ = 0;
};

TEST_F(NoteSearchTest, WildcardsAndSeparatorsInTheQueryMatchOnlyThemselves) {
  // Names come with near twins that match only if a character acts as a wildcard: "snakeXcase" for
  // "snake_case", "axb" for "a*b".
  for (const auto& name : {"100% sure", "100 percent sure", "snake_case", "snakeXcase", "a*b", "axb", "a%b", "x, y",
                           "x y", "C:\\temp", "C:temp", "plain"}) {
    seed_named(name);
  }
  // Found through the alias but listed by name: "0%" finds "Meeting" by its "rated 50%".
  seed_named("Meeting", {{"alias", "rated 50%"}});
  seed_named("Call", {{"alias", "A*B list"}});
  emulator_.journal().clear();

  const struct {
    std::string query;
    std::vector<std::string> names;  // sorted
  } cases[] = {
      {"0%", {"100% sure", "Meeting"}},
      {"e_c", {"snake_case"}},
      {"SNAKE_CASE", {"snake_case"}},
      {"a*b", {"Call", "a*b"}},
      {"*", {"Call", "a*b"}},
      {"a%b", {"a%b"}},
      {"x, y", {"x, y"}},
      {"C:\\t", {"C:\\temp"}},
      {"\"),name.ilike.*", {}},
      {"),id.not.is.null", {}},
      {"plain", {"plain"}},
  };
  for (const auto& c : cases) {
    const auto found = wait(service().search_notes(c.query));
    ASSERT_TRUE(found) << c.query << ": " << failure_text(found);
    auto names = names_of(*found);
    // Sorts by byte, so "Call" stands before "a*b". The order of results has its own test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.query;
  }
}

TEST_F(NoteSearchTest, ThePatternGoesQuotedIntoOneGroupOfNameAndAlias) {
  emulator_.journal().clear();
  for (const auto& query : {"plan", "0%", "x, y", "a*b"}) ASSERT_TRUE(wait(service().search_notes(query))) << query;
  // A % in the query is escaped as \%, and the backslash is doubled inside the quotes, so "0%"
  // becomes "%0\\%%". PostgREST reads * as %, so * goes out as _, which stands for any one
  // character; "a*b" thus also fetches "axb", which the service has to drop afterwards.
  EXPECT_EQ(
      sent(),
      (std::vector<Sent>{
          {"GET", "/rest/v1/notes", "select=*&or=(name.ilike.%plan%,alias.ilike.%plan%)" + live_in_sync, ""},
          {"GET", "/rest/v1/notes", R"(select=*&or=(name.ilike."%0\\%%",alias.ilike."%0\\%%"))" + live_in_sync, ""},
          {"GET", "/rest/v1/notes", R"(select=*&or=(name.ilike."%x, y%",alias.ilike."%x, y%"))" + live_in_sync, ""},
          {"GET", "/rest/v1/notes", "select=*&or=(name.ilike.%a_b%,alias.ilike.%a_b%)" + live_in_sync, ""},
      }));
}

TEST_F(NoteSearchTest, OnlyLiveNotesInSyncAreFoundNewestFirst) {
  seed_named("Plan A");
  seed_named("Other", {{"alias", "the plan"}});
  seed_named("Plan deleted", {{"deleted_at", "2025-02-01T00:00:00.000Z"}});
  seed_named("Plan kept here", {{"sync", false}});
  seed_named("PLAN B");

  const auto found = wait(service().search_notes("plan"));
  ASSERT_TRUE(found) << failure_text(found);
  EXPECT_EQ(names_of(*found), (std::vector<std::string>{"PLAN B", "Other", "Plan A"}));

  // An empty query finds all live notes in sync, not none.
  const auto everything = wait(service().search_notes(""));
  ASSERT_TRUE(everything) << failure_text(everything);
  EXPECT_EQ(names_of(*everything), (std::vector<std::string>{"PLAN B", "Other", "Plan A"}));
}

TEST_F(NoteSearchTest, RecentNotesAreTheNewestLiveOnesInSync) {
  for (int i = 1; i <= 6; ++i) seed_named("Note " + std::to_string(i));
  // These two are the newest of the eight. If the limit of 5 came before the filters, only Note 6,
  // 5 and 4 would be left.
  seed_named("Deleted", {{"deleted_at", "2025-02-01T00:00:00.000Z"}});
  seed_named("Not in sync", {{"sync", false}});
  emulator_.journal().clear();

  const auto recent = wait(service().fetch_recent_notes(5));
  ASSERT_TRUE(recent) << failure_text(recent);
  EXPECT_EQ(names_of(*recent), (std::vector<std::string>{"Note 6", "Note 5", "Note 4", "Note 3", "Note 2"}));
  EXPECT_EQ(
      sent(),
      (std::vector<Sent>{{"GET", "/rest/v1/notes",
                          "select=*&deleted_at=is.null&sync=eq.true&order=updated_at.desc.nullslast&limit=5", ""}}));
}

TEST_F(NoteSearchTest, ANegativeCountIsRefusedBeforeSending) {
  emulator_.journal().clear();
  EXPECT_EQ(error_of(wait(service().fetch_recent_notes(-1))).kind, Kind::validation);
  EXPECT_TRUE(sent().empty());
  // Zero is a valid count and gives an empty list; only the negative one is an error.
  const auto none = wait(service().fetch_recent_notes(0));
  ASSERT_TRUE(none) << failure_text(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace mw::services
