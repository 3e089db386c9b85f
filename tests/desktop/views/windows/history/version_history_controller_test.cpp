// The Version History window over a provider that answers when the test
// says: what it lists and how, which changes it asks for and which answers
// it keeps, and what a restore sends, hands on and leaves behind.

#include "desktop/views/windows/history/version_history_controller.hpp"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "tests/desktop/views/windows/history/fake_version_provider.hpp"

namespace mw::test::version_history_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::NoteVersionInfo;
using models::VersionDiff;
using views::history::VersionHistoryController;
using views::sheets::NoteInfoDates;

// The kind decides what follows a failed restore: after conflictDetected, dismissing the failure
// loads the list again; after vaultLocked it does not.
const MarblewickError offline{MarblewickErrorKind::network, "offline"};
const MarblewickError moved_on{MarblewickErrorKind::conflictDetected, "conflict-9"};
const MarblewickError locked{MarblewickErrorKind::vaultLocked, ""};

// Expected error texts come from the kit's own mapping, so these tests hold the window to showing
// that sentence without fixing its wording.
QString sentence(const MarblewickError& error) { return kit::qt_text(kit::UserFriendlyError::message(error)); }

// The result is dereferenced unchecked, so `text` must be a date that read_date can parse.
models::Date at(const char* text) { return *models::read_date(text); }

// Each version belongs to "note-7", the note the fixture opens. The default moment, 15:20:30 UTC
// on March 5, is 10:20 AM in New York, the zone make_history gives the window.
NoteVersionInfo version(std::string id, std::int64_t number, std::uint64_t size = 120,
                        const char* created = "2024-03-05T15:20:30Z") {
  return NoteVersionInfo{.id = std::move(id),
                         .note_id = "note-7",
                         .version_number = number,
                         .created_at = at(created),
                         .content_size = size};
}

// Newest first, as the notebook lists them.
std::vector<NoteVersionInfo> sample_versions() {
  // The values matter to the tests: v2 has size 0, and v1 is number 1, which has no earlier
  // version to compare with.
  return {version("v3", 3, 1234), version("v2", 2, 0), version("v1", 1, 500)};
}

// The counts are passed apart from the text and need not agree with it, which lets a test tell a
// count taken from the record from one made over the lines.
VersionDiff diff_of(std::int64_t from, std::int64_t to, std::string text, std::uint64_t additions,
                    std::uint64_t deletions) {
  return VersionDiff{
      .from_version = from, .to_version = to, .diff = std::move(text), .additions = additions, .deletions = deletions};
}

// Version 4 is one past the 3 of restored_note_input, so the "@4" in an event shows that the note
// handed on is the provider's answer and not the one the window was opened with.
models::Note restored_note() { return models::Note{.id = "note-7", .name = "Plans", .version_number = 4}; }

// Each parsed line as "type:content".
std::vector<std::string> lines_of(const VersionHistoryController& history) {
  // Flattens the maps the view reads into plain strings, so one comparison covers order, type and
  // content: "+added" becomes "addition:added", and an empty unchanged line becomes "unchanged:".
  std::vector<std::string> lines;
  for (const QVariant& entry : history.diff_lines()) {
    const QVariantMap line = entry.toMap();
    lines.push_back((line.value("type").toString() + ":" + line.value("content").toString()).toStdString());
  }
  return lines;
}

