// The note list over a provider the test answers and timers on a clock it
// moves: what it asks the provider for and when, which answer it shows,
// when its rows are rebuilt, and its blank, empty, error and list states.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/tree/rows/note_list_controller.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/tree/fake_note_list_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace {

using std::chrono::milliseconds;
using views::tree::NoteListController;
using views::tree::NoteListModel;

// Drives the note list's controller without a window or real time: its provider records each
// request and waits to be answered, and its timers move only when the test advances the clock. A
// test typically shows the list, answers the first request, then types, reloads or clicks, and
// checks the recorded calls as well as the rows, the content state and the signals. Requests are
// indexed from zero in the order made, so a newer one can be answered before an older one. The
// provider and the timers are shared between test and controller, so they have to outlive it.
models::Note list_note(const std::string& id, bool pinned = false) {
  models::Note note;
  note.id = id;
  note.name = id + ".md";
  note.is_pinned = pinned;
  return note;
}

// The select callback appends the reported note's id to selected_, so two clicks on one note leave
// two entries.
class NoteListControllerTest : public ::testing::Test {
 protected:
  NoteListControllerTest()
      : controller_(provider_, timers_, [this](const models::Note& note) { selected_.push_back(note.id); }) {}

  // Types `text` as the user would: the field's whole text after the key.
  void type(const char* text) { controller_.set_search_text(QString::fromUtf8(text)); }

  // The listed rows' ids, top to bottom.
  std::vector<std::string> row_ids() const {
    // Reads the model through its roles, as a view does, so the ids come out in the order shown
    // and not in the provider's order.
    std::vector<std::string> ids;
    const auto& model = controller_.model();
    for (int row = 0; row < model.rowCount(); ++row) {
      ids.push_back(model.data(model.index(row), NoteListModel::note_id_role).toString().toStdString());
    }
    return ids;
  }
  // The note as the map that QML reads, with keys such as name, alias and isPinned. A missing key
  // gives an invalid QVariant, which converts to false or to an empty string.
  QVariantMap row_note(int row) const {
    const auto& model = controller_.model();
    return model.data(model.index(row), NoteListModel::note_role).toMap();
  }
  bool row_selected(int row) const {
    const auto& model = controller_.model();
    return model.data(model.index(row), NoteListModel::is_selected_role).toBool();
  }
  // One entry for each request in the order made, with nullopt for a request for recent notes. A
  // single comparison thus checks the number, the order and the kind of the requests.
  std::vector<std::optional<std::string>> queries() const {
    std::vector<std::optional<std::string>> made;
    for (const auto& call : provider_.calls) made.push_back(call.query);
    return made;
  }
  // Shown, and its recent notes answered.
  void shown_with(FakeNoteListProvider::Notes notes) {
    // The answer goes to the request that shown() has just made. A second shown() asks for
    // nothing, so this helper is for a controller that was not shown before.
    controller_.shown();
    provider_.answer_last(std::move(notes));
  }

  // Members are destroyed in reverse order of declaration. The controller stands last, so the
  // clock, timers, provider and vector it uses exist before it and are still there while it goes.
  ManualClock clock_;
  ManualViewTimers timers_{clock_};
  FakeNoteListProvider provider_;
  std::vector<std::string> selected_;
  NoteListController controller_;
};

TEST_F(NoteListControllerTest, FirstShowAsksForTheHundredRecentNotesOnly) {
  controller_.shown();
  controller_.shown();
  // A second of clock time would let any waiting search run, so the single call below also proves
  // that showing the list starts no delayed request.
  timers_.advance(milliseconds(1000));

  ASSERT_EQ(provider_.calls.size(), 1u);
  EXPECT_EQ(provider_.calls[0].limit, std::optional<std::uint32_t>(100));
  EXPECT_FALSE(provider_.calls[0].query.has_value());
}

// The text is searched exactly as typed; only the empty text means recent
// notes.
class NoteListSearchTextTest : public NoteListControllerTest, public ::testing::WithParamInterface<const char*> {};

// Call 0 is the first load, so the search is call 1. It carries no limit, while a request for
// recent notes asks for a hundred.
TEST_P(NoteListSearchTextTest, IsPassedUnchanged) {
  shown_with({});
  type(GetParam());
  timers_.advance(NoteListController::search_debounce);

  ASSERT_EQ(provider_.calls.size(), 2u);
  EXPECT_EQ(provider_.calls[1].query, std::optional<std::string>(GetParam()));
  EXPECT_FALSE(provider_.calls[1].limit.has_value());
}

// Three spaces and a tab are not empty, so they have to reach the provider as searches. Trimming
// before the test for emptiness would turn them into requests for recent notes.
INSTANTIATE_TEST_SUITE_P(Texts, NoteListSearchTextTest, ::testing::Values("   ", " plan ", "plan", "\t"));

