/*
 * Runs the handling of a note deleted elsewhere against real files and an in-memory notebook, and
 * checks three things after each call: the outcome returned, what became of the file, and whether
 * the device's path mapping is gone. Tests put a file in place and map it, then call remove(),
 * which goes through a forwarding backend that can be told to fail. The file's place, the note id
 * it carries, the note's origin and unsaved edits decide between deleting, stripping the id,
 * saving a conflict copy and refusing. Where the work fails midway, file and mapping must both
 * survive.
 */
#include "core/sync/remote_deletion.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::remote {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A local notebook in memory with this device registered, one note mapped
// to a file, and a home with its notes folder.
class RemoteDeletionTest : public ::testing::Test {
 protected:
  // Passes calls on to the real local backend, so mappings change for real, while two switches let
  // a test take away the device or make the path lookup fail.
  class Backend : public test::ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    bool without_device = false;
    bool failing_lookup = false;
    std::optional<std::string> current_device_id() const override {
      if (without_device) return std::nullopt;
      return ForwardingBackend::current_device_id();
    }
    Result<std::optional<std::string>> fetch_note_path(const ops::FetchNotePath& request) override {
      if (failing_lookup) return std::unexpected(Error::backend_error("lookup refused"));
      return ForwardingBackend::fetch_note_path(request);
    }
  };

  RemoteDeletionTest() {
    auto opened = local::Db::memory();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(opened->register_device("laptop", "linux"));
    // The order matters: backend_ is built from *local_, so local_ has to be filled first. Being
    // declared later, backend_ is also destroyed first.
    local_.emplace(std::move(*opened));
    backend_.emplace(*local_);
    auto note = local_->add_note({.directory_id = local_->root_id(), .name = "idea"});
    EXPECT_TRUE(note);
    id_ = note->id;
    fs::create_directories(notes());
    fs::create_directories(dir_ / "home" / ".marblewick");
  }

  fs::path notes() const { return dir_ / "home" / ".marblewick" / "notes"; }
  // No config remover is set here; the test of a refused clean-up fills in that field itself.
  DeletionPlace place() const { return {.notes_dir = notes(), .paths = platform::UserPaths::at_home(dir_ / "home")}; }
  // The note's file at `path`, carrying `id` (the note's by default), mapped.
  fs::path file_at(const fs::path& path, std::optional<std::string> id = std::nullopt) {
    fs::create_directories(path.parent_path());
    auto text = file_note::text_with_note_id("body\n", id.value_or(id_));
    EXPECT_TRUE(text);
    write_file(path, *text);
    map(path);
    return path;
  }
  // Writes through local_ and not backend_, so the switches on backend_ do not affect the set-up.
  void map(const fs::path& path) {
    EXPECT_TRUE(local_->set_note_path(
        {.device_id = *local_->current_device_id(), .note_id = id_, .local_path = path.string()}));
  }
  // Asks local_ directly, which lets a test read the mapping while backend_ pretends to have no
  // device or a failing lookup.
  std::optional<std::string> mapped() {
    auto path = local_->fetch_note_path({.device_id = *local_->current_device_id(), .note_id = id_});
    return path ? *path : std::nullopt;
  }
  RemoteDeletionOutcome remove(std::optional<NoteOrigin> origin, bool unsaved = false) {
    return handle_remote_note_deletion(*backend_, id_, origin, unsaved, place());
  }
  // Gives nullopt both for a document without an id and for one that does not parse.
  static std::optional<std::string> id_in(const fs::path& path) {
    auto document = ParsedDocument::parse(read_file(path));
    return document ? document->marblewick_id() : std::nullopt;
  }

  test::TempDir dir_;
  std::optional<local::LocalBackend> local_;
  std::optional<Backend> backend_;
  std::string id_;
};

// A note of unknown origin is treated like a created one: its file is deleted. A discovered file
// stays but loses its id, with or without unsaved edits, and a file named by the TOML config keeps
// even its id. The mapping goes in all five cases.
TEST_F(RemoteDeletionTest, OriginAndUnsavedEditsChooseWhatBecomesOfAFileInTheNotesFolder) {
  struct Case {
    std::optional<NoteOrigin> origin;
    bool unsaved;
    bool file_stays;
    bool id_stays;
    RemoteDeletionOutcome outcome;
  };
  const std::string id = id_;
  const Case cases[] = {
      {NoteOrigin::Created, false, false, false, Deleted{id}},
      {std::nullopt, false, false, false, Deleted{id}},
      {NoteOrigin::Discovered, false, true, false, Untracked{id}},
      {NoteOrigin::Discovered, true, true, false, Untracked{id}},
      {NoteOrigin::TomlConfig, false, true, true, Untracked{id}},
  };
  for (const Case& c : cases) {
    // Labels the case by the origin's number, with -1 standing for no origin.
    SCOPED_TRACE(std::to_string(c.origin ? static_cast<int>(*c.origin) : -1) + (c.unsaved ? " unsaved" : ""));
    // Set up anew in each round, since the previous one dropped the mapping and may have deleted
    // or stripped the file.
    const auto path = file_at(notes() / "idea.md");
    EXPECT_EQ(remove(c.origin, c.unsaved), c.outcome);
    EXPECT_EQ(fs::exists(path), c.file_stays);
    if (c.file_stays) {
      EXPECT_EQ(id_in(path).has_value(), c.id_stays);
    }
    EXPECT_EQ(mapped(), std::nullopt);
    fs::remove(path);
  }
}

