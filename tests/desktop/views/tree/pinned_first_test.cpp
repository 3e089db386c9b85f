// The order of listed notes: pinned first, and inside each group the order
// the provider gave, with nothing sorted by name or date.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/views/tree/rows/pinned_first.hpp"

namespace mw::test {
namespace {

// "p" marks a pinned note: "b p" is note b, pinned.
std::vector<models::Note> notes_of(const std::vector<std::string>& marks) {
  std::vector<models::Note> notes;
  for (const auto& mark : marks) {
    models::Note note;
    note.id = mark.substr(0, mark.find(' '));
    note.name = note.id + ".md";
    note.is_pinned = mark.find(" p") != std::string::npos;
    notes.push_back(note);
  }
  return notes;
}

std::vector<std::string> ids_of(const std::vector<models::Note>& notes) {
  std::vector<std::string> ids;
  for (const auto& note : notes) ids.push_back(note.id);
  return ids;
}

TEST(PinnedFirst, PinnedNotesComeFirstEachGroupInTheProvidersOrder) {
  const struct {
    const char* what;
    std::vector<std::string> given;
    std::vector<std::string> listed;
  } cases[] = {
      {"none", {}, {}},
      {"nothing pinned", {"c", "a", "b"}, {"c", "a", "b"}},
      {"everything pinned", {"c p", "a p", "b p"}, {"c", "a", "b"}},
      {"pinned at the end", {"z", "y", "x p"}, {"x", "z", "y"}},
      {"mixed", {"d", "b p", "a", "e p", "c"}, {"b", "e", "d", "a", "c"}},
      {"not by name", {"b", "a p", "c p", "a2"}, {"a", "c", "b", "a2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids_of(views::tree::pinned_first(notes_of(c.given))), c.listed);
  }
}

TEST(PinnedFirst, KeepsEveryNoteAsItWas) {
  auto notes = notes_of({"a", "b p"});
  notes[0].alias = "First";
  notes[1].is_encrypted = true;
  const auto listed = views::tree::pinned_first(notes);
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0], notes[1]);
  EXPECT_EQ(listed[1], notes[0]);
}

}  // namespace
}  // namespace mw::test
