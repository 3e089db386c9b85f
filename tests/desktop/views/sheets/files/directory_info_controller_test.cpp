// The folder details sheet's state over held provider answers: the one-at-a-
// time load of the counts and the path, a failed count in place of the list
// and its retry, each showing loading again, the folder's own rows, and a
// sheet closed while its load waits.

#include "desktop/views/sheets/files/directory_info_controller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/date.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "tests/desktop/views/sheets/fake_note_info_provider.hpp"

namespace mw::views::sheets {
namespace {

using models::MarblewickError;
using models::MarblewickErrorKind;

// Gives each kind of lookup its own list of held calls, so a test decides when every step of the
// sheet's load goes on. The load asks for the notes, then the subfolders, then one parent after
// another, and each question is put only after the one before was answered. Since answering
// resumes the load inside the answer call, the tests can check the sheet and the next question on
// the following line, without an event loop.
class FakeDirectoryInfoProvider final : public state::DirectoryInfoDataProvider {
 public:
  test::HeldAnswers<std::vector<models::Note>> notes;
  test::HeldAnswers<std::vector<models::Directory>> subdirectories;
  test::HeldAnswers<std::optional<models::Directory>> directories;

  state::ProviderTask<std::vector<models::Note>> fetch_notes_in_directory(std::string directory_id) override {
    co_return co_await notes.hold(std::move(directory_id));
  }
  state::ProviderTask<std::vector<models::Directory>> fetch_subdirectories_in_directory(
      std::string directory_id) override {
    co_return co_await subdirectories.hold(std::move(directory_id));
  }
  state::ProviderTask<std::optional<models::Directory>> fetch_directory(std::string id) override {
    co_return co_await directories.hold(std::move(id));
  }
};

models::Directory folder(std::string id, std::string parent_id, std::string name) {
  models::Directory directory;
  directory.id = std::move(id);
  directory.parent_id = std::move(parent_id);
  directory.name = std::move(name);
  // The two dates lie on either side of New York's change to daylight saving time, so the same UTC
  // hour has to show as two different local hours. Both texts are well formed, which the
  // dereference relies on.
  directory.created_at = *models::read_date("2024-03-05T15:20:30Z");
  directory.updated_at = *models::read_date("2024-07-05T15:20:30Z");
  return directory;
}

// The sheet only counts these, so default-made items are enough.
std::vector<models::Note> notes(std::size_t count) { return std::vector<models::Note>(count); }
std::vector<models::Directory> folders(std::size_t count) { return std::vector<models::Directory>(count); }

// A chain of three: Drafts names Projects as its parent, Projects names Notes, and the empty
// parent id of Notes ends the walk up.
const models::Directory root = folder("root-1", "", "Notes");
const models::Directory projects = folder("dir-2", "root-1", "Projects");
const models::Directory drafts = folder("dir-3", "dir-2", "Drafts");

// Takes the expected sentence from the same mapping of errors, so a changed wording does not break
// these tests.
QString sentence_for(const MarblewickError& error) {
  const auto text = kit::UserFriendlyError::message(error);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<std::string> path_ids(const DirectoryInfoController& sheet) {
  std::vector<std::string> ids;
  for (const auto& entry : sheet.parent_path()) ids.push_back(entry.id);
  return ids;
}

// A sheet for Drafts over held answers.
struct HeldSheet {
  // The latest load's calls; the path's lookups are answered from the three
  // folders above.
  void answer_load(std::size_t note_count, std::size_t folder_count) {
    // The answer to the notes makes the load ask for the subfolders before this line returns, so
    // the next line already counts that new call. Each list uses its own last index because they
    // can drift apart: after a failed note count and a retry, the notes are at call 2 and the
    // subfolders at call 1.
    provider.notes.answer(provider.notes.calls() - 1, notes(note_count));
    provider.subdirectories.answer(provider.subdirectories.calls() - 1, folders(folder_count));
    // The count is read again on each pass, because an answer may bring the next lookup. For
    // Drafts, "dir-2" is answered, then "root-1" appears and is answered, and then no call is
    // left. The index is kept between loads, so a second load starts at lookup 2.
    while (answered_lookups < provider.directories.calls()) {
      const std::string id = provider.directories.arguments[answered_lookups];
      std::optional<models::Directory> found;
      for (const auto* known : {&root, &projects, &drafts}) {
        if (known->id == id) found = *known;
      }
      // An id outside the three folders is answered with an empty optional, meaning no such
      // folder.
      provider.directories.answer(answered_lookups++, found);
    }
  }

  // The provider is declared before the sheet that is built on it, and so outlives it. The order
  // of all four members also fixes the names in the structured binding of the failure test.
  FakeDirectoryInfoProvider provider;
  std::size_t answered_lookups = 0;
  int dismissals = 0;
  // A fixed locale and time zone keep the date texts independent of the machine.
  DirectoryInfoController sheet{drafts, provider, [this] { ++dismissals; },
                                NoteInfoDates(icu::Locale("en_US"), "America/New_York")};
};

// Inheriting HeldSheet lets the tests name provider and sheet directly. Tests that need a new
// sheet for each of several cases make their own objects instead.
class DirectoryInfoControllerTest : public ::testing::Test, protected HeldSheet {};

TEST_F(DirectoryInfoControllerTest, AsksOneAtATimeThenShowsTheCountsAndThePathFromTheRoot) {
  EXPECT_FALSE(sheet.has_loaded());
  EXPECT_EQ(sheet.note_count(), 0);
  EXPECT_TRUE(sheet.path_entries().isEmpty());
  QSignalSpy loaded(&sheet, &DirectoryInfoController::hasLoadedChanged);

  sheet.load();
  EXPECT_EQ(provider.notes.arguments, std::vector<std::string>{"dir-3"});
  EXPECT_EQ(provider.subdirectories.calls(), 0u);
  provider.notes.answer(0, notes(3));
  EXPECT_EQ(provider.subdirectories.arguments, std::vector<std::string>{"dir-3"});
  EXPECT_EQ(provider.directories.calls(), 0u);
  provider.subdirectories.answer(0, folders(1));
  // The walk up, one parent at a time; nothing shows before it ends.
  EXPECT_EQ(provider.directories.arguments, std::vector<std::string>{"dir-2"});
  provider.directories.answer(0, projects);
  EXPECT_EQ(provider.directories.arguments, (std::vector<std::string>{"dir-2", "root-1"}));
  EXPECT_FALSE(sheet.has_loaded());
  EXPECT_EQ(sheet.note_count(), 0);
  provider.directories.answer(1, root);

  EXPECT_TRUE(sheet.has_loaded());
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_FALSE(sheet.has_error());
  EXPECT_EQ(sheet.note_count(), 3);
  EXPECT_EQ(sheet.subdirectory_count(), 1);
  // The walk found Projects and then Notes, from the bottom up, and the path turns this round and
  // puts the described folder last. That folder was given to the sheet, so it was never looked up.
  const QVariantList path = sheet.path_entries();
  ASSERT_EQ(path.size(), 3);
  const char* names[] = {"Notes", "Projects", "Drafts"};
  for (int depth = 0; depth < 3; ++depth) {
    SCOPED_TRACE(depth);
    const QVariantMap entry = path[depth].toMap();
    EXPECT_EQ(entry.value("name").toString(), names[depth]);
    EXPECT_EQ(entry.value("depth").toInt(), depth);
    // Only the described folder stands out.
    EXPECT_EQ(entry.value("isCurrent").toBool(), depth == 2);
  }
}

// The note count is also 0 before any load, so has_loaded is what tells an empty folder from one
// not yet counted.
TEST_F(DirectoryInfoControllerTest, AnEmptyFolderShowsZeroCounts) {
  sheet.load();
  answer_load(0, 0);
  EXPECT_TRUE(sheet.has_loaded());
  EXPECT_EQ(sheet.note_count(), 0);
  EXPECT_EQ(sheet.subdirectory_count(), 0);
  EXPECT_EQ(path_ids(sheet), (std::vector<std::string>{"root-1", "dir-2", "dir-3"}));
}

TEST(DirectoryInfoControllerFailures, AFailedCountShowsItsSentenceAndARetryKeepsTheOldCountsUntilItWorks) {
  // The error carries a file path so that the test can check that it does not reach the shown
  // sentence.
  const MarblewickError failure{MarblewickErrorKind::database, "disk I/O error at /home/u/.notes/db"};
  for (const bool notes_fail : {true, false}) {
    SCOPED_TRACE(notes_fail ? "the note count fails" : "the folder count fails");
    HeldSheet held;
    // These names refer to the members of held and are not copies, so held.answer_load and the
    // checks below work on the same sheet.
    auto& [provider, answered_lookups, dismissals, sheet] = held;
    sheet.load();
    held.answer_load(4, 2);
    ASSERT_TRUE(sheet.has_loaded());

    sheet.load();
    if (notes_fail) {
      provider.notes.fail(1, failure);
      // The load ends there.
      EXPECT_EQ(provider.subdirectories.calls(), 1u);
    } else {
      // The 9 notes arrive but the load fails afterwards, so the count must stay at 4: results are
      // taken over together or not at all.
      provider.notes.answer(1, notes(9));
      provider.subdirectories.fail(1, failure);
    }
    // No walk after a failed count.
    EXPECT_EQ(provider.directories.calls(), answered_lookups);
    EXPECT_TRUE(sheet.has_error());
    EXPECT_EQ(sheet.error_text(), sentence_for(failure));
    EXPECT_FALSE(sheet.error_text().contains("/home/u"));
    // What the last load that worked found stays.
    EXPECT_EQ(sheet.note_count(), 4);
    EXPECT_EQ(sheet.subdirectory_count(), 2);
    EXPECT_EQ(path_ids(sheet).size(), 3u);

    // Try Again: the message goes at once, the old counts show meanwhile.
    sheet.load();
    EXPECT_FALSE(sheet.has_error());
    EXPECT_EQ(sheet.note_count(), 4);
    EXPECT_EQ(sheet.subdirectory_count(), 2);
    EXPECT_EQ(path_ids(sheet).size(), 3u);
    held.answer_load(5, 0);
    EXPECT_FALSE(sheet.has_error());
    EXPECT_EQ(sheet.note_count(), 5);
    EXPECT_EQ(sheet.subdirectory_count(), 0);
    EXPECT_EQ(dismissals, 0);
  }
}

TEST_F(DirectoryInfoControllerTest, AFirstLoadThatFailsStillEndsTheLoading) {
  sheet.load();
  provider.notes.fail(0, {MarblewickErrorKind::notFound, "dir-3"});
  // Loaded means that a load has ended, not that it worked; has_error tells the two apart.
  EXPECT_TRUE(sheet.has_loaded());
  EXPECT_TRUE(sheet.has_error());
  EXPECT_EQ(sheet.note_count(), 0);
  EXPECT_TRUE(sheet.path_entries().isEmpty());
}

TEST_F(DirectoryInfoControllerTest, EveryShowingLoadsAgain) {
  sheet.load();
  answer_load(1, 0);
  ASSERT_TRUE(sheet.has_loaded());
  sheet.load();
  EXPECT_EQ(provider.notes.calls(), 2u);
  answer_load(2, 0);
  EXPECT_EQ(sheet.note_count(), 2);
}

TEST_F(DirectoryInfoControllerTest, AParentThatCannotBeFoundOnlyShortensThePath) {
  sheet.load();
  provider.notes.answer(0, notes(1));
  provider.subdirectories.answer(0, folders(0));
  // A failed parent lookup ends the walk without becoming the sheet's error. The counts still
  // show, and the path holds just the folder itself.
  provider.directories.fail(0, {MarblewickErrorKind::database, "locked"});
  EXPECT_TRUE(sheet.has_loaded());
  EXPECT_FALSE(sheet.has_error());
  EXPECT_EQ(path_ids(sheet), std::vector<std::string>{"dir-3"});
  EXPECT_EQ(sheet.note_count(), 1);
}

TEST_F(DirectoryInfoControllerTest, ShowsTheFoldersOwnFields) {
  EXPECT_EQ(sheet.name(), "Drafts");
  EXPECT_EQ(sheet.directory_id(), "dir-3");
  // 15:20 UTC is 10:20 in New York in early March, five hours behind, and 11:20 in July, four
  // hours behind. The seconds are dropped, and the character before AM is the narrow no-break
  // space U+202F, so an ordinary space would not match.
  EXPECT_EQ(sheet.created(), QString::fromUtf8("Mar 5, 2024, 10:20\u202fAM"));
  EXPECT_EQ(sheet.updated(), QString::fromUtf8("Jul 5, 2024, 11:20\u202fAM"));
  EXPECT_FALSE(sheet.is_root());
  EXPECT_TRUE(sheet.shows_parent_id());
  EXPECT_EQ(sheet.parent_id(), "dir-2");
}

// Three forms of parent id count as a root. The folder that is its own parent matters most, since
// a walk that followed it would come back to the same folder each time.
TEST(DirectoryInfoControllerRoots, ARootShowsNoParentIdAndOnlyItselfInThePath) {
  struct RootCase {
    const char* name;
    models::Directory directory;
  };
  const std::vector<RootCase> cases = {
      {"empty parent id", folder("r", "", "Notes")},
      {"its own parent", folder("r", "r", "Notes")},
      {"\"root\" parent id", folder("r", "root", "Notes")},
  };
  for (const RootCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    FakeDirectoryInfoProvider provider;
    DirectoryInfoController sheet(entry.directory, provider, {});
    EXPECT_TRUE(sheet.is_root());
    EXPECT_FALSE(sheet.shows_parent_id());
    sheet.load();
    provider.notes.answer(0, notes(0));
    // With no parent to ask for, this answer ends the load, and the path can be checked right
    // after it.
    provider.subdirectories.answer(0, folders(2));
    // A root has no parent to look up.
    EXPECT_EQ(provider.directories.calls(), 0u);
    ASSERT_EQ(sheet.path_entries().size(), 1);
    const QVariantMap only = sheet.path_entries().front().toMap();
    EXPECT_EQ(only.value("id").toString(), "r");
    EXPECT_EQ(only.value("depth").toInt(), 0);
    EXPECT_TRUE(only.value("isCurrent").toBool());
    // Done without an owner's action does nothing.
    sheet.dismiss();
  }
}

TEST_F(DirectoryInfoControllerTest, DoneRunsTheOwnersDismissal) {
  // Dismissing needs no load before it and starts none.
  sheet.dismiss();
  EXPECT_EQ(dismissals, 1);
  EXPECT_FALSE(sheet.has_loaded());
}

TEST(DirectoryInfoControllerLifetime, ASheetClosedDuringItsLoadIsLeftAlone) {
  FakeDirectoryInfoProvider provider;
  auto sheet = std::make_unique<DirectoryInfoController>(drafts, provider, std::function<void()>{});
  sheet->load();
  // The load is suspended in its first question when the sheet goes. The provider lives on, so the
  // answer below still resumes that call, and the load has to stop there without touching the
  // sheet.
  sheet.reset();
  provider.notes.answer(0, notes(1));
  // Nothing more is asked for a sheet that is gone.
  EXPECT_EQ(provider.subdirectories.calls(), 0u);
}

}  // namespace
}  // namespace mw::views::sheets