TEST_F(RemoteDeletionTest, UnsavedEditsKeepACreatedNotesFileAsAStrippedConflictCopy) {
  // The first copy is left in place, so the second round finds idea.conflict.md taken and has to
  // move on to idea.conflict.1.md.
  for (const auto* expected : {"idea.conflict.md", "idea.conflict.1.md"}) {
    const auto path = file_at(notes() / "idea.md");
    for (const auto origin : {std::optional<NoteOrigin>(NoteOrigin::Created), std::optional<NoteOrigin>()}) {
      if (!fs::exists(path)) break;
      EXPECT_EQ(remove(origin, true), RemoteDeletionOutcome(ConflictCopySaved{notes() / expected}));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(id_in(notes() / expected), std::nullopt);
    // file_at() wrote this body beneath a metadata block, so an exact match shows that the whole
    // block went and the text did not change.
    EXPECT_EQ(read_file(notes() / expected), "body\n");
    EXPECT_EQ(mapped(), std::nullopt);
  }
}

// A program still writing into the note's file (an editor's autosave, a
// logger) writes on into the copy: every line it adds is kept, and the copy
// loses the note's id once that program is done, in either form of it.
TEST_F(RemoteDeletionTest, ACopyAnotherProgramStillWritesIntoKeepsItsLinesAndThenLosesTheNotesId) {
  struct Case {
    const char* name;
    std::string text;
    std::string without_id;
  };
  // A note's id can sit in front matter or in a comment at the top. The third field is the text
  // expected once either is stripped, including the blank line that follows the comment.
  const std::vector<Case> cases = {
      {"front matter", *file_note::text_with_note_id("# Title\n\nbody\n", id_), "# Title\n\nbody\n"},
      {"a comment", "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id_ + "\"} -->\n\n# Title\n", "# Title\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = notes() / "idea.md";
    write_file(path, c.text);
    map(path);
    // A descriptor stays with the file it opened, not with the name, so it still works after
    // idea.md is gone from the folder. O_APPEND puts the later line at the end of whatever the
    // file holds by then.
    const int held = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const fs::path copy = notes() / "idea.conflict.md";
    EXPECT_EQ(remove(NoteOrigin::Created, true), RemoteDeletionOutcome(ConflictCopySaved{copy}));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(mapped(), std::nullopt);
    const std::string line = "a line written after the copy was made\n";
    ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(held);
    // The id is removed some time after the writer closes, not within remove(), hence the polling.
    // For the comment case the copy must end up as "# Title\n" followed by the late line.
    EXPECT_TRUE(test::eventually([&] { return read_file(copy) == c.without_id + line; })) << read_file(copy);
    // Nothing else is left that carries the note: only the copy.
    EXPECT_TRUE(test::eventually([&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(notes())) names.push_back(entry.path().filename().string());
      return names == std::vector<std::string>{"idea.conflict.md"};
    }));
    // Frees the plain conflict name; otherwise the next case would get idea.conflict.1.md.
    fs::remove(copy);
  }
}

// Deleting is reserved for files inside the notes folder. Outside it the id is stripped in place,
// and unsaved edits make no difference, because the file stays where it is and no copy is needed.
TEST_F(RemoteDeletionTest, ACreatedNotesFileOutsideTheNotesFolderOnlyLosesItsMetadata) {
  for (const bool unsaved : {false, true}) {
    const auto path = file_at(dir_ / "projects" / "idea.md");
    EXPECT_EQ(remove(NoteOrigin::Created, unsaved), RemoteDeletionOutcome(Untracked{id_}));
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(read_file(path), "body\n");
    EXPECT_EQ(mapped(), std::nullopt);
  }
  // Nor does a path that climbs out of it.
  const auto climbing = file_at(notes() / ".." / "idea.md");
  // As text this path begins with the notes folder, yet it resolves to the folder above. A bare
  // prefix comparison would take it for an inside file and delete it.
  EXPECT_EQ(remove(NoteOrigin::Created), RemoteDeletionOutcome(Untracked{id_}));
  EXPECT_TRUE(fs::exists(climbing));
}

// The id inside the file is the proof that it belongs to the note. Without that proof the file's
// bytes must not change, whatever the mapping says; the stale mapping is dropped all the same and
// the outcome is Failed.
TEST_F(RemoteDeletionTest, AFileThatDoesNotCarryTheNoteIsUntouchedAndTheMappingGoes) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: the note file of another id
  };
  const Case cases[] = {
      {"other.md", std::nullopt},
      {"plain.md", "the user's own\n"},
  };
  for (const Case& c : cases) {
    const auto path = notes() / c.name;
    if (c.content) {
      write_file(path, *c.content);
      map(path);
    } else {
      // The mapping still names this note while the file carries another note's id.
      file_at(path, "01890a5d-ac96-774b-bcce-b302099a0000");
    }
    const std::string before = read_file(path);
    EXPECT_EQ(remove(NoteOrigin::Created),
              RemoteDeletionOutcome(Failed{"Cleanup failed: file does not carry note " + id_ + ": " + path.string()}));
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(mapped(), std::nullopt);
  }
  // A link at the path is not read through.
  const auto target = file_at(dir_ / "elsewhere.md");
  // The link's target does carry the right id, so following the link would pass the id check and
  // put a file outside the notes folder at risk.
  fs::create_symlink(target, notes() / "link.md");
  map(notes() / "link.md");
  EXPECT_TRUE(std::holds_alternative<Failed>(remove(NoteOrigin::Created)));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(id_in(target), id_);
}