TEST_F(NoteListControllerTest, ThreeKeystrokesWithinTheWaitGiveOneSearchForTheFullText) {
  shown_with({});
  // Each change starts the 300 ms wait again. The keys fall at 0, 100 and 200 ms, so the search is
  // due at 500 ms and the clock stands at 499 ms at the first check. A wait that was not restarted
  // would have fired at 300 ms.
  type("p");
  timers_.advance(milliseconds(100));
  type("pl");
  timers_.advance(milliseconds(100));
  type("pla");
  timers_.advance(milliseconds(299));
  EXPECT_EQ(provider_.calls.size(), 1u) << "no search before the text stayed unchanged for 300 ms";

  timers_.advance(milliseconds(1));
  EXPECT_EQ(queries(), (std::vector<std::optional<std::string>>{std::nullopt, "pla"}));
  // The wait fires once for a change; more time without typing must not repeat the search.
  timers_.advance(milliseconds(1000));
  EXPECT_EQ(provider_.calls.size(), 2u);
}

TEST_F(NoteListControllerTest, ClearingTheTextReturnsToTheRecentNotesAfterTheSameWait) {
  shown_with({});
  type("plan");
  timers_.advance(NoteListController::search_debounce);
  provider_.answer_last(FakeNoteListProvider::Notes{list_note("plan")});
  type("");
  timers_.advance(milliseconds(299));
  // Still the first load and the search for "plan": clearing the field does not skip the wait.
  EXPECT_EQ(provider_.calls.size(), 2u);
  timers_.advance(milliseconds(1));

  ASSERT_EQ(provider_.calls.size(), 3u);
  EXPECT_EQ(provider_.calls[2].limit, std::optional<std::uint32_t>(100));
}

TEST_F(NoteListControllerTest, AnOlderAnswerArrivingLastIsDropped) {
  shown_with({list_note("recent")});
  type("a");
  timers_.advance(NoteListController::search_debounce);
  type("ab");
  timers_.advance(NoteListController::search_debounce);
  // Call 0 loaded the recent notes; calls 1 and 2 are the searches for "a" and "ab". Starting the
  // second does not withdraw the first, so an outdated answer can still arrive.
  ASSERT_EQ(provider_.waiting(), 2u);

  provider_.answer(2, FakeNoteListProvider::Notes{list_note("ab")});
  // Loading ends with the answer to the newest request, although call 1 is still open. Counting
  // open requests would keep the list loading here.
  EXPECT_FALSE(controller_.is_loading());
  provider_.answer(1, FakeNoteListProvider::Notes{list_note("a"), list_note("a2")});

  EXPECT_EQ(row_ids(), std::vector<std::string>{"ab"});
  EXPECT_EQ(controller_.content().toStdString(), "list");
}

TEST_F(NoteListControllerTest, AnOlderFailureArrivingLastIsDroppedToo) {
  shown_with({list_note("recent")});
  controller_.reload();
  controller_.reload();

  provider_.answer(2, FakeNoteListProvider::Notes{list_note("fresh")});
  // The outdated answer is a failure this time. It has to be dropped before its error is taken
  // over, or the error state would replace a good list.
  provider_.answer(1, std::unexpected(models::MarblewickError{models::MarblewickErrorKind::database, "locked"}));

  EXPECT_FALSE(controller_.has_error());
  EXPECT_EQ(row_ids(), std::vector<std::string>{"fresh"});
}

TEST_F(NoteListControllerTest, PinnedNotesComeFirstInTheProvidersOrder) {
  // The provider's order is a, p1, b, p2. Pinned notes move up, but neither group is sorted again
  // inside itself.
  shown_with({list_note("a"), list_note("p1", true), list_note("b"), list_note("p2", true)});

  EXPECT_EQ(row_ids(), (std::vector<std::string>{"p1", "p2", "a", "b"}));
}

