/*
 * Drives the note info controller against a fake provider that holds every request until the test
 * answers it, picked by kind and by load number. A call of load_extras() asks for tags,
 * workspaces, folder and path, and the tests answer these in orders of their choosing. They check
 * that a load shows all at once or not at all, that a failure leaves earlier results standing, and
 * that only the latest load counts. A load has to be started before its number can be answered:
 * the first is 0, the next 1.
 */
#include "desktop/views/sheets/notes/note_info_controller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/views/sheets/fake_note_info_provider.hpp"

namespace mw::views::sheets {
namespace {

using models::MarblewickError;
using models::MarblewickErrorKind;

// The note's id and its folder's id differ, so a request made with the wrong one of the two is
// noticed.
models::Note sample_note() {
  models::Note note;
  note.id = "note-7";
  note.directory_id = "dir-3";
  note.name = "Plans.md";
  return note;
}

models::Directory folder(std::string name) {
  models::Directory directory;
  directory.id = "dir-3";
  directory.parent_id = "root";
  directory.name = std::move(name);
  return directory;
}

// One load's four answers.
struct Extras {
  // Each default is a successful answer that found nothing. A missing folder or path is a success
  // holding an empty optional, which is not the same as a failure.
  state::ProviderResult<std::vector<models::Tag>> tags = std::vector<models::Tag>{};
  state::ProviderResult<std::vector<models::Workspace>> workspaces = std::vector<models::Workspace>{};
  state::ProviderResult<std::optional<models::Directory>> directory = std::optional<models::Directory>{};
  state::ProviderResult<std::optional<std::string>> path = std::optional<std::string>{};
};

// The first tag's name tells which load's answers are on show, as with "old" and "new". The second
// tag has no colour, for the check of what the sheet is then handed.
Extras full_extras(const std::string& tag_name) {
  return Extras{
      .tags = std::vector<models::Tag>{{.id = "t1", .name = tag_name, .color = "#6EE7B7"}, {.id = "t2", .name = "b"}},
      .workspaces = std::vector<models::Workspace>{{.id = "w1", .name = "Work"}},
      .directory = std::optional<models::Directory>(folder("Projects")),
      .path = std::optional<std::string>("/home/u/notes/Plans.md"),
  };
}

class NoteInfoControllerTest : public ::testing::Test {
 protected:
  // Answers load number `load` (0 for the first), the last-asked first, so
  // that nothing may show before the tags are in.
  void answer_load(std::size_t load, Extras extras) {
    provider.paths.answer(load, std::move(extras.path));
    provider.directories.answer(load, std::move(extras.directory));
    provider.workspaces.answer(load, std::move(extras.workspaces));
    provider.tags.answer(load, std::move(extras.tags));
  }