TEST_F(RemoteDeletionTest, AFileAlreadyGoneOnlyLosesItsMapping) {
  // Maps a path at which no file was ever written.
  map(notes() / "gone.md");
  // With no file there is nothing to copy, so even unsaved edits give Deleted and not a conflict
  // copy.
  EXPECT_EQ(remove(NoteOrigin::Created, true), RemoteDeletionOutcome(Deleted{id_}));
  EXPECT_EQ(mapped(), std::nullopt);
}

TEST_F(RemoteDeletionTest, NoDeviceOrNoPathDoesNothing) {
  // First the device exists but has no path for the note; below, the path exists but the device
  // does not. Both give the same outcome.
  EXPECT_EQ(remove(NoteOrigin::Created), RemoteDeletionOutcome(NoLocalFile{id_}));
  const auto path = file_at(notes() / "idea.md");
  backend_->without_device = true;
  EXPECT_EQ(remove(NoteOrigin::Created), RemoteDeletionOutcome(NoLocalFile{id_}));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(mapped(), path.string());
}

TEST_F(RemoteDeletionTest, AFailedLookUpOrCleanUpKeepsFileAndMapping) {
  const auto path = file_at(notes() / "idea.md");
  backend_->failing_lookup = true;
  EXPECT_EQ(remove(NoteOrigin::Created), RemoteDeletionOutcome(Failed{"Could not look up file path: " +
                                                                      Error::backend_error("lookup refused").display()}));
  backend_->failing_lookup = false;
  // Stands in for the config clean-up and refuses each call, which makes the step fail after the
  // lookup has succeeded.
  struct Refusing : cleanup::ConfigPathRemover {
    Result<std::vector<fs::path>> remove_path_from_all_configs(const fs::path&) override {
      return std::unexpected(Error::file_write("config refused"));
    }
  } refusing;
  auto refused = place();
  refused.configs = &refusing;
  const auto outcome = handle_remote_note_deletion(*backend_, id_, NoteOrigin::TomlConfig, false, refused);
  ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
  EXPECT_TRUE(std::get<Failed>(outcome).message.starts_with("Cleanup failed: ")) << std::get<Failed>(outcome).message;
  EXPECT_TRUE(fs::exists(path));
  // The mapping outlives the failure, so the file can still be found by a later attempt.
  EXPECT_EQ(mapped(), path.string());
}

TEST_F(RemoteDeletionTest, AConflictCopyThatCannotBeMadeKeepsFileAndMapping) {
  const auto path = file_at(notes() / "idea.md");
  // Takes the first conflict name with a directory, and the loop takes numbers 1 to 9999 with
  // empty files, so no candidate is free. Giving up must leave the original where it was, since it
  // is the sole holder of the text.
  fs::create_directory(notes() / "idea.conflict.md");
  for (int n = 1; n <= 9999; ++n) {
    std::ofstream(notes() / ("idea.conflict." + std::to_string(n) + ".md"));
  }
  const auto outcome = remove(NoteOrigin::Created, true);
  ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
  EXPECT_TRUE(std::get<Failed>(outcome).message.starts_with("Could not create conflict copy: "));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(mapped(), path.string());
}

}  // namespace
}  // namespace mw::remote
