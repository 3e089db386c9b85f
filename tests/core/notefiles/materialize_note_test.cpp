/*
 * Checks how a note's text becomes a Markdown file on disk: how its name is derived, how a taken
 * name is passed over, how the note's id gets into the text, and how the file's path is mapped for
 * this device. The tests after the slug table run against an in-memory notebook and a temporary
 * folder. Calls go through a backend that can refuse the mapping or hide the device, while the
 * mapping is read back from the notebook beneath it. Failure cases also check what is left on
 * disk, since the file is written before its path is mapped.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/note_writer.hpp"
#include "tests/support/file_appears_meanwhile.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::file_note {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The id passed for each note here; the front matter test uses one differing only in its last
// digits to stand for another note.
constexpr std::string_view kId = "01890a5d-ac96-774b-bcce-b302099a8057";

TEST(NoteFileSlug, KeepsLettersDigitsAndThreeMarksAndFoldsTheRest) {
  // A run of folded characters gives one dash, and dashes at the ends go: in "My Notes: 2024/05"
  // the colon and space together become a single "-". A byte that is not valid UTF-8 folds the
  // same way, and a name with nothing to keep gives an empty slug.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"My Notes: 2024/05", "My-Notes-2024-05"},
      {" - a b - ", "a-b"},
      {"Café über straße", "Café-über-straße"},
      {"x", "x"},
      {"a.b_c-d", "a.b_c-d"},
      {"a---b", "a-b"},
      {"???", ""},
      {"", ""},
      {"日本語 ノート", "日本語-ノート"},
      {"a\xff" "b", "a-b"},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(note_file_slug(name), slug) << name;
}

// A local notebook in memory with this device registered, seen through a
// backend that records its calls and can refuse the mapping.
class MaterializeTest : public ::testing::Test {
 protected:
  class Refusing : public test::ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    bool refuse_mapping = false;
    bool without_device = false;
    std::optional<std::string> current_device_id() const override {
      if (without_device) return std::nullopt;
      return ForwardingBackend::current_device_id();
    }
    // Runs as the mapping is refused, with the path asked for.
    std::function<void(const std::string&)> on_refusal;
    // A refusal never reaches the real backend, so no mapping is stored. The callback runs before
    // the error is returned, while the new file still stands at its name.
    Result<void> set_note_path(const ops::SetNotePath& request) override {
      if (refuse_mapping) {
        if (on_refusal) on_refusal(request.local_path);
        return std::unexpected(Error::backend_error("mapping refused"));
      }
      return ForwardingBackend::set_note_path(request);
    }
  };

  // The device is registered before the database is moved into local_, and backend_ is built last
  // because it wraps local_. Checks are EXPECT because ASSERT cannot be used in a constructor.
  MaterializeTest() {
    auto opened = local::Db::memory();
    EXPECT_TRUE(opened);
    db_.emplace(std::move(*opened));
    EXPECT_TRUE(db_->register_device("laptop", "linux"));
    local_.emplace(std::move(*db_));
    backend_.emplace(*local_);
  }

  fs::path notes() const { return dir_ / "home" / "notes"; }
  Result<fs::path> materialize(std::string_view name, std::string_view content = "body\n") {
    return materialize_note(*backend_, kId, name, content, notes());
  }
  // Asks local_ directly, so the switches on backend_ do not affect the answer. No device, a
  // failed fetch and an unmapped note all come back as nullopt.
  std::optional<std::string> mapped() {
    auto device = local_->current_device_id();
    if (!device) return std::nullopt;
    auto path = local_->fetch_note_path({.device_id = *device, .note_id = std::string(kId)});
    return path ? *path : std::nullopt;
  }
  // A folder that was never made counts as empty, as iterating it would throw. Sorting is needed
  // because directory order is unspecified.
  std::vector<fs::path> files() const {
    if (!fs::exists(notes())) return {};
    std::vector<fs::path> out{fs::directory_iterator(notes()), fs::directory_iterator()};
    std::ranges::sort(out);
    return out;
  }

  // Declared first, so the folder is removed only after the backends below it are destroyed.
  test::TempDir dir_;
  std::optional<local::Db> db_;
  std::optional<local::LocalBackend> local_;
  std::optional<Refusing> backend_;
};

TEST_F(MaterializeTest, WritesTheSlugNamedFileWithTheIdAndMapsIt) {
  auto written = materialize("My Notes: 2024/05");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, notes() / "My-Notes-2024-05.md");
  EXPECT_EQ(mapped(), written->string());
  auto document = ParsedDocument::parse(read_file(*written));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->marblewick_id(), kId);
  EXPECT_EQ(document->body, "body\n");
  // The folder did not exist and is made owner-only.
  struct stat status {};
  ASSERT_EQ(::stat(notes().c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries, leaving only the permissions.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(MaterializeTest, NameRules) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" - a b - ", "a-b.md"},
      {"???", ".md"},
  };
  for (const auto& [name, file] : cases) {
    // Each case writes into a folder of its own, so no number is added because of an earlier case.
    // An empty slug leaves just the extension, ".md".
    auto written = materialize_note(*backend_, kId, name, "", dir_ / name);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->filename(), file) << name;
  }
}

TEST_F(MaterializeTest, TakenNamesMoveToTheFirstFreeNumber) {
  fs::create_directories(notes());
  write_file(notes() / "x.md", "mine");
  write_file(notes() / "x-1.md", "mine too");
  auto written = materialize("x");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->filename(), "x-2.md");
  EXPECT_EQ(read_file(notes() / "x.md"), "mine");
}

TEST_F(MaterializeTest, AllNinetyNineNumbersTakenFailsNamingTheStem) {
  fs::create_directories(notes());
  write_file(notes() / "x.md", "");
  // With x.md that makes 100 taken names, x.md and x-1.md to x-99.md, so no candidate is left.
  for (int n = 1; n <= 99; ++n) write_file(notes() / ("x-" + std::to_string(n) + ".md"), "");
  auto written = materialize("x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), "file already exists: too many files with name: x");
  EXPECT_EQ(mapped(), std::nullopt);
}

using test::FileAppearsMeanwhile;

TEST_F(MaterializeTest, ANameTakenMeanwhileIsLeftAloneAndTheNextIsUsed) {
  // The name is free when the call starts and is taken during it, so looking for a free name
  // beforehand is not enough: creating the file must itself refuse an existing one.
  const FileAppearsMeanwhile storage(notes() / "x.md");
  auto written = materialize_note(*backend_, kId, "x", "body\n", notes(), &storage);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->filename(), "x-1.md");
  EXPECT_EQ(read_file(notes() / "x.md"), "the user's own\n");
  EXPECT_EQ(mapped(), written->string());
}

TEST_F(MaterializeTest, ContentCarryingItsOwnIdIsWrittenByteForByte) {
  // The carriage return, the blank line and the trailing spaces would show up any parsing and
  // rewriting of the text.
  const std::string own = "---\ntitle: Plan\nmarblewick:\n  id: " + std::string(kId) + "\n---\n\r\nbody  \n";
  auto written = materialize("Plan", own);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(*written), own);
}

TEST_F(MaterializeTest, AnotherIdOrOneOnlyInACommentGetsTheNotesIdInTheFrontMatter) {
  const std::string cases[] = {
      "---\nmarblewick:\n  id: 01890a5d-ac96-774b-bcce-b302099a0000\n---\nbody\n",
      "<!-- marblewick: {\"enabled\":true,\"id\":\"" + std::string(kId) + "\"} -->\nbody\n",
      "plain\n",
  };
  int n = 0;
  for (const auto& content : cases) {
    // A new numbered folder per case keeps the name "n" free each time.
    auto written = materialize_note(*backend_, kId, "n", content, dir_ / std::to_string(++n));
    ASSERT_TRUE(written) << written.error();
    auto document = ParsedDocument::parse(read_file(*written));
    ASSERT_TRUE(document && document->frontmatter) << content;
    // Reads the front matter's own field, because the comment case already holds kId elsewhere in
    // its text.
    EXPECT_EQ(document->frontmatter->marblewick.id, kId) << content;
  }
}

TEST_F(MaterializeTest, WithoutADeviceNothingIsWritten) {
  backend_->without_device = true;
  auto written = materialize("Plan");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), "device not found: no device registered");
  EXPECT_TRUE(files().empty());
}

// The file a refused mapping leaves goes by the writer's removal: the
// name at once, the file once the keeper knows no one writes into it. What
// another program wrote into it in between stays at its name.
TEST_F(MaterializeTest, ARefusedMappingRemovesTheFile) {
  // Both rounds use the same notes folder, so each must leave it empty for the next.
  for (const bool written_meanwhile : {false, true}) {
    SCOPED_TRACE(written_meanwhile ? "another program wrote into it" : "untouched");
    // Declared before the keeper that times with it; moving it by hand lets the settling age pass
    // without waiting.
    test::ManualClock clock;
    KeptAside kept(platform::system_file_system(), clock, std::chrono::milliseconds(0));
    const WriterSeam seam{.kept = kept};
    backend_->refuse_mapping = true;
    backend_->on_refusal = [&](const std::string& path) {
      // Appending keeps the note's text in front of the new line, and the temporary stream closes
      // at the end of the statement, so the line is in the file before the refusal returns.
      if (written_meanwhile) std::ofstream(path, std::ios::app) << "another program's line\n";
    };
    auto written = materialize_note(*backend_, kId, "Plan", "body\n", notes(), nullptr, &seam);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), Error::backend_error("mapping refused").display());
    EXPECT_EQ(mapped(), std::nullopt);
    if (written_meanwhile) {
      ASSERT_EQ(files(), std::vector<fs::path>{notes() / "Plan.md"});
      EXPECT_TRUE(read_file(notes() / "Plan.md").ends_with("body\nanother program's line\n"));
      fs::remove(notes() / "Plan.md");
      continue;
    }
    EXPECT_FALSE(fs::exists(notes() / "Plan.md"));
    // The name is already gone here; going well past the settling age lets the next look free the
    // untouched file, leaving nothing in the folder, hidden files included.
    clock.advance(KeptAside::settle_age * 2);
    EXPECT_TRUE(kept.look_again().empty());
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(MaterializeTest, AFolderThatCannotBeMadeIsAnInvalidPath) {
  // First the parent "home" is a file, so nothing can be made below it; then "home" is a folder
  // and "notes" itself is the file.
  write_file(dir_ / "home", "not a directory");
  auto written = materialize("Plan");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().display().starts_with("invalid path: failed to create directory: ")) << written.error();
  // Nor is a file where the folder should be.
  fs::remove(dir_ / "home");
  fs::create_directories(dir_ / "home");
  write_file(notes(), "not a directory");
  written = materialize("Plan");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), "invalid path: failed to create directory: Not a directory");
}

}  // namespace
}  // namespace mw::file_note
