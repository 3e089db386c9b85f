#include "core/error/not_found.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mw {
namespace {

using Partings = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view note_id = "0b7f3c1e-5d2a-4e8f-9a61-3c2d4b5e6f70";

// The refusal's text is read back to the two files it names, as the error's
// display shows it too; a comma in a path gives each way of parting, the
// true one among them, and a text of another note or kind names none.
TEST(SharedNoteIdRefusal, NamesItsTwoFilesBack) {
  const std::string plain = shared_note_id_refusal("/n/a.md", "/n/b/c.md", note_id, "/n/old.md");
  EXPECT_EQ(files_named_sharing_note_id(plain, note_id), (Partings{{"/n/a.md", "/n/b/c.md"}}));
  EXPECT_EQ(files_named_sharing_note_id(Error::not_found(plain).display(), note_id),
            (Partings{{"/n/a.md", "/n/b/c.md"}}));

  const std::string comma = shared_note_id_refusal("/n/2026, old/a.md", "/n/b.md", note_id, "/n/x, y.md");
  EXPECT_EQ(files_named_sharing_note_id(comma, note_id),
            (Partings{{"/n/2026", "old/a.md, /n/b.md"}, {"/n/2026, old/a.md", "/n/b.md"}}));

  EXPECT_TRUE(files_named_sharing_note_id(plain, "another-note").empty());
  EXPECT_TRUE(files_named_sharing_note_id("not found: note " + std::string(note_id), note_id).empty());
  EXPECT_TRUE(files_named_sharing_note_id("", note_id).empty());
}

}  // namespace
}  // namespace mw