// Every test drives one controller over a provider that holds list, diff and restore calls until
// they are answered. Answers resume the controller inside the answer call, so expectations can
// follow directly without running an event loop. The two actions write to `events`, whose order is
// part of what is tested.
class VersionHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sizes in the user's locale: American English here.
    previous_locale = QLocale();
    // The default locale belongs to the whole process, so the one saved above has to be put back
    // in TearDown or it would carry over into later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    history = make_history();
  }
  void TearDown() override {
    // Calls still waiting are refused while the controller exists, since refusing resumes whatever
    // was suspended on them. Only then is the controller destroyed.
    provider.refuse_all_waiting();
    history.reset();
    QLocale::setDefault(previous_locale);
  }

  // Fixes the date locale and time zone, so expected date texts do not depend on the machine. The
  // actions capture the fixture, which therefore has to outlive the controller.
  std::unique_ptr<VersionHistoryController> make_history() {
    return std::make_unique<VersionHistoryController>(
        restored_note_input, provider,
        [this](models::Note note) {
          // Records both the id and the version, so restored_note() appears as "restore:note-7@4".
          events.push_back("restore:" + note.id + "@" + std::to_string(note.version_number));
        },
        [this] { events.push_back("dismiss"); }, NoteInfoDates(icu::Locale("en_US"), "America/New_York"));
  }

  // A load answered with `versions`; the list call is forgotten.
  void load(std::vector<NoteVersionInfo> versions) {
    // load() leaves the list call waiting in the provider, and the answer completes it before
    // returning, so the checks below see the final state. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    history->load();
    provider.versions_calls.answer(std::move(versions));
    ASSERT_TRUE(history->has_loaded());
    ASSERT_FALSE(history->has_error()) << history->error_text().toStdString();
    // With this call forgotten, an empty listed_notes later in a test means that no further load
    // was started.
    provider.listed_notes.clear();
  }
  void load_sample() { load(sample_versions()); }

  QLocale previous_locale;
  // Its id is what the list, diff and restore calls are expected to carry. Its version number is
  // not what a restore sends: that is the number the provider gives during a load.
  models::Note restored_note_input{.id = "note-7", .name = "Plans", .version_number = 3};
  // Declared before `history`, so it is destroyed after the controller that refers to it.
  FakeVersionProvider provider;
  std::vector<std::string> events;
  std::unique_ptr<VersionHistoryController> history;
};

// ---- Load ------------------------------------------------------------------

TEST_F(VersionHistoryTest, ShowsNothingUntilTheFirstLoadEndsThenTheRowsInTheProvidersOrder) {
  QSignalSpy loaded(history.get(), &VersionHistoryController::hasLoadedChanged);
  // The list call is now suspended, which makes the state between asking and answering visible to
  // the checks that follow.
  history->load();
  EXPECT_EQ(provider.listed_notes, std::vector<std::string>{"note-7"});
  EXPECT_FALSE(history->has_loaded());
  EXPECT_TRUE(history->is_loading());

  // Oldest first here: the provider's order is kept as it is.
  provider.versions_calls.answer(std::vector<NoteVersionInfo>{version("v1", 1, 500), version("v3", 3, 1234)});
  EXPECT_TRUE(history->has_loaded());
  EXPECT_FALSE(history->is_loading());
  EXPECT_EQ(loaded.count(), 1);

  const QVariantList rows = history->version_rows();
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap first = rows[0].toMap();
  EXPECT_EQ(first.value("versionId").toString(), "v1");
  EXPECT_EQ(first.value("versionNumber").toInt(), 1);
  EXPECT_EQ(first.value("sizeText").toString(), "500 bytes");
  EXPECT_EQ(first.value("dateText").toString(), QString::fromUtf8("Mar 5, 2024, 10:20\u202fAM"));
  EXPECT_FALSE(first.value("diffable").toBool()) << "the first version has nothing to compare with";
  const QVariantMap second = rows[1].toMap();
  EXPECT_EQ(second.value("versionNumber").toInt(), 3);
  EXPECT_EQ(second.value("sizeText").toString(), "1.2 kB") << "decimal units";
  // Version 3 can be compared although version 2 is not in the list, so a missing neighbour does
  // not rule a row out.
  EXPECT_TRUE(second.value("diffable").toBool());
}

