// Every reader of a note's file takes the same bytes as a note's text, or
// refuses them with the same reason: a file is never a note in one front
// end and no note in another.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/discovery/file_discovery.hpp"
#include "core/index/indexer.hpp"
#include "core/local/note_text.hpp"
#include "core/registration/file_registrar.hpp"
#include "tests/core/registration/registration_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBlock = "---\nmarblewick:\n  enabled: true\n---\n";

struct Kind {
  const char* label;
  std::string body;  // below kBlock in the file
  // Why the file is no note's text; nothing: it is one, read byte for byte.
  std::optional<std::string> reason;
};

// Offsets count from the file's first byte, the block included.
std::string at(std::size_t in_body) { return std::to_string(std::string_view(kBlock).size() + in_body); }

std::vector<Kind> kinds() {
  return {
      {"text with control characters and a mark", "\xEF\xBB\xBF" "caf\xC3\xA9 \x01\x1B\x7F \xF0\x9F\x98\x80\n",
       std::nullopt},
      {"a NUL", std::string("ab\0c\n", 5), "holds a NUL byte at offset " + at(2)},
      {"UTF-16", std::string("a\0b\0", 4), "holds a NUL byte at offset " + at(1)},
      {"Latin-1", "caf\xE9\n", "is not valid UTF-8 at byte " + at(3)},
      {"a cut character", "ok \xE6\xBC", "is not valid UTF-8 at byte " + at(3)},
      {"a surrogate", "\xED\xA0\x80", "is not valid UTF-8 at byte " + at(0)},
      {"ill-formed before a NUL", std::string("x\xC0\xAF\0", 4), "is not valid UTF-8 at byte " + at(1)},
      {"a NUL before ill-formed", std::string("x\0\xFF", 3), "holds a NUL byte at offset " + at(1)},
  };
}

class NoteTextReaders : public test::RegistrationTest {};

TEST_F(NoteTextReaders, EveryReaderTakesOrRefusesTheSameBytesForTheSameReason) {
  auto made_indexer = Indexer::create({}, dir_.path(), {}, local::note_file_writer());
  ASSERT_TRUE(made_indexer) << made_indexer.error();
  Indexer& indexer = **made_indexer;

  std::size_t n = 0;
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.label);
    const std::string bytes = std::string(kBlock) + kind.body;

    // Tracking: a file that is no note's text is refused with its reason,
    // left as it was, and no note is made of it.
    const fs::path tracked = file("tracked" + std::to_string(n) + ".md", bytes);
    const std::size_t notes_before = notes().size();
    const RegistrationResult registered = registrar().inject_and_register({tracked}, InjectionMethod::Frontmatter);
    if (kind.reason) {
      ASSERT_EQ(registered.errors.size(), 1u);
      EXPECT_EQ(registered.errors[0].second, "The file is not text: it " + *kind.reason);
      EXPECT_EQ(notes().size(), notes_before);
      EXPECT_EQ(test::read_file(tracked), bytes);
    } else {
      EXPECT_TRUE(registered.errors.empty()) << registered.errors[0].second;
      EXPECT_EQ(registered.success_count, 1u);
    }

    // The note's own file, once text, later filled by another program: the
    // store's read (every front end's: MCP, the terminal UI, the C ABI,
    // the proxy) refuses it with the same reason, and leaves it as it is.
    const fs::path note_file = file("note" + std::to_string(n) + ".md", std::string(kBlock) + "was text\n");
    const RegistrationResult made = registrar().inject_and_register({note_file}, InjectionMethod::Frontmatter);
    ASSERT_EQ(made.success_count, 1u);
    const std::string with_id = test::read_file(note_file);
    const std::size_t id_at = with_id.find_first_not_of("\"' ", with_id.find("id:") + 3);
    const std::string note_id = with_id.substr(id_at, 36);
    const std::string block_with_id = with_id.substr(0, with_id.find("---\n", 4) + 4);
    // The same bytes below the block, so offsets shift by the id's line.
    const std::string filled = block_with_id + kind.body;
    test::write_file(note_file, filled);
    auto read = real().fetch_note_content({.note_id = note_id});
    if (kind.reason) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind(), ErrorKind::FileRead);
      const std::size_t shift = block_with_id.size() - std::string_view(kBlock).size();
      std::string shifted = *kind.reason;
      const std::size_t number = shifted.rfind(' ') + 1;
      shifted.replace(number, std::string::npos, std::to_string(std::stoul(shifted.substr(number)) + shift));
      EXPECT_EQ(read.error().display(),
                "file read failed: the note's file is not text: it " + shifted + ": " + note_file.string());
      EXPECT_EQ(test::read_file(note_file), filled);
    } else {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, filled);
    }

    // The indexer: the file is left out as not text, with the reason.
    const fs::path indexed = file("indexed" + std::to_string(n) + ".md", bytes);
    auto result = indexer.index_file(indexed);
    if (kind.reason) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind(), ErrorKind::BinaryFile);
      EXPECT_EQ(result.error().display(), "binary file detected: " + indexed.string() + " (" + *kind.reason + ")");
    } else {
      EXPECT_TRUE(result) << result.error();
    }

    // Discovery lists it only as a file it would take as a note.
    fs::create_directory(dir_ / ("found" + std::to_string(n)));
    const fs::path found = dir_ / ("found" + std::to_string(n)) / "a.md";
    test::write_file(found, bytes);
    auto discovery = discovery::FileDiscovery::for_path(found.parent_path(), {});
    ASSERT_TRUE(discovery) << discovery.error();
    const discovery::DiscoveryResult listed = discovery->search(std::nullopt);
    if (kind.reason) {
      EXPECT_TRUE(listed.files.empty());
      EXPECT_EQ(listed.stats.skipped_not_text, 1u);
      ASSERT_EQ(listed.stats.warnings.size(), 1u);
      EXPECT_EQ(listed.stats.warnings[0],
                discovery::DiscoveryWarning(discovery::NotText{.path = found, .reason = *kind.reason}));
    } else {
      ASSERT_EQ(listed.files.size(), 1u);
      EXPECT_EQ(listed.files[0].path, found);
      EXPECT_TRUE(listed.stats.warnings.empty());
    }
    ++n;
  }
}

}  // namespace
}  // namespace mw
