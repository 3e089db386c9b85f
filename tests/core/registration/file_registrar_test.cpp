// Registering note files on disk through a real local database.

#include "core/registration/file_registrar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/registration/registration_fixture.hpp"
#include "tests/support/special_files.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Entries = std::vector<std::pair<fs::path, std::string>>;

// Fixed ids in version 7 form, so that file texts and expected results can be written out in full.
const std::string id_x = "0190a5b2-0000-7000-8000-000000000001";
const std::string id_y = "0190a5b2-0000-7000-8000-000000000002";
// The UTF-8 byte-order mark, which has to stay the first bytes of a file that starts with it.
const std::string bom = "\xEF\xBB\xBF";

// The comment form exactly as the registrar writes it. Files are compared byte for byte, so key
// order and spacing matter. It ends without a line break; callers add one or two.
std::string comment(const std::string& id) {
  return "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id + "\",\"sync\":true} -->";
}

// The front matter form as the registrar writes it for a file that had none. The closing line has
// its line break, so the body follows directly.
std::string front_matter(const std::string& id) {
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n";
}

// Reads the id back from the file on disk, since an id made by the registrar is not known
// beforehand. Empty when the text does not parse or carries no id.
std::optional<std::string> document_id(const fs::path& path) {
  auto parsed = ParsedDocument::parse(test::read_file_no_follow(path));
  return parsed ? parsed->marblewick_id() : std::nullopt;
}

// The four counts share one type, so swapped arguments compile unnoticed: the order is success,
// migrated, skipped, regenerated. Errors are not covered here and are checked by the caller.
void expect_counts(const RegistrationResult& result, std::uint64_t success, std::uint64_t migrated,
                   std::uint64_t skipped, std::uint64_t regenerated) {
  EXPECT_EQ(result.success_count, success);
  EXPECT_EQ(result.migrated_count, migrated);
  EXPECT_EQ(result.skipped_count, skipped);
  EXPECT_EQ(result.regenerated_count, regenerated);
}

class FileRegistration : public test::RegistrationTest {
 protected:
  // Reads through real(), so a look at the tags adds nothing to the recorded calls.
  std::vector<std::string> tag_names(const std::string& note_id) {
    auto tags = real().fetch_note_tags({.note_id = note_id});
    EXPECT_TRUE(tags) << tags.error();
    std::vector<std::string> names;
    if (tags) {
      for (const auto& tag : *tags) names.push_back(tag.name);
    }
    return names;
  }
};

// ---- both runs --------------------------------------------------------------

TEST_F(FileRegistration, AnEmptyListDoesNothing) {
  const auto injected = registrar().inject_and_register({}, InjectionMethod::Frontmatter);
  const auto existing = registrar().register_from_existing({}, NoteOrigin::TomlConfig);
  for (const auto* result : {&injected, &existing}) {
    EXPECT_THAT(result->errors, IsEmpty());
    expect_counts(*result, 0, 0, 0, 0);
  }
  // An empty list must not even cause a query, so the record of calls stays empty for both runs.
  EXPECT_THAT(backend().calls, IsEmpty());
}

// ---- inject_and_register ------------------------------------------------------

TEST_F(FileRegistration, FrontmatterInjectionTracksAPlainFile) {
  const fs::path path = file("My Note.md", "# Hello\n");
  const auto result = registrar().inject_and_register({path}, InjectionMethod::Frontmatter);

  EXPECT_THAT(result.errors, IsEmpty());
  expect_counts(result, 1, 0, 0, 0);
  const auto id = document_id(path);
  ASSERT_TRUE(id);
  EXPECT_TRUE(test::is_uuid_v7(*id)) << *id;
  // The block goes directly above the old text, with no blank line between. The expected text is
  // built from the id found in the file, so this checks everything around that id.
  EXPECT_EQ(test::read_file(path), front_matter(*id) + "# Hello\n");
  const auto made = note(*id);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "My Note");
  EXPECT_EQ(made->origin, NoteOrigin::Discovered);
  EXPECT_EQ(made->sort_order, 0);
  EXPECT_EQ(made->directory_id, root());
  EXPECT_EQ(mapped_path(*id), path.string());
}

