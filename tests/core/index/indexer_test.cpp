// Indexing single files: the path limit, reading, explicit-only mode, id
// resolution, duplicate ids, workspace and tag assignment, and the list of
// tracked files. Real files in a temporary project directory.

#include "core/index/indexer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/note_text.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/validation.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using Source = AssignmentSource;
using test::LogCapture;
using test::write_file;

// Both ids are spelled in lower case with hyphens, as the index stores a declared id, so tests can
// compare them with stored ids directly. The upper-case spellings used further down fold to these
// two.
constexpr const char* kNoteId = "550e8400-e29b-41d4-a716-446655440000";
constexpr const char* kOtherId = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// The id stands in quotes so that YAML reads any value as a string, "not-a-uuid" included. The
// signature matches comment_with_id, which lets a case table hold either builder as a function
// pointer.
std::string frontmatter_with_id(const std::string& id) {
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\nbody\n";
}

// The same declaration as JSON in an HTML comment. Unlike front matter, the comment counts as part
// of the parsed body, so a check of the body has to allow for it in front of "body".
std::string comment_with_id(const std::string& id) {
  return "<!-- marblewick: {\"enabled\": true, \"id\": \"" + id + "\"} -->\nbody\n";
}

class IndexerTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "notes"); }

  // A googletest ASSERT macro returns without a value and so cannot stand in a function with a
  // result. A failed creation is therefore recorded by EXPECT and answered with nullptr. The
  // streamed error() is evaluated only when the check fails, so a successful result is not asked
  // for its error.
  std::unique_ptr<Indexer> make(config::MarblewickConfig config = {}) {
    auto indexer = Indexer::create(std::move(config), root_, {}, mw::local::note_file_writer());
    EXPECT_TRUE(indexer) << indexer.error();
    return indexer ? std::move(*indexer) : nullptr;
  }

  // Writing the same name again replaces the text, which the loops over cases rely on. The
  // returned path is spelled just as entry_of looks it up.
  fs::path file(const std::string& name, const std::string& text) {
    const fs::path path = root_ / "notes" / name;
    write_file(path, text);
    return path;
  }

  // For calls that must succeed: a failure is recorded with its path and error, and a default
  // result is returned so the test goes on. Tests that expect an error call index_file themselves.
  static IndexFileResult index_ok(Indexer& indexer, const fs::path& path) {
    auto result = indexer.index_file(path);
    EXPECT_TRUE(result) << path << ": " << result.error();
    return result ? *result : IndexFileResult{};
  }

  // The entry is copied out while the handle from lock() is still alive, so callers can keep it,
  // index again and compare the old entry with the new one. A path without an entry gives nullopt.
  static std::optional<IndexEntry> entry_of(const Indexer& indexer, const fs::path& path) {
    auto files = indexer.index()->lock();
    auto found = files->by_path().find(path.string());
    if (found == files->by_path().end()) return std::nullopt;
    return found->second;
  }

  static std::string id_of(const Indexer& indexer, const fs::path& path) {
    auto entry = entry_of(indexer, path);
    EXPECT_TRUE(entry) << path << " not indexed";
    return entry ? entry->stable_id.as_str() : "";
  }

  // Answers from the id side of the index, where an id has one path. A file that lost its id to
  // another can still have an entry by path, so tests on ownership ask here and not only through
  // id_of.
  static std::optional<fs::path> owner_of(const Indexer& indexer, const std::string& id) {
    auto files = indexer.index()->lock();
    auto found = files->by_id().find(id);
    if (found == files->by_id().end()) return std::nullopt;
    return found->second;
  }

  // dir_ must stay declared before root_, because members are initialized in that order and root_
  // is built from dir_. The project sits one level below the temporary directory, which leaves
  // room for files outside the project.
  test::TempDir dir_;
  fs::path root_ = dir_ / "project";
};

// A path text of exactly `length` bytes under `base`, in components the
// file system accepts.
std::string path_of_length(const std::string& base, std::size_t length) {
  // The length must exceed the base by more than the slash and ".md", since the unsigned
  // subtraction below would otherwise wrap. For a base of 20 bytes and a length of 4096, text
  // starts at 21, forty directories of 101 bytes bring it to 4061, and the last component fills
  // the remaining 35 bytes with 32 letters and ".md".
  std::string text = base + "/";
  while (text.size() + 101 + 10 < length) text += std::string(100, 'd') + "/";
  // The loop adds a directory only while more than 10 bytes would be left after it, and stops once
  // at most 111 remain. The file name thus keeps room for its ending and stays far below the usual
  // limit of 255 bytes for a component.
  text += std::string(length - text.size() - 3, 'f') + ".md";
  return text;
}

