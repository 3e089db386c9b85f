/*
 * Holds the text of a note listing's answer against the dump of the same listing's JSON document,
 * byte for byte at an indent of two. One builder makes a listing full of characters that need
 * escaping, and the first test compares both texts over it. The second test starts from the same
 * listing, spoils one name, alias or path at a time with bytes that are not UTF-8, and expects a
 * Serialization error in place of text.
 */
#include "mcp/tools/note_listing_answer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {
namespace {

Note note_named(std::string name, std::optional<std::string> alias, bool pinned, std::int64_t version) {
  Note note;
  note.id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  note.directory_id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a00";
  note.name = std::move(name);
  note.alias = std::move(alias);
  note.is_pinned = pinned;
  note.version_number = version;
  note.updated_at = "2026-12-19T13:50:31.123456Z";
  return note;
}

// Names and paths that exercise every escaping rule: quotes, back slashes,
// every control character, DEL, slashes, and text beyond ASCII.
local::NoteListing odd_listing() {
  std::string controls;
  // Starts at 1, so the NUL byte is not among them.
  for (char c = 1; c < 0x20; ++c) controls.push_back(c);
  local::NoteListing listing;
  listing.directory_paths = {"/", "/Ordner \"ä\"/", "/日本語/\\back\\/", "/tab\there/"};
  const std::vector<Note> notes = {
      note_named("plain", std::nullopt, false, 1),
      note_named("say \"hi\" \\ / done", std::string("alias \"quoted\""), true, 42),
      note_named(controls + "\x7f", std::string(""), false, std::numeric_limits<std::int64_t>::max()),
      note_named("emoji 😀 and e\xcc\x81 combining", std::nullopt, true, 0),
      note_named("中文 • Ελληνικά", std::string("∑ alias"), false, -1),
  };
  // Each note refers to its directory by index, which must stay below the number of paths. With
  // four paths and five notes the index wraps: note 4 shares path 0 with note 0.
  for (std::size_t i = 0; i < notes.size(); ++i) listing.notes.push_back({notes[i], i % listing.directory_paths.size()});
  return listing;
}

TEST(NoteListingText, IsByteForByteTheDocumentsText) {
  const std::vector<local::NoteListing> listings = {
      {},
      {{"/"}, {{note_named("one", std::nullopt, false, 3), 0}}},
      odd_listing(),
  };
  for (const local::NoteListing& listing : listings) {
    const auto written = note_listing_answer(listing).text();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, note_listing_document(listing).dump(2));
  }
}

TEST(NoteListingText, LeavesTextThatIsNotUtf8ToTheDocument) {
  // In turn: a byte UTF-8 has no use for, a three-byte sequence cut after two, an encoded
  // surrogate, and an overlong form.
  for (const char* bad : {"\xff", "cut \xe2\x82", "\xed\xa0\x80 surrogate", "over \xc0\xaf"}) {
    local::NoteListing name = odd_listing();
    name.notes[1].note.name = bad;
    local::NoteListing alias = odd_listing();
    alias.notes[0].note.alias = std::string(bad);
    local::NoteListing path = odd_listing();
    path.directory_paths[2] = std::string("/") + bad + "/";
    for (const local::NoteListing* listing : {&name, &alias, &path}) {
      const auto written = note_listing_answer(*listing).text();
      ASSERT_FALSE(written.has_value()) << bad;
      EXPECT_EQ(written.error().kind(), McpError::Kind::Serialization);
      std::string embedded;
      EXPECT_FALSE(note_listing_answer(*listing).write_embedded(embedded)) << bad;
    }
  }
}

}  // namespace
}  // namespace mw::mcp::tools