// A file without an id gets one stamped by the registrar's clock.
TEST_F(FileRegistration, TheNewIdCarriesTheRegistrarsClock) {
  test::ManualClock clock;
  const auto at = test::time_past_every_uuid_v7();
  // Advancing by the gap between `at` and the clock's present reading sets the clock to `at`
  // exactly.
  clock.advance(at - clock.wall_now());
  FileRegistrar stamped = registrar();
  // The registrar holds a pointer to the clock, so `clock` must outlive `stamped`; it is declared
  // first for that.
  stamped.clock = &clock;
  const fs::path path = file("Stamped.md", "# Stamped\n");
  const auto result = stamped.inject_and_register({path}, InjectionMethod::Frontmatter);
  EXPECT_THAT(result.errors, IsEmpty());
  const auto id = document_id(path);
  ASSERT_TRUE(id);
  // A version 7 UUID stores its time in whole milliseconds, so the comparison is made in that
  // unit.
  EXPECT_EQ(test::uuid_v7_millis(*id), test::millis_since_epoch(at)) << *id;
}

// A file ends with its metadata in the form asked for, and a move from the other form counts as
// migrated in addition to success. Blank lines belong to the form: the one below a comment goes
// when the comment goes, and one is added when a comment is written. Front matter keeps its other
// keys, such as `title`, when the block leaves it.
TEST_F(FileRegistration, InjectionKeepsTheIdAFileCarriesAndLeavesOneForm) {
  struct Case {
    const char* name;
    InjectionMethod method;
    std::string text;
    std::string expected;
    std::uint64_t migrated;
  };
  const Case cases[] = {
      {"comment moved into front matter", InjectionMethod::Frontmatter, comment(id_x) + "\n\n# Body\n",
       front_matter(id_x) + "# Body\n", 1},
      {"front matter block moved into a comment", InjectionMethod::HtmlComment,
       "---\ntitle: T\nmarblewick:\n  enabled: true\n  id: \"" + id_x + "\"\n---\n# Body\n",
       comment(id_x) + "\n\n---\ntitle: T\n---\n# Body\n", 1},
      {"comment kept, no migration", InjectionMethod::HtmlComment, comment(id_x) + "\n# Body\n",
       comment(id_x) + "\n# Body\n", 0},
      {"front matter kept, no migration", InjectionMethod::Frontmatter, front_matter(id_x) + "# Body\n",
       front_matter(id_x) + "# Body\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases carry the same id.
    fresh_notebook();
    const fs::path path = file("note.md", c.text);
    const auto result = registrar().inject_and_register({path}, c.method);
    EXPECT_THAT(result.errors, IsEmpty());
    expect_counts(result, 1, c.migrated, 0, 0);
    EXPECT_EQ(test::read_file(path), c.expected);
    EXPECT_TRUE(note(id_x));
    EXPECT_EQ(mapped_path(id_x), path.string());
  }
}

// Every line break of `text` written as CR LF.
std::string with_crlf(std::string_view text) {
  // Expects text with plain LF breaks: a CR LF already in it would come out as CR CR LF.
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Runs each case twice, once with LF and once with CR LF, twelve runs in all. The table is written
// with LF, and both the input and the expected text are converted, so the two runs differ in
// nothing but their line breaks.
TEST_F(FileRegistration, AFileKeepsItsOwnLineEndingsInItsBodyAndItsNewBlock) {
  struct Case {
    const char* name;
    InjectionMethod method;
    std::string text;
    std::string expected;  // "{id}" for an id the registrar makes
  };
  // Blank lines, a hard break's two trailing spaces and a line without an end.
  const std::string body = "# Body\n\ntwo  \n\nlast";
  const Case cases[] = {
      {"a plain file given front matter", InjectionMethod::Frontmatter, body, front_matter("{id}") + body},
      {"a plain file given a comment", InjectionMethod::HtmlComment, body + "\n", comment("{id}") + "\n\n" + body + "\n"},
      {"a comment moved into front matter", InjectionMethod::Frontmatter, comment(id_x) + "\n\n" + body,
       front_matter(id_x) + body},
      {"a front matter moved into a comment", InjectionMethod::HtmlComment, front_matter(id_x) + body,
       comment(id_x) + "\n\n" + body},
      {"a block moved out of a front matter that stays", InjectionMethod::HtmlComment,
       "---\ntitle: T\nmarblewick:\n  enabled: true\n  id: \"" + id_x + "\"\n---\n" + body,
       comment(id_x) + "\n\n---\ntitle: T\n---\n" + body},
      {"a block added to a front matter", InjectionMethod::Frontmatter, "---\ntitle: T\n---\n" + body,
       "---\ntitle: T\nmarblewick:\n  enabled: true\n  id: \"{id}\"\n---\n" + body},
  };
  for (const bool crlf : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
      // The cases share a file name and some share an id, so each starts with an empty notebook.
      // Otherwise the id would already be taken.
      fresh_notebook();
      const fs::path path = file("note.md", crlf ? with_crlf(c.text) : c.text);
      const auto result = registrar().inject_and_register({path}, c.method);
      EXPECT_THAT(result.errors, IsEmpty());
      EXPECT_EQ(result.success_count, 1U);
      const auto id = document_id(path);
      ASSERT_TRUE(id);
      std::string expected = c.expected;
      // Puts the id the registrar made in place of the marker, whose length is 4. Cases with a
      // fixed id have no marker and stay as they are.
      if (const auto at = expected.find("{id}"); at != std::string::npos) expected.replace(at, 4, *id);
      EXPECT_EQ(test::read_file(path), crlf ? with_crlf(expected) : expected);
    }
  }
}

// One run takes four files that fail for different reasons, which also shows that a failure does
// not stop the files after it. The entries come in the order of the paths.
TEST_F(FileRegistration, AFileThatCannotBeReadOrInjectedIsLeftAsItWas) {
  const fs::path target = file("target.md", "# Target\n");
  const fs::path link = notes_dir() / "link.md";
  fs::create_symlink(target, link);
  const fs::path missing = notes_dir() / "missing.md";
  const fs::path unclosed = file("unclosed.md", "---\ntitle: x\n");
  // The second `marblewick:` line is indented under another key and still counts, so the block to
  // change would be ambiguous.
  const fs::path two_headers =
      file("two.md", "---\nmarblewick:\n  id: a\nother:\n  marblewick:\n    x: 1\n---\n");

  const auto result = registrar().inject_and_register({missing, link, unclosed, two_headers},
                                                      InjectionMethod::Frontmatter);
  // The text for the missing file includes the system's own error message, so it is taken from the
  // same read instead of being written out.
  EXPECT_EQ(result.errors,
            (Entries{
                {missing, "Failed to read file: " + security::read_to_string_no_follow(missing).error().display()},
                {link, "Failed to read file: security: path is a symbolic link: " + link.string()},
                {unclosed, "Failed to inject metadata: frontmatter: unclosed frontmatter block"},
                {two_headers,
                 "Failed to inject metadata: frontmatter: more than one marblewick: line in the front matter"},
            }));
  // A failed file adds to none of the four counts; it shows in `errors` alone.
  expect_counts(result, 0, 0, 0, 0);
  EXPECT_EQ(test::read_file(target), "# Target\n");
  EXPECT_EQ(test::read_file(unclosed), "---\ntitle: x\n");
  EXPECT_THAT(notes(), IsEmpty());
}

// A caller's check that the path is a regular file holds only until the
// read: a FIFO swapped in afterwards is refused by the read itself, in both
// runs, and nothing waits for a writer.
TEST_F(FileRegistration, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
  const fs::path fifo = notes_dir() / "swapped.md";
  test::make_fifo(fifo);
  // Declared outside the lambda so that the results can be checked after the timed call has
  // returned.
  RegistrationResult injected;
  RegistrationResult existing;
  // Opening a FIFO to read normally waits for a writer, and there is none here. The deadline turns
  // such a wait into a failed test instead of a hang.
  ASSERT_TRUE(test::returns_before_deadline({fifo}, [&] {
    injected = registrar().inject_and_register({fifo}, InjectionMethod::HtmlComment);
    existing = registrar().register_from_existing({fifo}, NoteOrigin::Discovered);
  }));
  EXPECT_EQ(injected.errors,
            (Entries{{fifo, "Failed to read file: file read failed: not a regular file: " + fifo.string()}}));
  expect_counts(injected, 0, 0, 0, 0);
  // The same refusal is an error entry when injecting, but just a skipped file when registering
  // from existing metadata.
  EXPECT_THAT(existing.errors, IsEmpty());
  expect_counts(existing, 0, 0, 1, 0);
  EXPECT_THAT(notes(), IsEmpty());
}

// The metadata is written before the note is created, so a refused note needs the write undone.
// The byte-order mark and the CR LF breaks show that the old bytes return exactly, not merely the
// same lines.
TEST_F(FileRegistration, WhenTheNoteCannotBeCreatedTheFileGetsItsBytesBack) {
  const std::string original = bom + "# Title\r\nbody\r\n";
  const fs::path path = file("note.md", original);
  backend().on_add_note_with_id = [](const ops::AddNoteWithId&) -> Result<Note> {
    return std::unexpected(Error::backend_error("store is read-only"));
  };
  const auto result = registrar().inject_and_register({path}, InjectionMethod::HtmlComment);

  EXPECT_EQ(result.errors, (Entries{{path, "Failed to register note: backend: store is read-only"}}));
  expect_counts(result, 0, 0, 0, 0);
  EXPECT_EQ(test::read_file(path), original);
  // Without a note there is nothing to map, so the path step must not be reached.
  EXPECT_THAT(backend().calls, Not(Contains("set_note_path")));
}

TEST_F(FileRegistration, TheRollbackLeavesAFileChangedSinceTheInjectionAlone) {
  const fs::path path = file("note.md", "# Title\n");
  backend().on_add_note_with_id = [&path](const ops::AddNoteWithId&) -> Result<Note> {
    test::write_file(path, "# Title\nthe user's new line\n");
    return std::unexpected(Error::backend_error("store is read-only"));
  };
  // The capture must exist before the run, or the warning would be missed.
  test::LogCapture log;
  const auto result = registrar().inject_and_register({path}, InjectionMethod::Frontmatter);

  EXPECT_EQ(result.errors, (Entries{{path, "Failed to register note: backend: store is read-only"}}));
  EXPECT_EQ(test::read_file(path), "# Title\nthe user's new line\n");
  EXPECT_THAT(log.lines(), Contains("warning Injected metadata not rolled back for " + path.string() +
                                    ": the file changed after the injection"));
}

TEST_F(FileRegistration, AFileNameThatIsNotUtf8GivesAnUntitledNoteAndAReadablePath) {
  const fs::path path = file("bad-\xff.md", "# Bytes\n");
  const auto result = registrar().inject_and_register({path}, InjectionMethod::Frontmatter);
  EXPECT_THAT(result.errors, IsEmpty());
  const auto id = document_id(path);
  ASSERT_TRUE(id);
  ASSERT_TRUE(note(*id));
  EXPECT_EQ(note(*id)->name, "Untitled");
  // The byte 0xFF is not valid UTF-8, so the recorded path has U+FFFD in its place (EF BF BD). The
  // file on disk keeps its real name.
  EXPECT_EQ(mapped_path(*id), (notes_dir() / "bad-\xEF\xBF\xBD.md").string());
}

// ---- both runs: device and path ---------------------------------------------------

TEST_F(FileRegistration, WithoutADeviceIdNoPathIsRecorded) {
  // An empty device id must behave like an absent one, so both go through the same checks.
  for (const std::optional<std::string>& device : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(device ? "empty device id" : "no device id");
    backend().calls.clear();
    const fs::path fresh = file("fresh.md", "---\nmarblewick:\n  alias: Fresh\n---\n");
    // The notebook is not reset between the two rounds, so this file gets a new id each time; a
    // fixed one would already be taken in the second round.
    const fs::path known = file("known.md", front_matter(security::generate_uuid_v7()) + "# Known\n");

    const auto injected = registrar(device).inject_and_register({fresh}, InjectionMethod::Frontmatter);
    // The note is made and its alias set, yet the file counts as an error and not as a success:
    // injecting treats the missing mapping as a failure of the file.
    EXPECT_EQ(injected.errors, (Entries{{fresh, "No device_id - path mapping skipped"}}));
    expect_counts(injected, 0, 0, 0, 0);
    const auto fresh_id = document_id(fresh);
    ASSERT_TRUE(fresh_id);
    ASSERT_TRUE(note(*fresh_id));
    EXPECT_EQ(note(*fresh_id)->alias, "Fresh");

    const auto existing = registrar(device).register_from_existing({known}, NoteOrigin::TomlConfig);
    // Here the same lack of a device id is no error, and the file counts as registered.
    EXPECT_THAT(existing.errors, IsEmpty());
    expect_counts(existing, 1, 0, 0, 0);
    EXPECT_TRUE(note(*document_id(known)));
    EXPECT_THAT(backend().calls, Not(Contains("set_note_path")));
  }
}

TEST_F(FileRegistration, AFailedPathMappingIsAnEntryWhenInjectingAndAWarningOtherwise) {
  // Refuses just the path mapping. Notes are still created in the real store, which is why both
  // are found below.
  backend().on_set_note_path = [](const ops::SetNotePath&) -> Result<void> {
    return std::unexpected(Error::backend_error("mapping refused"));
  };
  const fs::path fresh = file("fresh.md", "# Fresh\n");
  const fs::path known = file("known.md", front_matter(id_x) + "# Known\n");
  test::LogCapture log;

  const auto injected = registrar().inject_and_register({fresh}, InjectionMethod::Frontmatter);
  EXPECT_EQ(injected.errors, (Entries{{fresh, "Path mapping failed: backend: mapping refused"}}));
  // The file is no success although its note exists and its id stays in the file: a failed mapping
  // does not undo the earlier steps.
  expect_counts(injected, 0, 0, 0, 0);
  const auto fresh_id = document_id(fresh);
  ASSERT_TRUE(fresh_id);
  EXPECT_TRUE(note(*fresh_id));

  const auto existing = registrar().register_from_existing({known}, NoteOrigin::TomlConfig);
  EXPECT_THAT(existing.errors, IsEmpty());
  expect_counts(existing, 1, 0, 0, 0);
  EXPECT_TRUE(note(id_x));
  // The warning is the one trace of the failure in this run, since the result shows a plain
  // success.
  EXPECT_THAT(log.lines(), Contains("warning Note " + known.string() +
                                    " registered but path mapping failed: backend: mapping refused"));
}

// ---- register_from_existing ------------------------------------------------------

TEST_F(FileRegistration, FilesWithoutAReadableIdAreSkippedQuietly) {
  // The target carries a readable id, so the link is skipped for being a link and not for lack of
  // metadata.
  const fs::path target = file("target.md", front_matter(id_x));
  const fs::path link = notes_dir() / "link.md";
  fs::create_symlink(target, link);
  const std::vector<fs::path> paths = {
      file("plain.md", "# Plain\n"),
      notes_dir() / "missing.md",
      file("no-id.md", "---\nmarblewick:\n  enabled: true\n---\n"),
      file("unclosed.md", "---\nmarblewick:\n  id: \"" + id_x + "\"\n"),
      link,
  };
  test::LogCapture log;
  const auto result = registrar().register_from_existing(paths, NoteOrigin::TomlConfig);

  EXPECT_THAT(result.errors, IsEmpty());
  // All five paths count as skipped, each for its own reason: no metadata, no file, a block
  // without an id, front matter that is not closed, and a symbolic link.
  expect_counts(result, 0, 0, 5, 0);
  EXPECT_THAT(notes(), IsEmpty());
  EXPECT_EQ(test::read_file(paths[0]), "# Plain\n");
  const std::string missing = paths[1].string();
  // The reason for a skipped file goes to the log at debug level, not into `errors`.
  EXPECT_THAT(log.lines(), Contains("debug Failed to read " + missing + ": " +
                                    security::read_to_string_no_follow(paths[1]).error().display()));
}

TEST_F(FileRegistration, AFileIsRegisteredUnderItsOwnIdWithItsMetadata) {
  const std::string text = "---\ntitle: Groceries\nmarblewick:\n  enabled: true\n  id: \"" + id_x +
                           "\"\n  alias: Shopping\n  tags: [food]\n---\n# Groceries\n";
  const fs::path path = file("groceries.md", text);
  const auto result = registrar().register_from_existing({path}, NoteOrigin::TomlConfig);

  EXPECT_THAT(result.errors, IsEmpty());
  expect_counts(result, 1, 0, 0, 0);
  // A file whose id is free is not rewritten by this run.
  EXPECT_EQ(test::read_file(path), text);
  const auto made = note(id_x);
  ASSERT_TRUE(made);
  // The name comes from the file name `groceries.md`, not from the front matter's title
  // `Groceries`.
  EXPECT_EQ(made->name, "groceries");
  EXPECT_EQ(made->origin, NoteOrigin::TomlConfig);
  EXPECT_EQ(made->alias, "Shopping");
  EXPECT_THAT(tag_names(id_x), ElementsAre("food"));
  EXPECT_EQ(mapped_path(id_x), path.string());
}

TEST_F(FileRegistration, AnIdHeldByAnotherNoteIsReplacedInTheFile) {
  ASSERT_TRUE(real().add_note_with_id({.note_id = id_x, .directory_id = root(), .name = "Other"}));
  // The id is mapped to another path on this device, which marks `mine.md` as a different note's
  // file and not as the same file seen again.
  ASSERT_TRUE(real().set_note_path({.device_id = device_id(), .note_id = id_x, .local_path = "/elsewhere/other.md"}));
  // The one varying part is the id, so comparing whole files shows that title, tags and body
  // survive the change of id.
  const auto block = [](const std::string& id) {
    return "---\ntitle: Mine\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n  tags: [t]\n---\n# Mine\n";
  };
  const fs::path path = file("mine.md", block(id_x));
  const auto result = registrar().register_from_existing({path}, NoteOrigin::TomlConfig);

  EXPECT_THAT(result.errors, IsEmpty());
  // The file counts twice, as a success and as regenerated.
  expect_counts(result, 1, 0, 0, 1);
  const auto fresh = document_id(path);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, id_x);
  EXPECT_TRUE(test::is_uuid_v7(*fresh)) << *fresh;
  EXPECT_EQ(test::read_file(path), block(*fresh));
  ASSERT_TRUE(note(*fresh));
  EXPECT_EQ(note(*fresh)->name, "mine");
  EXPECT_THAT(tag_names(*fresh), ElementsAre("t"));
  EXPECT_EQ(mapped_path(*fresh), path.string());

  // The note that held the id first must keep its name, tags and path; metadata from `mine.md`
  // goes to the new note alone.
  EXPECT_EQ(note(id_x)->name, "Other");
  EXPECT_THAT(tag_names(id_x), IsEmpty());
  EXPECT_EQ(mapped_path(id_x), "/elsewhere/other.md");
}