// The indexer's clock stamps its entries and the ids it generates. The clock
// is set past every id made earlier in this process, which would otherwise
// hold the id's milliseconds back.
TEST_F(IndexerTest, TheClockGivenStampsEntriesAndGeneratedIds) {
  test::ManualClock clock;
  const auto at = test::time_past_every_uuid_v7();
  // advance takes a step, not a time, so the distance from the clock's present time to the target
  // is passed.
  clock.advance(at - clock.wall_now());
  // The clock is declared before the indexer and so outlives it.
  auto indexer = Indexer::create({}, root_, {}, mw::local::note_file_writer(), clock);
  ASSERT_TRUE(indexer) << indexer.error();
  const fs::path path = file("plain.md", "# Plain\n");
  index_ok(**indexer, path);
  const auto entry = entry_of(**indexer, path);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->stable_id.is_generated());
  // A version 7 UUID carries its time in whole milliseconds, so the id is compared at that
  // precision, while indexed_at below must equal the clock's time exactly.
  EXPECT_EQ(test::uuid_v7_millis(entry->stable_id.as_str()), test::millis_since_epoch(at)) << entry->stable_id.as_str();
  EXPECT_EQ(entry->indexed_at, clock.wall_now());
}

// The kind of error shows which step refused the path: Index comes from the length check, FileRead
// from the attempt to open the file. The two lengths, 4096 and 4097, pin the limit as inclusive.
TEST_F(IndexerTest, PathsOverTheLimitFailBeforeTheRead) {
  auto indexer = make();
  // On Linux the limit of 4096 bytes for a path includes the terminating NUL, so a path of exactly
  // this length passes the indexer's check and still cannot be opened.
  const std::string at_limit = path_of_length(dir_.path().string(), 4096);
  ASSERT_EQ(at_limit.size(), 4096u);
  auto passed = indexer->index_file(at_limit);
  ASSERT_FALSE(passed);
  // The length check passes; the system refuses to open such a path.
  EXPECT_EQ(passed.error().kind(), ErrorKind::FileRead) << passed.error();

  const std::string over = path_of_length(dir_.path().string(), 4097);
  ASSERT_EQ(over.size(), 4097u);
  auto refused = indexer->index_file(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Index);
  // The abbreviated path is 80 bytes long: the first 38, three dots and the last 39. For 4097
  // bytes the tail starts at byte 4058. The count in the message is that of the full path.
  EXPECT_EQ(refused.error().display(),
            "index: path validation failed: validation error: path exceeds maximum length of 4096 characters (got "
            "4097): " +
                over.substr(0, 38) + "..." + over.substr(4097 - 39));
  EXPECT_TRUE(indexer->tracked_files().empty());
}

// None of these paths exists on disk. They need not, because the length is checked before anything
// is read.
TEST_F(IndexerTest, TheAbbreviationNeverSplitsACharacter) {
  auto indexer = make();
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    const char* label;
    std::string path;
    std::string head;  // what stands before "..."
    std::string tail;  // what stands after it
  };
  // Pure ASCII, 4201 bytes, so both cuts fall on character edges and the head and tail keep their
  // full 38 and 39 bytes. The other two cases differ from this one by a single shortened side. In
  // split_tail, 4241 bytes long, the last 39 would start at byte 4202, the second byte of "é", so
  // the tail starts at 4203 and has 38.
  const std::string plain = "/" + std::string(4200, 'a');
  // "é" takes bytes 37 and 38, so byte 38 starts no character.
  const std::string split_head = "/" + std::string(36, 'a') + e_acute + std::string(4200, 'b');
  // The last 39 bytes start in the middle of the final "é".
  const std::string split_tail = "/" + std::string(4200, 'a') + e_acute + std::string(38, 'c');
  const Case cases[] = {
      {"plain", plain, plain.substr(0, 38), plain.substr(plain.size() - 39)},
      // Each cut moves back (head) or on (tail) to the character's edge.
      {"head cut inside a character", split_head, split_head.substr(0, 37), split_head.substr(split_head.size() - 39)},
      {"tail cut inside a character", split_tail, split_tail.substr(0, 38), split_tail.substr(split_tail.size() - 38)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto refused = indexer->index_file(c.path);
    ASSERT_FALSE(refused);
    // The size is counted in bytes, not characters: "é" adds two to it.
    EXPECT_EQ(refused.error().display(),
              "index: path validation failed: validation error: path exceeds maximum length of 4096 characters (got " +
                  std::to_string(c.path.size()) + "): " + c.head + "..." + c.tail);
  }
}

