// The creation flows over the application state and the real core in a
// temporary home: notes under the core's free names, never written over;
// folders; the workspace and tag sheets with their trimming, refusals,
// double submission and reset.

#include "desktop/views/windows/main/creation_flows.hpp"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/sleeper.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::views::main_window {
namespace {

namespace fs = std::filesystem;
using models::MarblewickError;
using models::MarblewickErrorKind;

// The fixture runs the flows against a started state with an open notebook, so their results can
// be read from three sides: the state's selection and error message, the core's own lists, and the
// files on disk. The helpers report a failing core call as a test failure and return something
// empty, so a test goes on without reading a missing value.
class CreationFlowsTest : public test::StartedStateHome {
 protected:
  // Ends the flows while the state and the core they refer to, which belong to the base class, are
  // still there.
  ~CreationFlowsTest() override { flows_.reset(); }

  [[nodiscard]] fs::path notes_folder() const { return config_dir() / "notes"; }

  // The file the core maps the note to, as this device sees it.
  [[nodiscard]] fs::path file_of(const std::string& note_id) {
    // The answer has two layers: the call may fail, and a call that succeeds may still find no
    // path. Both are checked before the double dereference below.
    auto path = test::wait(state_->core().get_note_path(state_->settings_cache().device_id().value_or(""), note_id));
    EXPECT_TRUE(path && *path) << (path ? "no path" : path.error().description());
    return path && *path ? fs::path(**path) : fs::path();
  }

  // The notes the core lists in the root folder.
  [[nodiscard]] std::vector<ffi::FfiNote> root_notes() {
    auto listed = test::wait(state_->core().list_notes(root_id()));
    // The text after the check is evaluated only when the check fails, so the error is never asked
    // of a result that holds a value.
    EXPECT_TRUE(listed) << listed.error().description();
    return listed ? *listed : std::vector<ffi::FfiNote>{};
  }

  // Names come in the order the core lists them. The tests compare lists of at most one name, so
  // they do not depend on that order.
  [[nodiscard]] std::vector<std::string> workspace_names() {
    auto listed = test::wait(state_->core().list_workspaces());
    EXPECT_TRUE(listed) << listed.error().description();
    std::vector<std::string> names;
    if (listed) {
      for (const auto& workspace : *listed) names.push_back(workspace.name);
    }
    return names;
  }

  [[nodiscard]] std::vector<std::string> tag_names() {
    auto listed = test::wait(state_->core().list_tags());
    EXPECT_TRUE(listed) << listed.error().description();
    std::vector<std::string> names;
    if (listed) {
      for (const auto& tag : *listed) names.push_back(tag.name);
    }
    return names;
  }

  // The note created and opened, read back through the core.
  std::string create_and_check_note() {
    // Waits for the whole flow, so the selection read next is the new note's. Reading the content
    // through the core then proves that the note can be opened, not just that it has an id.
    test::wait(flows_->create_note());
    EXPECT_FALSE(state_->error_message()) << *state_->error_message();
    EXPECT_TRUE(state_->selected_note_id());
    const std::string id = state_->selected_note_id().value_or("");
    auto content = test::wait(state_->core().get_note_content(id));
    EXPECT_TRUE(content) << content.error().description();
    return id;
  }