// Tracking a copy (cp, Save As) of a tracked note's file: the copy becomes a
// note of its own, the note keeps its file; the tracked file itself tracked
// again is refused and keeps one note.
TEST_F(FileRegistration, TrackingACopyGivesItAnIdOfItsOwnAndTrackingAgainKeepsOneNote) {
  const std::string text = front_matter(id_x) + "# Original\n";
  const fs::path original = file("original.md", text);
  // The file already has its id in the form asked for, so it is not changed, and `text` can serve
  // as the copy's content below.
  ASSERT_EQ(registrar().inject_and_register({original}, InjectionMethod::Frontmatter).success_count, 1u);
  const fs::path copy = file("copy.md", text);

  const auto copied = registrar().inject_and_register({copy}, InjectionMethod::Frontmatter);
  EXPECT_THAT(copied.errors, IsEmpty());
  EXPECT_EQ(copied.success_count, 1u);
  // The copy's id belongs to a note mapped to `original.md`, so the copy gets a new one. The old
  // mapping must not move to the copy.
  const auto fresh = document_id(copy);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, id_x);
  EXPECT_EQ(test::read_file(copy), front_matter(*fresh) + "# Original\n");
  EXPECT_EQ(mapped_path(*fresh), copy.string());
  EXPECT_EQ(mapped_path(id_x), original.string());
  EXPECT_EQ(test::read_file(original), text);

  // Now the id's note is mapped to this very file, so no new id is made; one would leave two notes
  // for one file. The attempt ends as an error, and the file keeps its text.
  const auto again = registrar().inject_and_register({original}, InjectionMethod::Frontmatter);
  ASSERT_EQ(again.errors.size(), 1u);
  // Checks the prefix alone, since the rest is the store's own wording.
  EXPECT_THAT(again.errors[0].second, HasSubstr("Failed to register note: "));
  EXPECT_EQ(again.success_count, 0u);
  EXPECT_EQ(test::read_file(original), text);
  EXPECT_EQ(notes().size(), 2u);
}