TEST_F(NoteListControllerTest, TheSameIdsWithAChangedPinOrNameAreRebuilt) {
  shown_with({list_note("a"), list_note("b")});
  auto renamed = list_note("a");
  renamed.name = "Renamed.md";
  renamed.alias = "Alias";

  controller_.reload();
  // Both answers hold the ids a and b in the same order, so a comparison by id alone would take
  // them for equal and keep the old rows. Name, alias and pin have to count as well.
  provider_.answer_last(FakeNoteListProvider::Notes{renamed, list_note("b", true)});

  EXPECT_EQ(row_ids(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(row_note(0).value(QStringLiteral("isPinned")).toBool(), true);
  EXPECT_EQ(row_note(1).value(QStringLiteral("name")).toString(), QStringLiteral("Renamed.md"));
  EXPECT_EQ(row_note(1).value(QStringLiteral("alias")).toString(), QStringLiteral("Alias"));
}

TEST_F(NoteListControllerTest, TheSameRecordsAgainKeepTheRows) {
  shown_with({list_note("a"), list_note("b", true)});
  // The spy starts after the first load, so the reset that filled the list is not counted. A reset
  // for equal records would make an attached view rebuild its rows for nothing.
  QSignalSpy resets(const_cast<NoteListModel*>(&controller_.model()), &NoteListModel::modelReset);

  controller_.reload();
  provider_.answer_last(FakeNoteListProvider::Notes{list_note("a"), list_note("b", true)});

  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(row_ids(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(NoteListControllerTest, TheEmptyStateShowsOnlyAfterALoad) {
  controller_.shown();
  EXPECT_EQ(controller_.content().toStdString(), "blank");
  EXPECT_FALSE(controller_.has_loaded());
  EXPECT_TRUE(controller_.is_loading());

  // Spied from here, the one change counted is the step from "blank" to "empty"; before an answer
  // the list must not claim that there are no notes.
  QSignalSpy content(&controller_, &NoteListController::contentChanged);
  provider_.answer_last(FakeNoteListProvider::Notes{});

  EXPECT_TRUE(controller_.has_loaded());
  EXPECT_FALSE(controller_.is_loading());
  EXPECT_EQ(controller_.content().toStdString(), "empty");
  EXPECT_EQ(content.count(), 1);
}

TEST_F(NoteListControllerTest, AFailedLoadShowsTheErrorAndARetryLoadsAgain) {
  shown_with({list_note("a")});
  // The text holds a path so that the check below can tell the friendly sentence from the raw
  // message, which must not reach the user.
  const models::MarblewickError failure{models::MarblewickErrorKind::database, "disk I/O error at /home/x/notes.db"};

  controller_.reload();
  provider_.fail_last(failure);

  EXPECT_EQ(controller_.content().toStdString(), "error");
  const auto sentence = kit::UserFriendlyError::message(failure);
  EXPECT_EQ(controller_.error().toStdString(), std::string(sentence));
  EXPECT_EQ(controller_.error().indexOf(QStringLiteral("/home/x")), -1);
  // The notes stay behind the error.
  EXPECT_EQ(row_ids(), std::vector<std::string>{"a"});

  controller_.reload();
  EXPECT_FALSE(controller_.has_error()) << "the error goes when the retry starts";
  // With the error cleared, the kept rows decide the state again, so the list is back before the
  // retry is answered.
  EXPECT_EQ(controller_.content().toStdString(), "list");
  ASSERT_EQ(provider_.calls.size(), 3u);
  EXPECT_EQ(provider_.calls[2].limit, std::optional<std::uint32_t>(100));
  provider_.answer_last(FakeNoteListProvider::Notes{list_note("a"), list_note("b")});

  EXPECT_EQ(controller_.content().toStdString(), "list");
  EXPECT_EQ(row_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(NoteListControllerTest, AFailedFirstLoadShowsTheErrorNotTheEmptyState) {
  controller_.shown();
  provider_.fail_last({models::MarblewickErrorKind::database, "locked"});

  // A failure counts as a finished load, so the list leaves "blank". There are no rows either, and
  // the error has to win over the empty state.
  EXPECT_TRUE(controller_.has_loaded());
  EXPECT_EQ(controller_.content().toStdString(), "error");

  controller_.reload();
  provider_.answer_last(FakeNoteListProvider::Notes{});
  EXPECT_EQ(controller_.content().toStdString(), "empty");
}

TEST_F(NoteListControllerTest, AClickSelectsTheNoteAndReportsItEachTime) {
  shown_with({list_note("a"), list_note("b")});

  controller_.select(QStringLiteral("b"));
  // The second click changes no selection, yet the callback has to run again.
  controller_.select(QStringLiteral("b"));

  EXPECT_EQ(selected_, (std::vector<std::string>{"b", "b"}));
  EXPECT_EQ(controller_.selected_note_id(), QStringLiteral("b"));
  EXPECT_FALSE(row_selected(0));
  EXPECT_TRUE(row_selected(1));

  // Kept over a reload that no longer lists it; no row is highlighted.
  controller_.reload();
  provider_.answer_last(FakeNoteListProvider::Notes{list_note("a")});
  // The selection is held as an id and not as a row number, so it survives a reload in which b is
  // gone and row 0 is another note.
  EXPECT_EQ(controller_.selected_note_id(), QStringLiteral("b"));
  EXPECT_FALSE(row_selected(0));
}

TEST_F(NoteListControllerTest, AnAnswerAfterTheListIsGoneIsIgnored) {
  // Held by a pointer so that it can be destroyed in the middle of the test while the fixture's
  // provider and timers live on. The select action is empty, as nothing is clicked here.
  auto list = std::make_unique<NoteListController>(provider_, timers_, NoteListController::SelectAction{});
  list->shown();
  list->set_search_text(QStringLiteral("x"));
  // Two things are still open now: the unanswered first load and the wait for the search "x".
  list.reset();

  timers_.advance(milliseconds(1000));
  EXPECT_EQ(provider_.calls.size(), 1u) << "the pending search went with the list";
  // Answers the first load after its controller is gone. No check follows; the test passes if the
  // answer touches nothing that was destroyed.
  provider_.answer_last(FakeNoteListProvider::Notes{list_note("a")});
}

}  // namespace
}  // namespace mw::test