TEST_F(VersionHistoryTest, AnEmptySizeShowsNoSize) {
  // 999,500 bytes tells decimal units from binary ones: divided by 1000 it is 999.5, divided by
  // 1024 it would be about 976.1.
  load({version("v2", 2, 0), version("v1", 1, 999'500)});
  const QVariantList rows = history->version_rows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toMap().value("sizeText").toString(), "");
  EXPECT_EQ(rows[1].toMap().value("sizeText").toString(), "999.5 kB");
}

TEST_F(VersionHistoryTest, ALoadForgetsTheSelectionAndHidesTheDiffPaneAtOnce) {
  // Selection, diff and open pane are all set up first, so that each check after the second load()
  // has something to lose.
  load_sample();
  history->showDiff("v3");
  provider.diff_calls.answer(std::optional(diff_of(2, 3, "+new", 1, 0)));
  ASSERT_TRUE(history->has_diff());
  ASSERT_TRUE(history->shows_diff_pane());

  history->load();
  EXPECT_FALSE(history->has_selection());
  // Zero stands for no selection; the versions in these tests start at 1.
  EXPECT_EQ(history->selected_version_number(), 0);
  EXPECT_FALSE(history->shows_diff_pane());
  EXPECT_FALSE(history->has_diff());
  EXPECT_TRUE(history->diff_lines().isEmpty());

  provider.versions_calls.answer(sample_versions());
  // Checked again after the answer, because a fresh list that still contains v3 must not bring the
  // old selection or pane back.
  EXPECT_FALSE(history->has_selection());
  EXPECT_FALSE(history->shows_diff_pane());
}

TEST_F(VersionHistoryTest, AFailedLoadShowsTheSentenceAndItsRetryLoadsAgain) {
  history->load();
  provider.versions_calls.fail(offline);
  // A failed load counts as loaded too: has_loaded() says that a load has ended, not that it
  // succeeded.
  EXPECT_TRUE(history->has_loaded());
  EXPECT_TRUE(history->has_error());
  EXPECT_EQ(history->error_text(), sentence(offline));
  EXPECT_EQ(history->version_count(), 0);

  history->load();
  // Both calls are here because this test calls the controller's load() directly and not the
  // fixture's helper, which clears the record.
  EXPECT_EQ(provider.listed_notes, (std::vector<std::string>{"note-7", "note-7"}));
  provider.versions_calls.answer(sample_versions());
  EXPECT_FALSE(history->has_error());
  EXPECT_EQ(history->version_count(), 3);
}

TEST_F(VersionHistoryTest, AnOlderLoadThatAnswersLateIsDropped) {
  history->load();
  history->load();
  // Waiting calls are answered in the order they were made, so this reaches the first load while
  // the second is still out. Accepting it would show version 9 and end the loading state too
  // early.
  provider.versions_calls.answer(std::vector<NoteVersionInfo>{version("old", 9)});
  EXPECT_FALSE(history->has_loaded()) << "the older load's answer is not shown";
  EXPECT_TRUE(history->is_loading());
  EXPECT_EQ(history->version_count(), 0);

  provider.versions_calls.answer(sample_versions());
  ASSERT_EQ(history->version_count(), 3);
  EXPECT_EQ(history->versions().front().id, "v3");
}

TEST_F(VersionHistoryTest, AnAnswerAfterTheWindowWentIsDropped) {
  history->load();
  // The controller goes while its list call is still waiting, so the answer below arrives after
  // its end and must cause neither action to run.
  history.reset();
  provider.versions_calls.answer(sample_versions());
  EXPECT_TRUE(events.empty());
}

// ---- Changes ---------------------------------------------------------------

TEST_F(VersionHistoryTest, ATapSelectsAndLoadsTheChangesAgainstTheVersionBefore) {
  load_sample();
  QSignalSpy selection(history.get(), &VersionHistoryController::selectionChanged);
  // select() both marks the row and requests its diff, but leaves the pane closed; showDiff() is
  // the call that also opens it.
  history->select("v3");
  EXPECT_EQ(selection.count(), 1);
  EXPECT_EQ(history->selected_version_id(), "v3");
  EXPECT_EQ(history->selected_version_number(), 3);
  EXPECT_EQ(provider.diffs_asked, (std::vector<std::pair<std::string, std::string>>{{"v3", "note-7"}}));
  EXPECT_TRUE(history->is_loading_diff());
  EXPECT_FALSE(history->shows_diff_pane()) << "a tap alone does not open the pane";

  // The counts are the record's, not a count of the lines.
  provider.diff_calls.answer(std::optional(diff_of(2, 3, "+added\n-removed\n kept\n", 7, 5)));
  EXPECT_FALSE(history->is_loading_diff());
  ASSERT_TRUE(history->has_diff());
  EXPECT_EQ(history->diff_additions(), 7);
  EXPECT_EQ(history->diff_deletions(), 5);
  EXPECT_EQ(history->diff_from_version(), 2);
  EXPECT_EQ(history->diff_to_version(), 3);
  // The final line feed leaves an empty last line, which is why three marked lines give four
  // entries.
  EXPECT_EQ(lines_of(*history),
            (std::vector<std::string>{"addition:added", "deletion:removed", "unchanged:kept", "unchanged:"}));
}

TEST_F(VersionHistoryTest, TheFirstVersionAsksForNoChangesAndClearsThoseShown) {
  load_sample();
  history->showDiff("v2");
  provider.diff_calls.answer(std::optional(diff_of(1, 2, "+x", 1, 0)));
  ASSERT_TRUE(history->has_diff());
  // Drops the request made for v2, so the empty check below speaks for v1 alone.
  provider.diffs_asked.clear();

  history->select("v1");
  EXPECT_EQ(history->selected_version_number(), 1);
  EXPECT_TRUE(provider.diffs_asked.empty());
  // Nothing was queued for v1, so no later answer could fill the pane again or end a loading
  // state.
  EXPECT_EQ(provider.diff_calls.waiting(), 0u);
  EXPECT_FALSE(history->has_diff());
  EXPECT_FALSE(history->is_loading_diff());
  EXPECT_FALSE(history->has_diff_error());
  EXPECT_TRUE(history->shows_diff_pane()) << "the pane stays, saying to select a version";
}

TEST_F(VersionHistoryTest, AnUnknownVersionChangesNothing) {
  load_sample();
  history->select("v3");
  // Each entry point that takes an id is tried with one that is not in the list. The single diff
  // request counted below is the one made for v3.
  history->select("nope");
  history->showDiff("nope");
  history->askRestore("nope");
  EXPECT_EQ(history->selected_version_id(), "v3");
  EXPECT_EQ(provider.diffs_asked.size(), 1u);
  EXPECT_FALSE(history->shows_diff_pane());
  EXPECT_FALSE(history->shows_restore_confirmation());
}

TEST_F(VersionHistoryTest, OnlyTheChangesOfTheLastRequestAreShown) {
  load_sample();
  history->select("v3");
  history->select("v2");
  // v3's answer comes first and is dropped; v2's is shown.
  provider.diff_calls.answer(std::optional(diff_of(2, 3, "+three", 1, 0)));
  EXPECT_FALSE(history->has_diff());
  // Dropping v3's answer must not end the loading state either, since v2's request is still out.
  EXPECT_TRUE(history->is_loading_diff());
  provider.diff_calls.answer(std::optional(diff_of(1, 2, "-two", 0, 1)));
  ASSERT_TRUE(history->has_diff());
  EXPECT_EQ(history->diff_to_version(), 2);
  EXPECT_EQ(lines_of(*history), std::vector<std::string>{"deletion:two"});

  // The same version asked twice: the first answer is as old as v3's was.
  history->select("v3");
  // Both requests now carry the id v3, so comparing ids cannot tell their answers apart; the
  // controller has to know which request an answer belongs to.
  history->retryDiff();
  provider.diff_calls.answer(std::optional(diff_of(0, 0, "+stale", 1, 0)));
  EXPECT_FALSE(history->has_diff());
  // The second answer is a failure, so the error shown proves that the newest request is the one
  // being followed.
  provider.diff_calls.fail(offline);
  EXPECT_TRUE(history->has_diff_error());
  EXPECT_FALSE(history->has_diff());
}

TEST_F(VersionHistoryTest, TheDiffButtonShowsThePaneAndHideClearsItButKeepsTheSelection) {
  load_sample();
  QSignalSpy pane(history.get(), &VersionHistoryController::diffPaneChanged);
  history->showDiff("v3");
  EXPECT_TRUE(history->shows_diff_pane());
  EXPECT_EQ(history->selected_version_id(), "v3");
  provider.diff_calls.answer(std::optional(diff_of(2, 3, "+a", 1, 0)));

  history->hideDiff();
  EXPECT_FALSE(history->shows_diff_pane());
  // One signal for opening and one for hiding; the diff's arrival in between does not count as a
  // pane change.
  EXPECT_EQ(pane.count(), 2);
  EXPECT_FALSE(history->has_diff());
  EXPECT_TRUE(history->diff_lines().isEmpty());
  EXPECT_EQ(history->selected_version_id(), "v3");

  // A request still out when the pane is hidden is dropped too.
  history->showDiff("v2");
  // Hiding has to retire the waiting request as well as clear what is shown, or v2's late answer
  // would put its changes into a closed pane.
  history->hideDiff();
  provider.diff_calls.answer(std::optional(diff_of(1, 2, "+b", 1, 0)));
  EXPECT_FALSE(history->has_diff());
  EXPECT_FALSE(history->is_loading_diff());
}

TEST_F(VersionHistoryTest, AFailedDiffShowsTheSentenceAndRetryAsksAgainForTheSelectedVersion) {
  load_sample();
  history->showDiff("v2");
  provider.diff_calls.fail(offline);
  EXPECT_FALSE(history->is_loading_diff());
  EXPECT_TRUE(history->has_diff_error());
  EXPECT_EQ(history->diff_error_text(), sentence(offline));

  history->retryDiff();
  // The old error is cleared when the retry starts and not when it is answered, so error and
  // loading state never show together here.
  EXPECT_FALSE(history->has_diff_error()) << "the sentence goes while it loads again";
  EXPECT_TRUE(history->is_loading_diff());
  ASSERT_EQ(provider.diffs_asked.size(), 2u);
  EXPECT_EQ(provider.diffs_asked[1], (std::pair<std::string, std::string>{"v2", "note-7"}));

  // No diff for it: neither changes nor a failure.
  provider.diff_calls.answer(std::optional<VersionDiff>());
  EXPECT_FALSE(history->has_diff());
  EXPECT_FALSE(history->has_diff_error());
  EXPECT_FALSE(history->is_loading_diff());
}

// ---- Restore ---------------------------------------------------------------

// The question names the version by the date its row shows.
TEST_F(VersionHistoryTest, RestoreSelectsAndAsksWithTheVersionsDateAsItsRowShowsIt) {
  load_sample();
  // Asking selects the version and opens the question; the provider is called only from
  // confirmRestore().
  history->askRestore("v2");
  EXPECT_EQ(history->selected_version_id(), "v2");
  EXPECT_TRUE(history->shows_restore_confirmation());
  EXPECT_EQ(history->restore_message(),
            QString::fromUtf8("This will replace the current note content with the version from Mar 5, 2024, "
                              "10:20\u202fAM."));
  EXPECT_TRUE(provider.restores.empty()) << "nothing is written before the answer";

  history->cancelRestore();
  EXPECT_FALSE(history->shows_restore_confirmation());
  // Confirming with no question open has to do nothing, since cancelling has already withdrawn the
  // version to restore.
  history->confirmRestore();
  EXPECT_TRUE(provider.restores.empty()) << "a cancelled question restores nothing";
}

TEST_F(VersionHistoryTest, ARestoreWritesOverTheNotesVersionAsListedThenHandsOnTheNoteAndCloses) {
  // The snapshots count on their own: what is sent is the note's version
  // read with the list, whatever the snapshots' numbers.
  provider.note_version = 9;
  load({version("v2", 2), version("v5", 5), version("v1", 1)});
  // Changed after the load so the two moments can be told apart: a restore that read the note's
  // version when confirmed would send 10, but 9, read with the list, is expected. Sending the
  // listed number lets the provider refuse if the note has changed since.
  provider.note_version = 10;
  QSignalSpy restoring(history.get(), &VersionHistoryController::restoringChanged);
  history->askRestore("v1");
  history->confirmRestore();
  EXPECT_FALSE(history->shows_restore_confirmation());
  // Version 1 is the snapshot to bring back and 9 is the note's version it may replace; neither
  // comes from the highest snapshot number, 5.
  EXPECT_EQ(provider.restores, (std::vector<RecordedRestore>{{"note-7", 1, 9}}));
  EXPECT_TRUE(history->is_restoring());

  // Nothing more while it runs.
  history->askRestore("v2");
  // askRestore() was ignored while the first restore runs, so there is no question to confirm and
  // no second write goes out.
  history->confirmRestore();
  EXPECT_EQ(provider.restores.size(), 1u);
  EXPECT_FALSE(history->shows_restore_confirmation());

  provider.restore_calls.answer(restored_note());
  EXPECT_FALSE(history->is_restoring());
  EXPECT_EQ(restoring.count(), 2);
  // The note is handed on before the window is told to close, and each action runs once.
  EXPECT_EQ(events, (std::vector<std::string>{"restore:note-7@4", "dismiss"}));
}

TEST_F(VersionHistoryTest, AHostThatClosesTheWindowOnRestoreStillGetsTheDismissal) {
  history = std::make_unique<VersionHistoryController>(
      restored_note_input, provider,
      [this](models::Note) {
        events.push_back("restore");
        // Destroys the controller from inside its own restore action. The dismissal must still run
        // afterwards, so the controller cannot rely on its own members once it has handed the note
        // on.
        history.reset();
      },
      [this] { events.push_back("dismiss"); });
  load_sample();
  history->askRestore("v3");
  history->confirmRestore();
  provider.restore_calls.answer(restored_note());
  EXPECT_EQ(events, (std::vector<std::string>{"restore", "dismiss"}));
}

TEST_F(VersionHistoryTest, AFailedRestoreShowsTheSentenceAndKeepsTheSelection) {
  load_sample();
  history->askRestore("v2");
  history->confirmRestore();
  // vaultLocked stands for a failure that says nothing about the list being out of date, in
  // contrast to the conflict in the next test.
  provider.restore_calls.fail(locked);
  EXPECT_FALSE(history->is_restoring());
  EXPECT_TRUE(history->shows_restore_failure());
  EXPECT_EQ(history->restore_failure_message(), sentence(locked));
  EXPECT_EQ(history->selected_version_id(), "v2");
  EXPECT_TRUE(events.empty()) << "neither handed on nor closed";

  history->dismissRestoreFailure();
  EXPECT_FALSE(history->shows_restore_failure());
  EXPECT_TRUE(provider.listed_notes.empty()) << "the list still holds";
  EXPECT_EQ(history->selected_version_id(), "v2");
}

TEST_F(VersionHistoryTest, ANoteThatMovedOnLoadsTheListAgainOnceTheFailureIsDismissed) {
  load_sample();
  history->askRestore("v1");
  history->confirmRestore();
  // A conflict means the listed state is out of date, so the list has to be read again before
  // another restore can succeed; that waits until the user has closed the alert.
  provider.restore_calls.fail(moved_on);
  EXPECT_EQ(history->restore_failure_message(), sentence(moved_on));
  EXPECT_TRUE(provider.listed_notes.empty()) << "not while the alert shows";

  history->dismissRestoreFailure();
  // The alert's close reports again: one load only.
  history->dismissRestoreFailure();
  EXPECT_EQ(provider.listed_notes, std::vector<std::string>{"note-7"});
  // The reload is already out, yet this is still in time: the note's version is read after the
  // list has answered. The restore below therefore sends 4 and not the fake's initial 7.
  provider.note_version = 4;
  provider.versions_calls.answer(std::vector<NoteVersionInfo>{version("v4", 4), version("v3", 3)});
  EXPECT_EQ(history->version_count(), 2);

  // The next restore writes over the version now listed.
  history->askRestore("v3");
  history->confirmRestore();
  ASSERT_EQ(provider.restores.size(), 2u);
  EXPECT_EQ(provider.restores[1], (RecordedRestore{"note-7", 3, 4}));
}

TEST_F(VersionHistoryTest, ANoteWhoseVersionCannotBeReadFailsTheLoad) {
  const models::MarblewickError gone{models::MarblewickErrorKind::database, "no such note"};
  provider.note_version_failure = gone;
  history->load();
  // The list itself succeeds, but without the note's version a restore would have nothing to send
  // as expected, so the whole load fails and no rows are kept.
  provider.versions_calls.answer(sample_versions());
  EXPECT_TRUE(history->has_loaded());
  EXPECT_EQ(history->error_text(), sentence(gone));
  EXPECT_EQ(history->version_count(), 0);
}

TEST_F(VersionHistoryTest, DoneRunsTheDismissalAndEmptyActionsAreAllowed) {
  history->dismiss();
  EXPECT_EQ(events, std::vector<std::string>{"dismiss"});

  // Both actions are empty functions, and calling an empty std::function throws, so the controller
  // has to test each before running it. The dismissal and the finished restore below reach both.
  VersionHistoryController bare(restored_note_input, provider, {}, {});
  bare.dismiss();
  bare.load();
  provider.versions_calls.answer(sample_versions());
  bare.askRestore("v3");
  bare.confirmRestore();
  provider.restore_calls.answer(restored_note());
  EXPECT_FALSE(bare.is_restoring());
}

}  // namespace mw::test::version_history_tests