// The new id is written as front matter and the comment with the old one is removed; if it stayed,
// the file would carry two ids. One line break goes with the comment, so the blank line before `#
// Readme` remains, unlike in an injection, which drops it too.
TEST_F(FileRegistration, ACommentOnlyFileWithATakenIdEndsWithFrontMatterOnly) {
  ASSERT_TRUE(real().add_note_with_id({.note_id = id_x, .directory_id = root(), .name = "Other"}));
  const fs::path path = file("README.md", comment(id_x) + "\n\n# Readme\n");
  const auto result = registrar().register_from_existing({path}, NoteOrigin::TomlConfig);

  EXPECT_THAT(result.errors, IsEmpty());
  expect_counts(result, 1, 0, 0, 1);
  const auto fresh = document_id(path);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, id_x);
  EXPECT_EQ(test::read_file(path), front_matter(*fresh) + "\n# Readme\n");
  EXPECT_TRUE(note(*fresh));
  EXPECT_EQ(note(id_x)->name, "Other");
}

TEST_F(FileRegistration, OnlyAFailureSayingTheIdIsTakenLeadsToAFreshId) {
  // Refusals that count as a taken id, worded in different ways and in different letter case.
  const char* taken[] = {"UNIQUE constraint failed: Note.id", "PRIMARY KEY conflict", "Primary Key must be new",
                         "duplicate note", "note already exists"};
  int calls = 0;
  std::string message;
  // Fails the first call with `message` and passes later ones to the real store, so the retry with
  // a new id succeeds. Both variables are captured by reference, and each round sets them anew.
  backend().on_add_note_with_id = [&](const ops::AddNoteWithId& request) -> Result<Note> {
    if (calls++ == 0) return std::unexpected(Error::backend_error(message));
    return real().add_note_with_id(request);
  };
  for (const char* text : taken) {
    SCOPED_TRACE(text);
    calls = 0;
    message = text;
    // A new id for each round, because the notes of earlier rounds stay in the store.
    const std::string id = security::generate_uuid_v7();
    const fs::path path = file("taken.md", front_matter(id));
    const auto result = registrar().register_from_existing({path}, NoteOrigin::TomlConfig);
    EXPECT_THAT(result.errors, IsEmpty());
    expect_counts(result, 1, 0, 0, 1);
    EXPECT_NE(document_id(path), id);
  }

  calls = 0;
  message = "directory not found: " + root();
  const fs::path path = file("lost.md", front_matter(id_y));
  test::LogCapture log;
  const auto result = registrar().register_from_existing({path}, NoteOrigin::TomlConfig);
  const std::string failure = "backend: directory not found: " + root();
  EXPECT_EQ(result.errors, (Entries{{path, "Failed to register note: " + failure}}));
  expect_counts(result, 0, 0, 0, 0);
  EXPECT_EQ(test::read_file(path), front_matter(id_y));
  EXPECT_THAT(log.lines(), Contains("warning Failed to register note " + path.string() + ": " + failure));
}