  // Built with the fixture from the state in the base class, which already exists at this point.
  std::unique_ptr<CreationFlows> flows_ = std::make_unique<CreationFlows>(*state_, state_->core());
};

// The first note takes "Untitled.md"; the second finds that name in use and becomes "Untitled
// 2.md", so the count starts at 2.
TEST_F(CreationFlowsTest, NewNotesAreUntitledThenUntitled2InTheRootAndOpen) {
  const std::string first = create_and_check_note();
  const std::string second = create_and_check_note();
  EXPECT_EQ(file_of(first), notes_folder() / "Untitled.md");
  EXPECT_EQ(file_of(second), notes_folder() / "Untitled 2.md");
  EXPECT_EQ(state_->selected_note_id(), second) << "the new note is the one shown";

  std::vector<std::string> listed;
  for (const auto& note : root_notes()) listed.push_back(note.id);
  // Both lists are sorted by id, since the order in which the core lists the notes is not what is
  // tested.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected{first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  // Each file is the core's own, with its note's id in it.
  EXPECT_NE(test::read_file(notes_folder() / "Untitled.md").find(first), std::string::npos);
  EXPECT_NE(test::read_file(notes_folder() / "Untitled 2.md").find(second), std::string::npos);
}

// Both flows are begun before either is waited for, so they may look for a free name at the same
// time. Two notes must come out, each file holding its own note's id, which rules out one having
// replaced the other.
TEST_F(CreationFlowsTest, TwoQuickClicksMakeTwoNotesAndEmptyNeither) {
  auto one = flows_->create_note();
  auto two = flows_->create_note();
  test::wait(std::move(one));
  test::wait(std::move(two));
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  const auto notes = root_notes();
  ASSERT_EQ(notes.size(), 2U);
  std::vector<fs::path> files;
  for (const auto& note : notes) {
    const fs::path file = file_of(note.id);
    files.push_back(file.filename());
    EXPECT_NE(test::read_file(file).find(note.id), std::string::npos) << file;
    auto content = test::wait(state_->core().get_note_content(note.id));
    EXPECT_TRUE(content) << content.error().description();
  }
  std::sort(files.begin(), files.end());
  // "Untitled 2.md" sorts first because a space comes before a full stop.
  EXPECT_EQ(files, (std::vector<fs::path>{"Untitled 2.md", "Untitled.md"}));
}

// With one thread in the work pool and in Qt's, waits on the machine's time
// as long as the health loop's, a retry's and the mirror loop's hold
// neither: a new note is made while they wait.
TEST_F(CreationFlowsTest, ANewNoteIsMadeWhileLongWaitsRunOnOneThreadPools) {
  QThreadPool& pool = work::work_pool();
  QThreadPool& qt_pool = *QThreadPool::globalInstance();
  // Both pools are shared by the whole process, so their sizes are kept and put back at the end;
  // later tests would otherwise run on a single thread.
  const int threads = pool.maxThreadCount();
  const int qt_threads = qt_pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  qt_pool.setMaxThreadCount(1);
  std::stop_source stop;
  auto ended = std::make_shared<int>(0);
  // If a wait occupied a pool thread, the first of these would block the only one for up to 300
  // seconds and the note could not be made.
  for (const auto delay : {std::chrono::seconds(300), std::chrono::seconds(30), std::chrono::seconds(5)}) {
    // The coroutine takes all it needs as parameters, which are copied into its frame. The lambda
    // itself is gone at the end of the statement, so captures would be left dangling once the wait
    // resumes.
    [](std::chrono::seconds wait, std::stop_token token, std::shared_ptr<int> count) -> QCoro::Task<void> {
      (void)co_await services::wait_for(platform::machine_sleeper(), wait, std::move(token));
      ++*count;
    }(delay, stop.get_token(), ended);
  }

  test::wait(flows_->create_note());
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  ASSERT_TRUE(state_->selected_note_id());
  EXPECT_EQ(file_of(*state_->selected_note_id()), notes_folder() / "Untitled.md");
  // The shortest wait is 5 seconds, so a count of zero shows that the note was finished while all
  // three were still waiting.
  EXPECT_EQ(*ended, 0);

  stop.request_stop();
  // The waits end early on the stop request. The event loop has to run for them to resume, and all
  // three are over before the pools get their old sizes back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return *ended == 3; }, 30000));
  pool.setMaxThreadCount(threads);
  qt_pool.setMaxThreadCount(qt_threads);
}

// The steps must keep this order: block the pool, queue the proposal, let it be computed, put the
// user's file in place, and only then run the event loop so that the flow goes on with a name that
// is no longer free.
TEST_F(CreationFlowsTest, AFileMadeBetweenTheProposalAndTheWriteIsNeverWrittenOver) {
  // The pool runs one job at a time and holds it, so the proposal is made
  // only when released, and the flow waits for it on this thread's event
  // loop, which the test does not run until the file is in place.
  QThreadPool& pool = mw::work::work_pool();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  // Starts with nothing to acquire, so the job below stops in the pool's only thread until the
  // release.
  QSemaphore gate;
  auto held = mw::work::run_blocking([&gate] { gate.acquire(); });

  auto creating = flows_->create_note();
  gate.release();
  // Blocks this thread without running its event loop. The proposal is ready when it returns, but
  // the flow cannot have resumed yet.
  pool.waitForDone();
  pool.setMaxThreadCount(threads);
  const fs::path taken = notes_folder() / "Untitled.md";
  // Shows that proposing a name creates no file; the one written next is therefore the first under
  // that name.
  ASSERT_FALSE(fs::exists(taken));
  test::write_file(taken, "the user's own\n");

  // The flow resumes here with "Untitled.md" in hand, finds it taken when writing, and ends with
  // "Untitled 2.md".
  test::wait(std::move(creating));
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_EQ(test::read_file(taken), "the user's own\n");
  ASSERT_TRUE(state_->selected_note_id());
  EXPECT_EQ(file_of(*state_->selected_note_id()), notes_folder() / "Untitled 2.md");
  // The user's file is not counted among the notes, and the attempt under the taken name left no
  // second note behind.
  EXPECT_EQ(root_notes().size(), 1U);
}

// The message has to begin with the fixed words and then go on with a reason.
TEST_F(CreationFlowsTest, AFailedNoteCreationSaysSoInTheUsersWords) {
  // A file where the notes folder should be: no folder can be made there.
  test::write_file(notes_folder(), "not a folder\n");
  test::wait(flows_->create_note());
  ASSERT_TRUE(state_->error_message());
  const std::string& said = *state_->error_message();
  EXPECT_TRUE(said.starts_with("Failed to create note: ")) << said;
  EXPECT_GT(said.size(), std::string("Failed to create note: ").size()) << said;
  // None of these may appear in what the user reads: names of error types, system error texts,
  // brackets around codes, or the slash of a path.
  for (const char* internal : {"FfiError", "os error", "Error:", "(", "/"}) {
    EXPECT_EQ(said.find(internal), std::string::npos) << internal << " in: " << said;
  }
  EXPECT_FALSE(state_->selected_note_id());
  // The file in the way is left as it was; the flow does not remove it to make room.
  EXPECT_EQ(test::read_file(notes_folder()), "not a folder\n");
}

// Checked twice: the core lists the folder under the root, and the state knows its id, so the tree
// can show it without a further reload.
TEST_F(CreationFlowsTest, NewFolderIsMadeInTheRoot) {
  test::wait(flows_->create_folder());
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  auto listed = test::wait(state_->core().list_directories(root_id()));
  ASSERT_TRUE(listed) << listed.error().description();
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ(listed->front().name, "New Folder");
  EXPECT_TRUE(state_->directory_exists(listed->front().id));
}

TEST_F(CreationFlowsTest, ASavedWorkspaceIsStoredTrimmedWithItsColourAndTheSheetStartsAfresh) {
  flows_->open_workspace_sheet();
  // The name is wrapped in a space, a tab, a no-break space and an em space, so trimming has to
  // know more than the ASCII blanks; "Work" is what remains.
  flows_->set_new_workspace_name(QStringLiteral(" \t\u00A0Work\u2003 "));
  flows_->set_new_workspace_color(QStringLiteral("#C4B5FD"));
  test::wait(flows_->save_workspace());
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  auto listed = test::wait(state_->core().list_workspaces());
  ASSERT_TRUE(listed && listed->size() == 1U);
  EXPECT_EQ(listed->front().name, "Work");
  EXPECT_EQ(listed->front().color, "#C4B5FD");
  // The state's lists were reloaded before the sheet closed.
  EXPECT_NE(state_->all_workspaces_for_display()->find(listed->front().id), nullptr);
  EXPECT_FALSE(flows_->show_create_workspace_sheet());
  EXPECT_EQ(flows_->new_workspace_name(), QString());
  // The colour goes back to the default, the fifth swatch of the palette, and not to the one just
  // used.
  EXPECT_EQ(flows_->new_workspace_color(), QStringLiteral("#6EE7B7"));
  EXPECT_FALSE(flows_->saving_workspace());
}

// The first save sets its flag before it waits for anything, so the second finds it set and ends
// without a request. A second request would have been refused for the duplicate name and left an
// error message.
TEST_F(CreationFlowsTest, TwoQuickSavesMakeOneWorkspace) {
  flows_->open_workspace_sheet();
  flows_->set_new_workspace_name(QStringLiteral("Projects"));
  QSignalSpy saving(flows_.get(), &CreationFlows::savingWorkspaceChanged);
  auto first = flows_->save_workspace();
  EXPECT_TRUE(flows_->saving_workspace()) << "Save is off while the save runs";
  auto second = flows_->save_workspace();
  test::wait(std::move(first));
  test::wait(std::move(second));
  EXPECT_EQ(workspace_names(), std::vector<std::string>{"Projects"});
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_FALSE(flows_->saving_workspace());
  // Two changes, on and off again; a second save that had really run would have added to them.
  EXPECT_EQ(saving.count(), 2);
}

// The tag sheet has a saving flag of its own, so the guard is tested apart from the workspace's.
TEST_F(CreationFlowsTest, TwoQuickSavesMakeOneTag) {
  flows_->open_tag_sheet();
  flows_->set_new_tag_name(QStringLiteral("urgent"));
  auto first = flows_->save_tag();
  EXPECT_TRUE(flows_->saving_tag());
  auto second = flows_->save_tag();
  test::wait(std::move(first));
  test::wait(std::move(second));
  EXPECT_EQ(tag_names(), std::vector<std::string>{"urgent"});
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_FALSE(flows_->show_create_tag_sheet());
}

TEST_F(CreationFlowsTest, ASavedTagIsStoredTrimmedWithItsColourAndListed) {
  flows_->open_tag_sheet();
  // An ideographic space in front and a tab behind, both of which have to go.
  flows_->set_new_tag_name(QStringLiteral("\u3000errands\t"));
  flows_->set_new_tag_color(QStringLiteral("#FDA4AF"));
  test::wait(flows_->save_tag());
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  auto listed = test::wait(state_->core().list_tags());
  ASSERT_TRUE(listed && listed->size() == 1U);
  EXPECT_EQ(listed->front().name, "errands");
  EXPECT_EQ(listed->front().color, "#FDA4AF");
  EXPECT_NE(state_->tags()->find(listed->front().id), nullptr);
  EXPECT_FALSE(flows_->show_create_tag_sheet());
  EXPECT_EQ(flows_->new_tag_name(), QString());
  EXPECT_EQ(flows_->new_tag_color(), QStringLiteral("#6EE7B7"));
}

// A blank name ends the save quietly: nothing is stored and no error is shown. The sheet stays as
// typed, with the blanks and the chosen colour, since a reset belongs to a save that succeeded or
// to a cancel.
TEST_F(CreationFlowsTest, ANameOfSpacesOnlyCreatesNothingAndKeepsTheSheet) {
  const QString blank = QStringLiteral(" \t\u00A0\u2003\u3000 ");
  flows_->open_workspace_sheet();
  flows_->set_new_workspace_name(blank);
  flows_->set_new_workspace_color(QStringLiteral("#BEF264"));
  QSignalSpy workspace_saving(flows_.get(), &CreationFlows::savingWorkspaceChanged);
  test::wait(flows_->save_workspace());
  flows_->open_tag_sheet();
  flows_->set_new_tag_name(blank);
  test::wait(flows_->save_tag());

  EXPECT_TRUE(workspace_names().empty());
  EXPECT_TRUE(tag_names().empty());
  EXPECT_FALSE(state_->error_message());
  EXPECT_TRUE(flows_->show_create_workspace_sheet());
  EXPECT_EQ(flows_->new_workspace_name(), blank);
  EXPECT_EQ(flows_->new_workspace_color(), QStringLiteral("#BEF264"));
  EXPECT_TRUE(flows_->show_create_tag_sheet());
  EXPECT_EQ(flows_->new_tag_name(), blank);
}

// Trimming takes spaces and tabs, including the Unicode spaces, from both ends but stops at a line
// break. In "\nIdeas\t" the tab goes and the leading break stays; in " Ideas\n" it is the other
// way round.
TEST_F(CreationFlowsTest, ATrailingLineBreakIsNotTrimmed) {
  EXPECT_EQ(trimmed_label_name(" Ideas\n"), "Ideas\n");
  EXPECT_EQ(trimmed_label_name("\nIdeas\t"), "\nIdeas");
  EXPECT_EQ(trimmed_label_name("\r\n"), "\r\n");
  EXPECT_EQ(trimmed_label_name("\u2028"), "\u2028");
  // A name made of such spaces alone becomes empty, which is the case the flows treat as blank.
  EXPECT_EQ(trimmed_label_name(" \t\u00A0\u1680\u2000\u200A\u202F\u205F\u3000"), "");

  // A line break alone is no blank name: the flow hands it to the store,
  // whose own rules refuse it, and the refusal is shown.
  flows_->open_tag_sheet();
  flows_->set_new_tag_name(QStringLiteral("\n"));
  test::wait(flows_->save_tag());
  ASSERT_TRUE(state_->error_message()) << "a line break is not trimmed away as blank";
  EXPECT_TRUE(state_->error_message()->starts_with("Failed to create tag: ")) << *state_->error_message();
  // As with any refusal by the store, the sheet and the typed name are kept, so the user can
  // correct it.
  EXPECT_TRUE(flows_->show_create_tag_sheet());
  EXPECT_EQ(flows_->new_tag_name(), QStringLiteral("\n"));
  EXPECT_TRUE(tag_names().empty());
}

// Cancel resets the colour as well as the name, unlike opening a sheet, and nothing reaches the
// store.
TEST_F(CreationFlowsTest, CancelClosesTheSheetAndResetsNameAndColour) {
  flows_->open_workspace_sheet();
  flows_->set_new_workspace_name(QStringLiteral("Half typed"));
  flows_->set_new_workspace_color(QStringLiteral("#F0ABFC"));
  flows_->cancelWorkspace();
  EXPECT_FALSE(flows_->show_create_workspace_sheet());
  EXPECT_EQ(flows_->new_workspace_name(), QString());
  EXPECT_EQ(flows_->new_workspace_color(), QStringLiteral("#6EE7B7"));

  flows_->open_tag_sheet();
  flows_->set_new_tag_name(QStringLiteral("Half typed"));
  flows_->set_new_tag_color(QStringLiteral("#67E8F9"));
  flows_->cancelTag();
  EXPECT_FALSE(flows_->show_create_tag_sheet());
  EXPECT_EQ(flows_->new_tag_name(), QString());
  EXPECT_EQ(flows_->new_tag_color(), QStringLiteral("#6EE7B7"));
  EXPECT_TRUE(workspace_names().empty());
  EXPECT_TRUE(tag_names().empty());
}

// Opening clears the name alone, so a colour set earlier is still there. The return to the default
// colour happens when a sheet is saved or cancelled.
TEST_F(CreationFlowsTest, OpeningASheetEmptiesTheNameAndKeepsTheColour) {
  flows_->set_new_workspace_name(QStringLiteral("left over"));
  flows_->set_new_workspace_color(QStringLiteral("#FCD34D"));
  flows_->open_workspace_sheet();
  EXPECT_TRUE(flows_->show_create_workspace_sheet());
  EXPECT_EQ(flows_->new_workspace_name(), QString());
  EXPECT_EQ(flows_->new_workspace_color(), QStringLiteral("#FCD34D"));

  flows_->set_new_tag_name(QStringLiteral("left over"));
  flows_->set_new_tag_color(QStringLiteral("#7DD3FC"));
  flows_->open_tag_sheet();
  EXPECT_TRUE(flows_->show_create_tag_sheet());
  EXPECT_EQ(flows_->new_tag_name(), QString());
  EXPECT_EQ(flows_->new_tag_color(), QStringLiteral("#7DD3FC"));
}

// The first two saves put one workspace and one tag in the store; the same names are then tried
// again, so the refusal comes from the store itself and is turned into a sentence naming the
// label.
TEST_F(CreationFlowsTest, ARefusedSaveLeavesTheSheetOpenAsTypedAndSaysWhy) {
  flows_->open_workspace_sheet();
  flows_->set_new_workspace_name(QStringLiteral("Work"));
  test::wait(flows_->save_workspace());
  flows_->open_tag_sheet();
  flows_->set_new_tag_name(QStringLiteral("urgent"));
  test::wait(flows_->save_tag());
  ASSERT_FALSE(state_->error_message()) << *state_->error_message();

  // The store refuses a name it has.
  flows_->open_workspace_sheet();
  flows_->set_new_workspace_name(QStringLiteral("Work"));
  flows_->set_new_workspace_color(QStringLiteral("#D1D5DB"));
  test::wait(flows_->save_workspace());
  ASSERT_TRUE(state_->error_message());
  const std::string workspace_refusal = *state_->error_message();
  EXPECT_EQ(workspace_refusal, "A workspace named 'Work' already exists");
  EXPECT_TRUE(flows_->show_create_workspace_sheet());
  EXPECT_EQ(flows_->new_workspace_name(), QStringLiteral("Work"));
  EXPECT_EQ(flows_->new_workspace_color(), QStringLiteral("#D1D5DB"));
  // The flag has to drop after a refusal too, or Save would stay off on a sheet that is still
  // open.
  EXPECT_FALSE(flows_->saving_workspace());
  EXPECT_EQ(workspace_names(), std::vector<std::string>{"Work"});

  // Clears the workspace's refusal, so that the message checked next can only be the tag's.
  state_->set_error_message(std::nullopt);
  flows_->open_tag_sheet();
  flows_->set_new_tag_name(QStringLiteral("urgent"));
  test::wait(flows_->save_tag());
  ASSERT_TRUE(state_->error_message());
  const std::string tag_refusal = *state_->error_message();
  EXPECT_EQ(tag_refusal, "A tag named 'urgent' already exists");
  EXPECT_TRUE(flows_->show_create_tag_sheet());
  EXPECT_EQ(flows_->new_tag_name(), QStringLiteral("urgent"));
  EXPECT_EQ(tag_names(), std::vector<std::string>{"urgent"});
}

// The flows are destroyed while a save is under way. The task is held by the test and can still be
// waited for, but when it resumes it must not use the object that is gone.
TEST_F(CreationFlowsTest, FlowsClosedDuringASaveTouchNothingAfterwards) {
  flows_->open_workspace_sheet();
  flows_->set_new_workspace_name(QStringLiteral("Late"));
  auto saving = flows_->save_workspace();
  flows_.reset();
  test::wait(std::move(saving));
  EXPECT_EQ(workspace_names(), std::vector<std::string>{"Late"}) << "the store's work ends as begun";
  EXPECT_FALSE(state_->error_message());
}

// The text decides, not the kind: database and validation errors both count. "duplicate entry" is
// a match only together with "name", in lower case, so "Duplicate entry for name" is not one. The
// store's "already exists" needs "name" as well, which leaves out the refusal for "Untitled.md".
TEST(CreationFlowsDuplicateNameTest, ARefusalOfANameTakenIsToldApartFromOtherFailures) {
  struct Case {
    MarblewickError error;
    bool duplicate;
  };
  const std::vector<Case> cases = {
      {{MarblewickErrorKind::database, "duplicate entry for key 'name'"}, true},
      {{MarblewickErrorKind::validation, "name: duplicate entry"}, true},
      {{MarblewickErrorKind::database, "Cannot create tag: duplicate entry"}, false},
      {{MarblewickErrorKind::database, "Duplicate entry for name"}, false},
      {{MarblewickErrorKind::database, "DUPLICATE ENTRY NAME"}, false},
      {{MarblewickErrorKind::database, "the name is taken"}, false},
      // The notebook's store, for a workspace and for a tag.
      {{MarblewickErrorKind::database, "workspace name already exists: Work"}, true},
      {{MarblewickErrorKind::database, "file already exists: A tag with name 'urgent' already exists"}, true},
      {{MarblewickErrorKind::database, "file already exists: Untitled.md"}, false},
      {{MarblewickErrorKind::network, "connection lost"}, false},
  };
  for (const auto& [error, duplicate] : cases) {
    EXPECT_EQ(is_duplicate_name_error(error), duplicate) << error.description();
  }
}

// The state here has not been started, so no notebook is open and there is no root folder to
// create anything in.
class CreationFlowsNoNotebookTest : public test::StateHome {
 protected:
  ~CreationFlowsNoNotebookTest() override { flows_.reset(); }
  std::unique_ptr<CreationFlows> flows_ = std::make_unique<CreationFlows>(*state_, state_->core());
};

// Both flows end without an error message and without making the notes folder: a missing root is
// treated as nothing to do, not as a failure.
TEST_F(CreationFlowsNoNotebookTest, WithoutARootFolderNothingIsMadeOrShown) {
  test::wait(flows_->create_note());
  test::wait(flows_->create_folder());
  EXPECT_FALSE(state_->error_message());
  EXPECT_FALSE(fs::exists(config_dir() / "notes"));
  EXPECT_FALSE(state_->selected_note_id());
}

// The order of the swatches matters as well as their number: the fifth, at index 4, is the colour
// that both sheets return to after a save or a cancel.
TEST(CreationFlowsPaletteTest, ThePaletteListsTheTenSwatchesAsNameAndHex) {
  const QVariantList swatches = CreationFlows::palette();
  ASSERT_EQ(swatches.size(), 10);
  EXPECT_EQ(swatches.front().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Rose"));
  EXPECT_EQ(swatches.front().toMap().value(QStringLiteral("hex")).toString(), QStringLiteral("#FDA4AF"));
  EXPECT_EQ(swatches[4].toMap().value(QStringLiteral("hex")).toString(), QStringLiteral("#6EE7B7"));
  EXPECT_EQ(swatches.back().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Gray"));
}

}  // namespace
}  // namespace mw::views::main_window