TEST_F(IndexerTest, UnreadableAndBinaryContentFailsAndIndexesNothing) {
  auto indexer = make();
  struct Case {
    const char* label;
    std::string name;
    // The cases with a NUL pass an explicit length, since a string built from the bare literal
    // would end at the NUL. "text\0more" is 9 bytes with the NUL at offset 4. In "\xFF\0" the
    // invalid byte at 0 comes before the NUL at 1 and is the fault reported.
    std::string bytes;
    std::string reason;
  };
  // Both kinds of bytes that are no note's text are one refusal, naming
  // where the first fault is.
  const Case cases[] = {
      {"NUL", "nul.md", std::string("text\0more", 9), "holds a NUL byte at offset 4"},
      {"not UTF-8", "latin1.md", "caf\xE9\n", "is not valid UTF-8 at byte 3"},
      {"not UTF-8 before a NUL", "both.md", std::string("\xFF\0", 2), "is not valid UTF-8 at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = file(c.name, c.bytes);
    auto result = indexer->index_file(path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::BinaryFile);
    EXPECT_EQ(result.error().display(), "binary file detected: " + path.string() + " (" + c.reason + ")");
  }
  // A file that is not there has an error kind of its own, so a caller can tell it from one that
  // exists but holds no text.
  auto missing = indexer->index_file(root_ / "notes" / "missing.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
  EXPECT_TRUE(indexer->tracked_files().empty());
}

// With explicit_only set, having a block is not enough: it must also say enabled. Front matter and
// the HTML comment count alike, and a file passed over is a successful Skipped result, not an
// error.
TEST_F(IndexerTest, ExplicitOnlyIndexesOnlyFilesWithAnEnabledBlock) {
  config::MarblewickConfig config;
  config.settings.explicit_only = true;
  auto indexer = make(config);
  struct Case {
    const char* label;
    std::string text;
    bool indexed;
  };
  const Case cases[] = {
      {"no block", "# plain note\n", false},
      {"front matter without the block", "---\ntitle: x\n---\nbody\n", false},
      {"front matter disabled", "---\nmarblewick:\n  enabled: false\n---\nbody\n", false},
      {"comment disabled", "<!-- marblewick: {\"enabled\": false} -->\nbody\n", false},
      {"front matter enabled", "---\nmarblewick:\n  enabled: true\n---\nbody\n", true},
      {"comment enabled", "<!-- marblewick: {\"enabled\": true} -->\nbody\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = file("note.md", c.text);
    // The cases share one file name, and a skipped file keeps the entry it had. Without this
    // removal a skipped case placed after an indexed one would still find the old entry. The
    // handle from lock() is a temporary that ends with the statement, before index_ok runs.
    static_cast<void>(indexer->index()->lock()->remove(path));
    const IndexFileResult result = index_ok(*indexer, path);
    if (c.indexed) {
      EXPECT_EQ(result, IndexFileResult{IndexFileResult::Indexed{}});
      EXPECT_TRUE(entry_of(*indexer, path));
    } else {
      EXPECT_EQ(result, IndexFileResult{IndexFileResult::Skipped{}});
      EXPECT_FALSE(entry_of(*indexer, path));
    }
  }
}

TEST_F(IndexerTest, ASkippedFileKeepsItsEarlierEntry) {
  config::MarblewickConfig config;
  config.settings.explicit_only = true;
  auto indexer = make(config);
  const fs::path path = file("note.md", frontmatter_with_id(kNoteId));
  EXPECT_EQ(index_ok(*indexer, path), IndexFileResult{IndexFileResult::Indexed{}});

  // The block is turned off and its id changed in the same write. The entry must keep the first
  // id, which shows that nothing from a skipped text reaches the index.
  write_file(path, "---\nmarblewick:\n  enabled: false\n  id: \"" + std::string(kOtherId) + "\"\n---\nbody\n");
  EXPECT_EQ(index_ok(*indexer, path), IndexFileResult{IndexFileResult::Skipped{}});
  EXPECT_EQ(id_of(*indexer, path), kNoteId);
  EXPECT_EQ(owner_of(*indexer, kNoteId), path);
}

TEST_F(IndexerTest, AFileWithoutAnIdKeepsItsGeneratedIdAcrossReindexing) {
  auto indexer = make();
  const fs::path path = file("plain.md", "# no metadata\n");
  EXPECT_EQ(index_ok(*indexer, path), IndexFileResult{IndexFileResult::Indexed{}});
  const auto first = entry_of(*indexer, path);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->stable_id.is_generated());
  EXPECT_EQ(first->stable_id.as_str().size(), 36u);
  // Character 14 is the version digit: eight digits, a hyphen, four digits and a hyphen take
  // positions 0 to 13.
  EXPECT_EQ(first->stable_id.as_str()[14], '7');

  // The file itself holds no id, so the second run can only get the same one from the entry
  // already in the index.
  EXPECT_EQ(index_ok(*indexer, path), IndexFileResult{IndexFileResult::Indexed{}});
  EXPECT_EQ(id_of(*indexer, path), first->stable_id.as_str());
  EXPECT_EQ(owner_of(*indexer, first->stable_id.as_str()), path);
}

// Only the case of the letters is changed. An id written as 32 digits without hyphens is stored
// that way, and is found by that spelling. The cases reuse one path, so each newly declared id
// also has to replace the one before it.
TEST_F(IndexerTest, DeclaredIdsAreLowerCasedInTheFormWritten) {
  auto indexer = make();
  struct Case {
    const char* label;
    std::string text;
    std::string stored;
  };
  const Case cases[] = {
      {"front matter, upper case", frontmatter_with_id("550E8400-E29B-41D4-A716-446655440000"), kNoteId},
      {"front matter, no hyphens", frontmatter_with_id("550e8400e29b41d4a716446655440000"),
       "550e8400e29b41d4a716446655440000"},
      {"comment, upper case", comment_with_id("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), kOtherId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = file("declared.md", c.text);
    EXPECT_EQ(index_ok(*indexer, path), IndexFileResult{IndexFileResult::Indexed{}});
    const auto entry = entry_of(*indexer, path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->stable_id, StableId{StableId::Declared{c.stored}});
    EXPECT_EQ(owner_of(*indexer, c.stored), path);
  }
}

TEST_F(IndexerTest, AnInvalidIdIsReplacedByOneGeneratedIdThatStays) {
  struct Case {
    const char* label;
    std::string text;
  };
  const Case cases[] = {
      {"front matter", frontmatter_with_id("not-a-uuid")},
      {"comment", comment_with_id("not-a-uuid")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own indexer. Both use the same path, and a shared index would already
    // hold the id generated for the first case.
    auto indexer = make();
    const fs::path path = file("invalid.md", c.text);
    LogCapture log;

    auto first = indexer->index_file(path);
    ASSERT_TRUE(first) << first.error();
    // get_if gives a pointer into first, or nullptr when the outcome is another kind. first must
    // therefore stay alive and unchanged while replaced is used.
    const auto* replaced = std::get_if<IndexFileResult::InvalidIdReplaced>(&first->outcome);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->invalid_id, "not-a-uuid");
    EXPECT_EQ(replaced->generated_id.size(), 36u);
    const auto entry = entry_of(*indexer, path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->stable_id, StableId{StableId::Generated{replaced->generated_id}});
    EXPECT_EQ(owner_of(*indexer, replaced->generated_id), path);

    // Indexing the unchanged file again answers and warns the same way, with
    // the same id.
    EXPECT_EQ(index_ok(*indexer, path), *first);
    EXPECT_EQ(id_of(*indexer, path), replaced->generated_id);

    // The expected line holds the level, the message and then the fields in the order they are
    // logged. The message speaks of frontmatter even when the id stood in a comment, so one text
    // serves both cases.
    const std::string warning =
        "warning Invalid UUID format in frontmatter: 'not-a-uuid'. Expected format like "
        "'550e8400-e29b-41d4-a716-446655440000'. Using generated ID instead. invalid_id=not-a-uuid generated_id=" +
        replaced->generated_id + " path=" + path.string();
    const std::vector<std::string> lines = log.lines();
    // One warning for each of the two runs: the repeated run is not silent although its id is
    // already settled. Counting equal lines leaves other log output out of the check.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 2) << log.text();
  }
}

// An earlier id is kept for an invalid declaration only if it was itself generated. Here the
// earlier one was declared, so a new id is made and the old one loses its owner, free for another
// file to declare.
TEST_F(IndexerTest, AnInvalidIdAfterADeclaredOneGetsAFreshGeneratedId) {
  auto indexer = make();
  const fs::path path = file("note.md", frontmatter_with_id(kNoteId));
  EXPECT_EQ(index_ok(*indexer, path), IndexFileResult{IndexFileResult::Indexed{}});
  write_file(path, frontmatter_with_id("broken"));
  const IndexFileResult result = index_ok(*indexer, path);
  const auto* replaced = std::get_if<IndexFileResult::InvalidIdReplaced>(&result.outcome);
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced->generated_id, kNoteId);
  EXPECT_EQ(owner_of(*indexer, kNoteId), std::nullopt);
  EXPECT_EQ(owner_of(*indexer, replaced->generated_id), path);
}

TEST_F(IndexerTest, TheFrontMatterIdWinsOverAComment) {
  auto indexer = make();
  // The block has an id but no enabled key. Outside explicit-only mode that is enough for the id
  // to count.
  const fs::path both = file("both.md", "---\nmarblewick:\n  id: \"" + std::string(kNoteId) + "\"\n---\n" +
                                            comment_with_id(kOtherId));
  EXPECT_EQ(index_ok(*indexer, both), IndexFileResult{IndexFileResult::Indexed{}});
  EXPECT_EQ(id_of(*indexer, both), kNoteId);

  const fs::path comment_only = file("comment.md", comment_with_id(kOtherId));
  // The result is Indexed and not DuplicateId, so the losing comment in both.md did not claim
  // kOtherId.
  EXPECT_EQ(index_ok(*indexer, comment_only), IndexFileResult{IndexFileResult::Indexed{}});
  EXPECT_EQ(id_of(*indexer, comment_only), kOtherId);
}

// Builds the whole log line for comparison by equality, so it must match the logged text to the
// letter. owner is the file that now has the id, displaced the one that lost it. All four values
// appear twice, in the message and again as fields.
std::string duplicate_warning(const fs::path& owner, const std::string& id, const fs::path& displaced,
                              const std::string& method) {
  return "warning Duplicate note ID detected: file '" + owner.string() + "' is using ID '" + id +
         "' which was previously owned by '" + displaced.string() + "' (tracking method: " + method +
         "). The new file now owns this ID; the displaced file still exists in the index but cannot be found by ID. "
         "To resolve: (1) Remove the duplicate ID from one file's frontmatter/HTML comment, or (2) Generate a new ID "
         "for one file using the tracking method picker. Possible causes: file was copied, manual frontmatter "
         "editing, or potential ID hijacking attempt. id=" +
         id + " new_owner=" + owner.string() + " displaced=" + displaced.string() + " tracking_method=" + method;
}

// A copy of a note file (cp, Save As) while the first file still declares
// the id becomes a note of its own: a new id is written into it, its text
// stays (in front matter every other byte), and the first file keeps the id.
TEST_F(IndexerTest, ACopyOfAFileThatStillDeclaresTheIdGetsANewIdWrittenIntoIt) {
  struct Case {
    // A std::string, so that the comparison with "front matter" below compares text and not
    // pointers.
    std::string label;
    std::string (*text)(const std::string&);
  };
  const std::vector<Case> cases = {{"front matter", frontmatter_with_id}, {"comment", comment_with_id}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto indexer = make();
    const fs::path first = file("first.md", c.text(kNoteId));
    EXPECT_EQ(index_ok(*indexer, first), IndexFileResult{IndexFileResult::Indexed{}});

    const fs::path copy = file("first copy.md", c.text(kNoteId));
    // The result is plain Indexed: the id was changed in the copy before it could compete, so no
    // DuplicateId is reported and the first file is not displaced.
    EXPECT_EQ(index_ok(*indexer, copy), IndexFileResult{IndexFileResult::Indexed{}});
    EXPECT_EQ(owner_of(*indexer, kNoteId), first);
    EXPECT_EQ(test::read_file(first), c.text(kNoteId));
    const std::string fresh = id_of(*indexer, copy);
    EXPECT_NE(fresh, kNoteId);
    EXPECT_TRUE(security::validate_uuid(fresh));
    EXPECT_EQ(owner_of(*indexer, fresh), copy);
    auto rewritten = ParsedDocument::parse(test::read_file(copy));
    ASSERT_TRUE(rewritten) << rewritten.error();
    // Front matter is cut off by the parser and leaves "body\n". A comment stays in the body, so
    // there only the ending is checked.
    EXPECT_TRUE(rewritten->body == "body\n" || rewritten->body.ends_with(" -->\nbody\n")) << rewritten->body;
    EXPECT_EQ(rewritten->marblewick_id(), std::optional(fresh));
    if (c.label == "front matter") {
      // Building the text again with the new id and comparing the whole file proves that only the
      // id changed. For a comment this is not required; the checks above cover its id and body.
      EXPECT_EQ(test::read_file(copy), c.text(fresh));
    }

    // Indexed again, the copy keeps its own id.
    EXPECT_EQ(index_ok(*indexer, copy), IndexFileResult{IndexFileResult::Indexed{}});
    EXPECT_EQ(id_of(*indexer, copy), fresh);
    EXPECT_EQ(owner_of(*indexer, kNoteId), first);
  }
}

// A conflict copy the writer kept beside a note holds another program's
// text under the note's id: indexed first or last, by a start's scan or an
// event, it is passed over and written into by no one, the note keeps its
// id, and no copy of the copy is ever made.
TEST_F(IndexerTest, AConflictCopyIsNeverTakenForItsNoteNorGivenAnIdOfItsOwn) {
  for (const bool copy_first : {true, false}) {
    SCOPED_TRACE(copy_first ? "the copy indexed first" : "the note indexed first");
    auto indexer = make();
    const fs::path note = file("Plan.md", frontmatter_with_id(kNoteId));
    const fs::path copy = file("Plan.conflict.md", frontmatter_with_id(kNoteId) + "a logger's line\n");
    const fs::path numbered = file("Plan.conflict.2.md", frontmatter_with_id(kNoteId));
    // Three rounds over the same files, since a copy mistaken for a note might only be rewritten
    // or copied once the note's id has an owner.
    for (int start = 0; start < 3; ++start) {
      if (copy_first) {
        EXPECT_EQ(index_ok(*indexer, copy), IndexFileResult{IndexFileResult::Skipped{}});
        EXPECT_EQ(index_ok(*indexer, numbered), IndexFileResult{IndexFileResult::Skipped{}});
      }
      EXPECT_EQ(index_ok(*indexer, note), IndexFileResult{IndexFileResult::Indexed{}});
      EXPECT_EQ(index_ok(*indexer, copy), IndexFileResult{IndexFileResult::Skipped{}});
    }
    EXPECT_EQ(owner_of(*indexer, kNoteId), note);
    EXPECT_FALSE(entry_of(*indexer, copy));
    EXPECT_EQ(test::read_file(copy), frontmatter_with_id(kNoteId) + "a logger's line\n");
    // The note and its two conflict copies make 3; a higher count would mean that a further copy
    // was written.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "notes")) ++files;
    EXPECT_EQ(files, 3U);
    // The next pass starts with an empty directory as well as a new indexer, so its file count
    // does not depend on this one.
    fs::remove_all(root_ / "notes");
    fs::create_directories(root_ / "notes");
  }
}

// The copy's new id goes in through the notebook's writer, over the text
// the indexer read: an editor still saving the copy as the id is written
// keeps its text, and the copy is indexed again on that save's own event.
TEST_F(IndexerTest, ACopySavedAgainAsItsNewIdIsWrittenKeepsTheSavedText) {
  const std::string saved = frontmatter_with_id(kNoteId) + "saved by the editor\n";
  // The lambda below captures writer and saved by reference, so both are declared before the
  // indexer that keeps calling it.
  auto writer = mw::local::note_file_writer();
  auto created = Indexer::create({}, root_, {},
                                 [&](const fs::path& path, std::string_view text, const std::string& seen) {
                                   // The save happens between the indexer's read and the real
                                   // write. seen still holds the text from before it, so it no
                                   // longer matches the file and the writer refuses. The first
                                   // file needs no new id and does not come through here.
                                   write_file(path, saved);
                                   return writer(path, text, seen);
                                 });
  ASSERT_TRUE(created) << created.error();
  Indexer& indexer = **created;
  const fs::path first = file("first.md", frontmatter_with_id(kNoteId));
  EXPECT_EQ(index_ok(indexer, first), IndexFileResult{IndexFileResult::Indexed{}});
  const fs::path copy = file("first copy.md", frontmatter_with_id(kNoteId));
  auto indexed = indexer.index_file(copy);
  ASSERT_FALSE(indexed);
  EXPECT_NE(indexed.error().display().find("another program changed it meanwhile"), std::string::npos)
      << indexed.error();
  EXPECT_EQ(test::read_file(copy), saved);
  EXPECT_EQ(owner_of(indexer, kNoteId), first);
}

// A second file with the id whose first file is gone, or declares another
// id now, is the note moved: it takes the id over, as reported.
TEST_F(IndexerTest, AnIdWhoseFirstFileNoLongerDeclaresItMovesToTheFileIndexedLast) {
  auto indexer = make();
  LogCapture log;
  const fs::path first = file("first.md", frontmatter_with_id(kNoteId));
  EXPECT_EQ(index_ok(*indexer, first), IndexFileResult{IndexFileResult::Indexed{}});

  // The first file gone: by front matter.
  fs::remove(first);
  const fs::path moved = file("moved.md", frontmatter_with_id(kNoteId));
  // The displaced path is reported although that file is gone from the disk. Unlike a copy, the
  // moved file is not written to, as the check of its text below shows.
  EXPECT_EQ(index_ok(*indexer, moved),
            (IndexFileResult{IndexFileResult::DuplicateId{.displaced_path = first, .id = kNoteId}}));
  EXPECT_EQ(owner_of(*indexer, kNoteId), moved);
  EXPECT_EQ(test::read_file(moved), frontmatter_with_id(kNoteId));

  // The first file declaring another id now: by comment.
  write_file(moved, frontmatter_with_id(kOtherId));
  // moved.md was rewritten but not indexed again, so the index still names it as the owner of
  // kNoteId. The id can move only because the file's present text is consulted, not just its
  // entry.
  const fs::path commented = file("commented.md", comment_with_id(kNoteId));
  EXPECT_EQ(index_ok(*indexer, commented),
            (IndexFileResult{IndexFileResult::DuplicateId{.displaced_path = moved, .id = kNoteId}}));
  EXPECT_EQ(test::read_file(commented), comment_with_id(kNoteId));

  // With no declared id: a file whose earlier generated id was declared by
  // another file meanwhile takes it back.
  const fs::path plain = file("plain.md", "# no id\n");
  EXPECT_EQ(index_ok(*indexer, plain), IndexFileResult{IndexFileResult::Indexed{}});
  const std::string generated = id_of(*indexer, plain);
  // plain.md still exists but declares nothing in its text, so it does not hold on to the id, and
  // the file that declares it takes over without being rewritten.
  const fs::path claimer = file("claimer.md", frontmatter_with_id(generated));
  EXPECT_EQ(index_ok(*indexer, claimer),
            (IndexFileResult{IndexFileResult::DuplicateId{.displaced_path = plain, .id = generated}}));
  // claimer.md still declares the id, yet plain.md gets it back when indexed again. The rule that
  // gives a copy a new id does not apply here, because plain.md's id comes from its own entry and
  // not from its text.
  EXPECT_EQ(index_ok(*indexer, plain),
            (IndexFileResult{IndexFileResult::DuplicateId{.displaced_path = claimer, .id = generated}}));

  const std::vector<std::string> lines = log.lines();
  EXPECT_THAT(lines, Contains(duplicate_warning(moved, kNoteId, first, "YAML frontmatter")));
  EXPECT_THAT(lines, Contains(duplicate_warning(commented, kNoteId, moved, "HTML comment")));
  // An id that was generated rather than declared is logged with the tracking method "TOML
  // config".
  EXPECT_THAT(lines, Contains(duplicate_warning(plain, generated, claimer, "TOML config")));
}

TEST_F(IndexerTest, RulesMatchTheProjectRelativePathOrElseTheFullPath) {
  config::MarblewickConfig config;
  config.workspaces["inside"] = config::Workspace{.include = {"notes/*.md"}};
  config.workspaces["outside"] = config::Workspace{.include = {"**/elsewhere/*.md"}};
  // Both files match the include pattern, but final.md also matches the exclude, which wins and
  // leaves it without a tag.
  config.tags["drafts"] = config::TagConfig{.include = {"**/*.md"}, .exclude = {"**/final*.md"}};
  auto indexer = make(config);

  const fs::path inside = file("a.md", "# a\n");
  fs::create_directories(dir_ / "elsewhere");
  const fs::path outside = dir_ / "elsewhere" / "final.md";
  write_file(outside, "# b\n");
  index_ok(*indexer, inside);
  index_ok(*indexer, outside);

  using Map = AssignmentMap;
  const auto in_entry = entry_of(*indexer, inside);
  const auto out_entry = entry_of(*indexer, outside);
  ASSERT_TRUE(in_entry && out_entry);
  EXPECT_EQ(in_entry->metadata.workspace_assignments, (Map{{"inside", {Source::ConfigRule}}}));
  EXPECT_EQ(in_entry->metadata.tag_assignments, (Map{{"drafts", {Source::ConfigRule}}}));
  EXPECT_EQ(out_entry->metadata.workspace_assignments, (Map{{"outside", {Source::ConfigRule}}}));
  EXPECT_EQ(out_entry->metadata.tag_assignments, Map{});
}

TEST_F(IndexerTest, NamesFromRulesAndFrontMatterCarryBothSourcesRuleFirst) {
  config::MarblewickConfig config;
  config.workspaces["work"] = config::Workspace{.include = {"notes/**"}};
  config.tags["notes"] = config::TagConfig{.include = {"notes/**"}};
  auto indexer = make(config);
  // "work" and "notes" come from a rule as well as from the file, "home" and "urgent" from the
  // file alone. "urgent" is written twice to show what happens to repeats.
  const fs::path path = file("plan.md",
                             "---\ntitle: Plan\nauthor: me\nmarblewick:\n  sync: false\n  workspaces: [work, home]\n"
                             "  tags: [urgent, urgent, notes]\n---\nbody\n");
  EXPECT_EQ(index_ok(*indexer, path), IndexFileResult{IndexFileResult::Indexed{}});

  const auto entry = entry_of(*indexer, path);
  ASSERT_TRUE(entry);
  const IndexMetadata& metadata = entry->metadata;
  using Map = AssignmentMap;
  EXPECT_EQ(metadata.workspace_assignments,
            (Map{{"work", {Source::ConfigRule, Source::FileMetadata}}, {"home", {Source::FileMetadata}}}));
  // Repeats are not merged: "urgent" gets the FileMetadata source once for each time it is
  // written. A rule's source stands before the file's.
  EXPECT_EQ(metadata.tag_assignments, (Map{{"notes", {Source::ConfigRule, Source::FileMetadata}},
                                           {"urgent", {Source::FileMetadata, Source::FileMetadata}}}));
  // The plain lists keep the names as the file gives them, in order and with repeats. Names that
  // come from rules alone would appear only in the assignments.
  EXPECT_EQ(metadata.workspaces, (std::vector<std::string>{"work", "home"}));
  EXPECT_EQ(metadata.tags, (std::vector<std::string>{"urgent", "urgent", "notes"}));
  EXPECT_EQ(metadata.title, "Plan");
  ASSERT_TRUE(metadata.frontmatter);
  // A key the parser does not know is kept among the extra fields instead of being dropped.
  EXPECT_TRUE(metadata.frontmatter->extra_fields.contains("author"));
  EXPECT_FALSE(metadata.enabled);
  EXPECT_FALSE(metadata.sync);

  auto files = indexer->index()->lock();
  // The lookup by name covers a name whether it came from a rule or only from the file. at()
  // throws for an unknown name, which fails the test too.
  for (const char* name : {"work", "home"}) EXPECT_TRUE(files->by_workspace().at(name).contains(path.string()));
  for (const char* name : {"notes", "urgent"}) EXPECT_TRUE(files->by_tag().at(name).contains(path.string()));
}

TEST_F(IndexerTest, WithoutFrontMatterTheMetadataIsEmpty) {
  auto indexer = make();
  // The comment sets enabled and names a workspace, so the empty metadata below shows that these
  // values are taken from front matter alone. An id in a comment does count, as other tests show.
  const fs::path path = file("comment.md", "<!-- marblewick: {\"enabled\": true, \"workspaces\": [\"w\"]} -->\nx\n");
  index_ok(*indexer, path);
  const auto entry = entry_of(*indexer, path);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->metadata.workspaces.empty());
  EXPECT_TRUE(entry->metadata.workspace_assignments.empty());
  EXPECT_FALSE(entry->metadata.frontmatter);
  EXPECT_FALSE(entry->metadata.title);
  EXPECT_FALSE(entry->metadata.enabled);
  EXPECT_FALSE(entry->metadata.sync);
}

TEST_F(IndexerTest, TrackedFilesListsEachNormalizedPathOnce) {
  auto indexer = make();
  EXPECT_TRUE(indexer->tracked_files().empty());
  const fs::path a = file("a.md", "# a\n");
  // The name is written as "e" followed by the combining accent U+0301. The tracked path must have
  // the single composed character U+00E9, bytes C3 A9.
  const fs::path decomposed = file("cafe\xCC\x81.md", "# b\n");
  index_ok(*indexer, a);
  index_ok(*indexer, decomposed);
  // The second run on a.md must not add it to the list again.
  index_ok(*indexer, a);
  EXPECT_THAT(indexer->tracked_files(), UnorderedElementsAre(a, root_ / "notes" / "caf\xC3\xA9.md"));
}

TEST_F(IndexerTest, AnInvalidRuleGlobFailsCreation) {
  struct Case {
    const char* label;
    bool in_tag;
  };
  for (const Case& c : {Case{"workspace rule", false}, Case{"tag rule", true}}) {
    SCOPED_TRACE(c.label);
    config::MarblewickConfig config;
    // A valid rule stands beside the bad one, so a single bad pattern is enough to fail the
    // creation. In "a**" the double star is not a whole path component, and in "[abc" the bracket
    // is left open.
    config.workspaces["fine"] = config::Workspace{.include = {"notes/**"}};
    if (c.in_tag) {
      config.tags["bad"] = config::TagConfig{.include = {"a**"}};
    } else {
      config.workspaces["bad"] = config::Workspace{.include = {"[abc"}};
    }
    // Called directly because make() records a failed creation as a test failure.
    auto indexer = Indexer::create(config, root_, {}, mw::local::note_file_writer());
    ASSERT_FALSE(indexer);
    EXPECT_EQ(indexer.error().kind(), ErrorKind::Config);
    // Only the common start of the message is compared, since the position and the reason after it
    // depend on the pattern.
    EXPECT_THAT(indexer.error().display(), HasSubstr("config: invalid glob pattern: Pattern syntax error near position"));
  }
}

}  // namespace
}  // namespace mw