// Registering again is a success here, while injecting into a tracked file a second time is an
// error.
TEST_F(FileRegistration, RegisteringTheSameFileAgainKeepsOneNote) {
  const std::string text = "---\nmarblewick:\n  enabled: true\n  id: \"" + id_x +
                           "\"\n  workspaces: [w]\n  tags: [t]\n---\n# Again\n";
  const fs::path with_front_matter = file("again.md", text);
  const fs::path with_comment = file("README.md", comment(id_y) + "\n# Readme\n");
  const std::vector<fs::path> paths = {with_front_matter, with_comment};
  ASSERT_EQ(registrar().register_from_existing(paths, NoteOrigin::TomlConfig).success_count, 2u);

  // Drops the calls of the first run, so that the exact list below describes the second run alone.
  backend().calls.clear();
  const auto again = registrar().register_from_existing(paths, NoteOrigin::TomlConfig);
  EXPECT_THAT(again.errors, IsEmpty());
  expect_counts(again, 2, 0, 0, 0);
  EXPECT_EQ(test::read_file(with_front_matter), text);
  EXPECT_EQ(test::read_file(with_comment), comment(id_y) + "\n# Readme\n");
  EXPECT_EQ(notes().size(), 2u);
  // Two calls for each file: the store refuses the id, then the recorded path turns out to be this
  // file's, and the work ends. Alias, workspaces and tags are not applied again.
  EXPECT_THAT(backend().calls,
              ElementsAre("add_note_with_id", "fetch_note_path", "add_note_with_id", "fetch_note_path"));
  EXPECT_THAT(tag_names(id_x), ElementsAre("t"));
}