  // Declared before the sheet that is built over it, so that it also outlives the sheet.
  test::FakeNoteInfoProvider provider;
  NoteInfoController sheet{sample_note(), provider};
};

TEST_F(NoteInfoControllerTest, AsksForAllFourAtOnceAndTheFolderByItsOwnId) {
  // The sheet counts as loading even before it has asked, so it never starts out looking as if
  // nothing had been found.
  EXPECT_TRUE(sheet.is_loading_extras());
  sheet.load_extras();
  EXPECT_EQ(provider.tags.arguments, std::vector<std::string>{"note-7"});
  EXPECT_EQ(provider.workspaces.arguments, std::vector<std::string>{"note-7"});
  EXPECT_EQ(provider.directories.arguments, std::vector<std::string>{"dir-3"});
  EXPECT_EQ(provider.paths.arguments, std::vector<std::string>{"note-7"});
  EXPECT_TRUE(sheet.is_loading_extras());
  EXPECT_FALSE(sheet.has_error());
  // Answers the load so that none of its requests is still waiting when the test ends.
  answer_load(0, {});
}

TEST_F(NoteInfoControllerTest, TheFourAnswersShowTogether) {
  QSignalSpy extras_changed(&sheet, &NoteInfoController::extrasChanged);
  sheet.load_extras();
  auto extras = full_extras("a");
  provider.paths.answer(0, std::move(extras.path));
  provider.directories.answer(0, std::move(extras.directory));
  provider.workspaces.answer(0, std::move(extras.workspaces));
  // Three of four answers are in, and neither the signal nor the path that has already arrived may
  // show.
  EXPECT_EQ(extras_changed.count(), 0);
  EXPECT_FALSE(sheet.local_path().has_value());
  EXPECT_TRUE(sheet.is_loading_extras());

  provider.tags.answer(0, std::move(extras.tags));

  // One signal stands for all four results, not one for each.
  EXPECT_EQ(extras_changed.count(), 1);
  EXPECT_FALSE(sheet.is_loading_extras());
  EXPECT_FALSE(sheet.has_error());
  ASSERT_EQ(sheet.tags().size(), 2u);
  EXPECT_EQ(sheet.tags()[0].name, "a");
  EXPECT_EQ(sheet.workspaces().size(), 1u);
  EXPECT_EQ(sheet.directory_name(), "Projects");
  EXPECT_EQ(sheet.local_path_text(), "/home/u/notes/Plans.md");
  const QVariantList tags = sheet.tag_entries();
  ASSERT_EQ(tags.size(), 2);
  EXPECT_EQ(tags[0].toMap().value("color").toString(), "#6EE7B7");
  // No colour of its own: the sheet paints the theme's.
  EXPECT_EQ(tags[1].toMap().value("color").toString(), "");
}

// No folder and no path on this machine are answers, not failures.
TEST_F(NoteInfoControllerTest, NoFolderAndNoPathAreNoFailure) {
  sheet.load_extras();
  answer_load(0, {});
  EXPECT_FALSE(sheet.is_loading_extras());
  EXPECT_FALSE(sheet.has_error());
  EXPECT_FALSE(sheet.has_directory());
  EXPECT_FALSE(sheet.has_local_path());
}

TEST_F(NoteInfoControllerTest, OneFailureDiscardsAllFourAndShowsItsMessage) {
  const MarblewickError failure{MarblewickErrorKind::notFound, "note-7"};
  struct Case {
    const char* failing;
    Extras extras;
  };
  // In each case one answer fails and the other three are full, with a tag named "new" that would
  // give away a load taken over in part.
  std::vector<Case> cases;
  for (const char* failing : {"tags", "workspaces", "folder", "path"}) {
    Extras extras = full_extras("new");
    if (std::string(failing) == "tags") extras.tags = std::unexpected(failure);
    if (std::string(failing) == "workspaces") extras.workspaces = std::unexpected(failure);
    if (std::string(failing) == "folder") extras.directory = std::unexpected(failure);
    if (std::string(failing) == "path") extras.path = std::unexpected(failure);
    cases.push_back({failing, std::move(extras)});
  }
  // Bound by non-const reference because the answers are moved out of the case.
  for (auto& [failing, extras] : cases) {
    SCOPED_TRACE(failing);
    test::FakeNoteInfoProvider fresh;
    NoteInfoController shown{sample_note(), fresh};
    // What an earlier load showed stays.
    shown.load_extras();
    Extras first = full_extras("old");
    // The first load finds no folder, while the second brings one in every case but "folder".
    // has_directory() staying false thus shows that the second load's folder was dropped.
    first.directory = std::optional<models::Directory>();
    fresh.paths.answer(0, std::move(first.path));
    fresh.directories.answer(0, std::move(first.directory));
    fresh.workspaces.answer(0, std::move(first.workspaces));
    fresh.tags.answer(0, std::move(first.tags));

    // Starts the second load, whose requests are number 1 in each of the fake's queues.
    shown.load_extras();
    fresh.paths.answer(1, std::move(extras.path));
    fresh.directories.answer(1, std::move(extras.directory));
    fresh.workspaces.answer(1, std::move(extras.workspaces));
    fresh.tags.answer(1, std::move(extras.tags));

    EXPECT_FALSE(shown.is_loading_extras());
    // The message a person reads, not the error's case.
    EXPECT_EQ(shown.error_text(), "Not found: note-7");
    ASSERT_EQ(shown.tags().size(), 2u);
    EXPECT_EQ(shown.tags()[0].name, "old");
    EXPECT_FALSE(shown.has_directory());
    EXPECT_EQ(shown.local_path_text(), "/home/u/notes/Plans.md");
  }
}

// The failure shown is the first in the order asked, not the first in time.
TEST_F(NoteInfoControllerTest, TheTagsFailureWinsOverAnEarlierPathFailure) {
  sheet.load_extras();
  provider.paths.fail(0, {MarblewickErrorKind::database, "path lookup"});
  provider.directories.answer(0, std::optional<models::Directory>());
  provider.workspaces.answer(0, std::vector<models::Workspace>{});
  // The path has already failed, but an error too waits for the last answer.
  EXPECT_FALSE(sheet.has_error());
  provider.tags.fail(0, {MarblewickErrorKind::network, "offline"});
  EXPECT_EQ(sheet.error_text(), "Network error: offline");
}

TEST_F(NoteInfoControllerTest, RetryClearsTheErrorShowsLoadingAndThenTheResults) {
  sheet.load_extras();
  Extras failed;
  failed.workspaces = std::unexpected(MarblewickError{MarblewickErrorKind::database, "locked"});
  answer_load(0, std::move(failed));
  ASSERT_EQ(sheet.error_text(), "Database error: locked");

  QSignalSpy error_changed(&sheet, &NoteInfoController::errorChanged);
  // A retry is the same call again. The old message goes at once, before any of the new answers is
  // in.
  sheet.load_extras();
  EXPECT_FALSE(sheet.has_error());
  EXPECT_TRUE(sheet.is_loading_extras());
  EXPECT_EQ(error_changed.count(), 1);

  answer_load(1, full_extras("a"));
  EXPECT_FALSE(sheet.has_error());
  EXPECT_FALSE(sheet.is_loading_extras());
  EXPECT_EQ(sheet.tags().size(), 2u);
  EXPECT_EQ(sheet.directory_name(), "Projects");
}

TEST_F(NoteInfoControllerTest, ALaterRetryOvertakesAnEarlierOne) {
  sheet.load_extras();
  // Only the tags fail here; the three fields left out keep their empty successes.
  answer_load(0, Extras{.tags = std::unexpected(MarblewickError{MarblewickErrorKind::network, "offline"})});
  sheet.load_extras();
  // Loads 1 and 2 are now both waiting, and only load 2 may decide what shows.
  sheet.load_extras();

  // The latest answers first; the earlier retry's late failure is dropped.
  answer_load(2, full_extras("latest"));
  EXPECT_FALSE(sheet.is_loading_extras());
  answer_load(1, Extras{.tags = std::unexpected(MarblewickError{MarblewickErrorKind::network, "offline"})});
  EXPECT_FALSE(sheet.has_error());
  EXPECT_FALSE(sheet.is_loading_extras());
  ASSERT_EQ(sheet.tags().size(), 2u);
  EXPECT_EQ(sheet.tags()[0].name, "latest");
}

TEST_F(NoteInfoControllerTest, AnEarlierRetryAnsweringFirstShowsNothing) {
  sheet.load_extras();
  sheet.load_extras();
  answer_load(0, full_extras("stale"));
  // Load 0 is complete, but load 1 was started after it, so the sheet goes on loading and shows no
  // "stale" tag.
  EXPECT_TRUE(sheet.is_loading_extras());
  EXPECT_TRUE(sheet.tags().empty());
  answer_load(1, full_extras("latest"));
  EXPECT_FALSE(sheet.is_loading_extras());
  EXPECT_EQ(sheet.tags()[0].name, "latest");
}

TEST_F(NoteInfoControllerTest, AnswersAfterTheSheetIsGoneChangeNothing) {
  test::FakeNoteInfoProvider held;
  auto gone = std::make_unique<NoteInfoController>(sample_note(), held);
  gone->load_extras();
  // The controller goes while its four requests are waiting; the provider, declared before it,
  // stays to deliver the answers.
  gone.reset();
  // No expectation follows, for there is no sheet left to ask: the late answers only have to run
  // through without touching the destroyed controller.
  held.paths.answer(0, std::optional<std::string>());
  held.directories.answer(0, std::optional<models::Directory>());
  held.workspaces.answer(0, std::vector<models::Workspace>{});
  held.tags.answer(0, std::vector<models::Tag>{});
}

}  // namespace
}  // namespace mw::views::sheets