// The comment goes only if front matter with the same id follows it; with another id, or with no
// front matter, it holds information of its own and stays. The line breaks after it go too, and a
// byte-order mark stays in front.
TEST_F(FileRegistration, ALeadingCommentThatRepeatsTheFrontMatterIsRemoved) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"comment above the same note's front matter", comment(id_x) + "\n" + front_matter(id_x) + "# A\n",
       front_matter(id_x) + "# A\n"},
      {"with a byte-order mark", bom + comment(id_x) + "\n\n" + front_matter(id_x) + "# A\n",
       bom + front_matter(id_x) + "# A\n"},
      {"front matter of another note stays", comment(id_x) + "\n" + front_matter(id_y) + "# A\n",
       comment(id_x) + "\n" + front_matter(id_y) + "# A\n"},
      {"the comment as the only metadata stays", comment(id_x) + "\n# A\n", comment(id_x) + "\n# A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_notebook();
    const fs::path path = file("note.md", c.text);
    const auto result = registrar().register_from_existing({path}, NoteOrigin::TomlConfig);
    EXPECT_THAT(result.errors, IsEmpty());
    // Removing the repeated comment counts as neither a migration nor a new id.
    expect_counts(result, 1, 0, 0, 0);
    EXPECT_EQ(test::read_file(path), c.expected);
    // Holds for the case with two ids as well: there the note is registered under the comment's
    // `id_x`, not under the front matter's `id_y`.
    EXPECT_TRUE(note(id_x));
  }
}

}  // namespace
}  // namespace mw
