// The Model section over a scripted provider and a clock moved by hand: the
// 0 % row at once, the polling rule (0.5 s, then every 0.2 s, four empty
// polls tolerated), a download picked up from earlier, the end and the
// failure of a download, the picker while downloading, and deletion behind
// its confirmation, refused while dictation uses the model.

#include "desktop/views/settings/dictation/dictation_model_section_controller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <chrono>
#include <string>
#include <vector>

#include "tests/desktop/views/settings/dictation/dictation_model_section_fakes.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::settings {
namespace {

using namespace std::chrono_literals;
using models::DictationState;
using models::ModelDownloadProgress;
using models::ModelSize;
using test::model_section::ScriptedDictationProvider;

// Bytes and percent agree by construction: 40 gives 40,000 of 100,000 bytes. A test can therefore
// check the percentage without caring which of the figures the section reads.
ModelDownloadProgress progress_of(ModelSize size, std::uint8_t percent) {
  return {
      .size = size, .language = "en", .bytes_downloaded = percent * 1000u, .total_bytes = 100'000, .percent = percent};
}

// The provider and the clock are declared before the section that is built on them, so the section
// is destroyed first. The provider's destructor then resumes any call still waiting, and that
// caller runs on after the section has gone.
class ModelSection : public ::testing::Test {
 protected:
  ScriptedDictationProvider provider_;
  test::ManualClock clock_;
  DictationModelSectionController section_{provider_, clock_, nullptr};

  // Stands for opening the section: set_settings sets off a fresh listing and then a progress
  // read, even when the size is the one already shown. The fake answers both without suspending
  // unless polls are held, so the rows can be checked as soon as this returns.
  void show(ModelSize size, bool enabled = true) {
    models::DictationSettings settings;
    settings.enabled = enabled;
    settings.model_size = size;
    section_.set_settings(settings);
  }
  // Moves the clock and lets the section look at its deadlines.
  void pass(std::chrono::milliseconds time) {
    // The clock has to move first, because check_timers compares the deadlines with the time it
    // finds. The whole span is a single step followed by a single check, so tests that count
    // several polls call this once for each.
    clock_.advance(time);
    section_.check_timers();
  }
};

TEST_F(ModelSection, TheRowsFollowTheListForTheChosenSize) {
  provider_.set_downloaded(ModelSize::small, true);
  show(ModelSize::small);
  EXPECT_EQ(section_.status_row(), "downloaded");
  show(ModelSize::medium);
  EXPECT_EQ(section_.status_row(), "download");
  EXPECT_EQ(section_.chosen_size_text(), "1.5 GB");
  EXPECT_EQ(section_.footer_text(), "Larger models are more accurate but require more RAM. ~5 GB RAM recommended.");
  // No entry for the chosen size: no row, the picker and footer remain.
  provider_.models.erase(provider_.models.begin() + 3);
  // The entry removed was the fourth, medium, in the order tiny, base, small, medium. Showing the
  // same size again is needed because the section would otherwise go on using the list it read
  // before.
  show(ModelSize::medium);
  EXPECT_EQ(section_.status_row(), "");
  EXPECT_FALSE(section_.footer_text().isEmpty());
}

TEST_F(ModelSection, ThePickerOffersEverySizeWithItsFigures) {
  const QVariantList options = DictationModelSectionController::size_options();
  // An assertion that ends the test, since the loop below indexes the four expected rows by the
  // option's position and a longer list would read past them.
  ASSERT_EQ(options.size(), 4);
  const std::vector<std::vector<QString>> expected = {{"Tiny (75 MB)", "~1 GB RAM"},
                                                      {"Base (140 MB)", "~1.5 GB RAM"},
                                                      {"Small (466 MB)", "~2.5 GB RAM"},
                                                      {"Medium (1.5 GB)", "~5 GB RAM"}};
  for (int i = 0; i < options.size(); ++i) {
    const QVariantMap option = options[i].toMap();
    // The option carries the size as its plain number, 0 for tiny to 3 for medium, which is also
    // the form chooseModelSize takes.
    EXPECT_EQ(option["size"].toInt(), i);
    EXPECT_EQ(option["label"].toString(), expected[i][0]);
    EXPECT_EQ(option["ramText"].toString(), expected[i][1]);
  }
  show(ModelSize::base);
  EXPECT_EQ(section_.footer_text(), "Larger models are more accurate but require more RAM. ~1.5 GB RAM recommended.");
}

TEST_F(ModelSection, ANewDownloadShowsNoughtPercentAtOnceAndToleratesFourEmptyPolls) {
  show(ModelSize::small);
  // Both counts are taken after show, whose own listing and progress read would otherwise be mixed
  // with those of the download.
  const int reads_before = provider_.progress_reads;
  const int listings_before = provider_.listings;

  section_.downloadModel();
  ASSERT_EQ(provider_.count("download"), 1);
  EXPECT_EQ(provider_.calls.back().size, ModelSize::small);
  EXPECT_EQ(provider_.calls.back().language, "en");
  // Before the provider has said anything.
  EXPECT_EQ(section_.status_row(), "downloading");
  EXPECT_EQ(section_.downloading_text(), "Downloading Small model...");
  EXPECT_EQ(section_.percent_text(), "0%");
  // The starting progress is a placeholder with a total of 1 byte, not the model's size. The real
  // figures come only with a poll that reports something.
  EXPECT_EQ(section_.download_progress()->total_bytes, 1u);
  EXPECT_EQ(provider_.progress_reads, reads_before);

  // Checks both sides of the first deadline: nothing is read at 499 ms, and the first poll comes
  // at exactly 500 ms.
  pass(499ms);
  EXPECT_EQ(provider_.progress_reads, reads_before);
  pass(1ms);
  EXPECT_EQ(provider_.progress_reads, reads_before + 1);
  // Polls 2, 3 and 4 fall due at 700, 900 and 1100 ms after the start. The answer queue is empty,
  // so each one finds nothing, and the row has to survive them all.
  for (int poll = 2; poll <= 4; ++poll) {
    pass(199ms);
    EXPECT_EQ(provider_.progress_reads, reads_before + poll - 1);
    pass(1ms);
    EXPECT_EQ(provider_.progress_reads, reads_before + poll);
    EXPECT_TRUE(section_.is_downloading()) << "after empty poll " << poll;
  }
  EXPECT_EQ(provider_.listings, listings_before);

  // The fifth empty poll in a row, at 1300 ms, is one more than is tolerated. It takes the row
  // away, stops the polling and reads the list once, although the provider's download call is
  // still waiting.
  pass(200ms);
  EXPECT_EQ(provider_.progress_reads, reads_before + 5);
  EXPECT_FALSE(section_.is_downloading());
  EXPECT_FALSE(section_.is_polling());
  EXPECT_EQ(provider_.listings, listings_before + 1);
  pass(10s);
  EXPECT_EQ(provider_.progress_reads, reads_before + 5);

  // The download's own end clears and reloads again.
  provider_.finish_download();
  // The download call was held until now. Its completion causes a second listing, and only that
  // one finds the model marked as downloaded.
  EXPECT_EQ(provider_.listings, listings_before + 2);
  EXPECT_EQ(section_.status_row(), "downloaded");
  EXPECT_FALSE(section_.show_error());
}

TEST_F(ModelSection, ReportedProgressIsShownAndStartsTheEmptyCountAgain) {
  show(ModelSize::tiny);
  section_.downloadModel();
  // Polls 1 to 4 are empty, 5 reports 40 %, 6 to 9 are empty and 10 reports 100 %. If the 40 % did
  // not start the count again, poll 6 would be the fifth empty one and would end the row.
  provider_.progress_answers = {
      std::nullopt, std::nullopt, std::nullopt, std::nullopt, progress_of(ModelSize::tiny, 40),
      std::nullopt, std::nullopt, std::nullopt, std::nullopt, progress_of(ModelSize::tiny, 100)};
  pass(500ms);
  for (int poll = 2; poll <= 5; ++poll) pass(200ms);
  EXPECT_EQ(section_.percent_text(), "40%");
  EXPECT_EQ(section_.download_percent(), 40);
  for (int poll = 6; poll <= 10; ++poll) pass(200ms);
  EXPECT_EQ(section_.percent_text(), "100%");
  EXPECT_EQ(section_.downloading_text(), "Downloading Tiny model...");
  // The queue has run out, so polls 11 to 14 are the four tolerated after the 100 % report, and
  // the fifteenth ends the row. A report of 100 % does not end it by itself.
  for (int poll = 11; poll <= 14; ++poll) pass(200ms);
  EXPECT_TRUE(section_.is_downloading());
  pass(200ms);
  EXPECT_FALSE(section_.is_downloading());
}

TEST_F(ModelSection, ADownloadStartedEarlierIsShownAtOnceAndEndsAtItsFirstEmptyPoll) {
  // The opening's read takes the 30 % and the first poll takes the 35 %, which is why the row
  // shows 35 % without the clock having moved. The queue is then empty for the next poll.
  provider_.progress_answers = {progress_of(ModelSize::medium, 30), progress_of(ModelSize::medium, 35)};
  show(ModelSize::medium);
  // The opening's read and, without a delay, the first poll.
  EXPECT_EQ(provider_.progress_reads, 2);
  EXPECT_EQ(section_.status_row(), "downloading");
  EXPECT_EQ(section_.percent_text(), "35%");
  EXPECT_EQ(section_.downloading_text(), "Downloading Medium model...");
  EXPECT_EQ(section_.footer_text(), DictationModelSectionController::waiting_footer);

  const int listings_before = provider_.listings;
  pass(199ms);
  EXPECT_EQ(provider_.progress_reads, 2);
  // The model has to be marked before the poll falls due, because that poll's empty answer
  // triggers the reload that must find it. For a download this section did not start, one empty
  // answer is enough.
  provider_.set_downloaded(ModelSize::medium, true);
  pass(1ms);
  EXPECT_FALSE(section_.is_downloading());
  EXPECT_FALSE(section_.is_polling());
  EXPECT_EQ(provider_.listings, listings_before + 1);
  EXPECT_EQ(section_.status_row(), "downloaded");
  // The section only watched this download and never asked the provider for one of its own.
  EXPECT_EQ(provider_.count("download"), 0);
}

TEST_F(ModelSection, AFinishedDownloadStopsPollingAndShowsDownloaded) {
  show(ModelSize::base);
  section_.downloadModel();
  provider_.progress_answers = {progress_of(ModelSize::base, 60)};
  pass(500ms);
  EXPECT_EQ(section_.percent_text(), "60%");

  // Resumes the waiting call on this stack, so the section has dealt with the result by the time
  // this returns and no event loop is needed.
  provider_.finish_download();
  EXPECT_FALSE(section_.is_downloading());
  EXPECT_FALSE(section_.is_polling());
  EXPECT_EQ(section_.status_row(), "downloaded");
  const int reads = provider_.progress_reads;
  pass(5s);
  EXPECT_EQ(provider_.progress_reads, reads);
}

TEST_F(ModelSection, AFailedDownloadShowsItsErrorAndKeepsTheList) {
  show(ModelSize::small);
  section_.downloadModel();
  pass(500ms);
  const int listings_before = provider_.listings;
  // Can be set while the download is under way, since the fake looks at it only after its gate has
  // opened.
  provider_.download_failure = models::MarblewickError{models::MarblewickErrorKind::internal, "digest mismatch"};
  provider_.finish_download();

  EXPECT_TRUE(section_.show_error());
  EXPECT_TRUE(section_.error_message().contains("digest mismatch")) << section_.error_message().toStdString();
  EXPECT_FALSE(section_.is_downloading());
  EXPECT_FALSE(section_.is_polling());
  // A failed download does not read the list again. The row goes back to "download" from the list
  // that was already there.
  EXPECT_EQ(provider_.listings, listings_before);
  EXPECT_EQ(section_.status_row(), "download");
  section_.dismissError();
  EXPECT_FALSE(section_.show_error());
}

TEST_F(ModelSection, AListingThatFailsAfterADownloadShowsTheErrorAndEndsTheRow) {
  show(ModelSize::small);
  section_.downloadModel();
  // Set after show, so the opening's listing succeeds and only the one that follows the download
  // fails. The download itself succeeds here.
  provider_.listing_failure = models::MarblewickError{models::MarblewickErrorKind::internal, "no listing"};
  provider_.finish_download();
  EXPECT_TRUE(section_.show_error());
  EXPECT_TRUE(section_.error_message().contains("no listing"));
  EXPECT_FALSE(section_.is_downloading());
  EXPECT_FALSE(section_.is_polling());
}

// A poll already waiting for the provider when the download ends must not
// bring the row back: nothing would clear it again, and the picker would
// stay disabled.
TEST_F(ModelSection, APollAnsweredAfterTheDownloadEndedChangesNothing) {
  show(ModelSize::small);
  // Turned on only after show; otherwise the opening's own progress read would be held as well.
  provider_.hold_polls = true;
  section_.downloadModel();
  pass(500ms);
  ASSERT_TRUE(provider_.poll_waiting());
  provider_.finish_download();
  ASSERT_FALSE(section_.is_downloading());

  // The poll was asked before the download ended and is answered after it. Its 99 % must be
  // dropped, and it must not set another deadline, which the wait below checks.
  provider_.answer_poll(progress_of(ModelSize::small, 99));
  EXPECT_FALSE(section_.is_downloading());
  EXPECT_EQ(section_.status_row(), "downloaded");
  const int reads = provider_.progress_reads;
  pass(5s);
  EXPECT_EQ(provider_.progress_reads, reads);
}

TEST_F(ModelSection, WhileDownloadingTheSizeCannotChange) {
  show(ModelSize::small);
  QSignalSpy chosen(&section_, &DictationModelSectionController::modelSizeChosen);
  section_.downloadModel();
  EXPECT_EQ(section_.footer_text(), "Please wait for the download to complete before changing model size.");
  // Refused while a download runs: no signal goes out and the size stays as it was, so the row
  // goes on describing the model being fetched.
  section_.chooseModelSize(static_cast<int>(ModelSize::tiny));
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_EQ(section_.model_size(), static_cast<int>(ModelSize::small));
  // A second download cannot start either.
  section_.downloadModel();
  EXPECT_EQ(provider_.count("download"), 1);

  provider_.finish_download();
  section_.chooseModelSize(static_cast<int>(ModelSize::tiny));
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), static_cast<int>(ModelSize::tiny));
  EXPECT_EQ(section_.model_size(), static_cast<int>(ModelSize::tiny));
  // Choosing does not download.
  EXPECT_EQ(section_.status_row(), "download");
  EXPECT_EQ(provider_.count("download"), 1);
  // The same size again, or no size at all, is nothing.
  section_.chooseModelSize(static_cast<int>(ModelSize::tiny));
  // 7 lies outside the sizes 0 to 3 and is ignored without a signal, as is the size already chosen
  // on the line before.
  section_.chooseModelSize(7);
  EXPECT_EQ(chosen.count(), 1);
}

TEST_F(ModelSection, DeleteAsksFirstAndCancelKeepsTheModel) {
  provider_.set_downloaded(ModelSize::base, true);
  show(ModelSize::base);
  // Only opens the confirmation. The provider hears nothing until confirmDelete.
  section_.requestDelete();
  EXPECT_TRUE(section_.show_delete_confirmation());
  EXPECT_TRUE(section_.delete_confirmation_message().contains("Base"));
  EXPECT_EQ(provider_.count("delete"), 0);

  section_.cancelDelete();
  EXPECT_FALSE(section_.show_delete_confirmation());
  EXPECT_EQ(provider_.count("delete"), 0);
  EXPECT_EQ(section_.status_row(), "downloaded");

  section_.requestDelete();
  section_.confirmDelete();
  EXPECT_FALSE(section_.show_delete_confirmation());
  ASSERT_EQ(provider_.count("delete"), 1);
  EXPECT_EQ(provider_.calls.back().size, ModelSize::base);
  EXPECT_EQ(provider_.calls.back().language, "en");
  // The reloaded list says it is gone.
  EXPECT_EQ(section_.status_row(), "download");
  EXPECT_FALSE(section_.show_error());
}

TEST_F(ModelSection, TheModelInUseIsNotDeletedWhileDictationRecordsOrTranscribes) {
  struct Case {
    DictationState state;
    bool deleted;
  };
  // Processing counts as in use whatever number it carries, 0 included. Idle, Disabled and Error
  // all leave the model free to be deleted.
  const std::vector<Case> cases = {
      {{DictationState::Recording{}}, false},   {{DictationState::Processing{0}}, false},
      {{DictationState::Processing{2}}, false}, {{DictationState::Idle{}}, true},
      {{DictationState::Disabled{}}, true},     {{DictationState::Error{"No microphone"}}, true},
  };
  for (const Case& c : cases) {
    // Each case starts afresh: an earlier case may have deleted the model, and the call list is
    // cleared so that the count of deletions belongs to this case alone.
    provider_.set_downloaded(ModelSize::small, true);
    provider_.calls.clear();
    show(ModelSize::small);
    provider_.state = c.state;
    section_.requestDelete();
    section_.confirmDelete();
    EXPECT_EQ(provider_.count("delete"), c.deleted ? 1 : 0) << c.state.label();
    EXPECT_EQ(section_.show_error(), !c.deleted) << c.state.label();
    if (!c.deleted) {
      EXPECT_TRUE(section_.error_message().contains("Small model is in use")) << section_.error_message().toStdString();
      EXPECT_EQ(section_.status_row(), "downloaded");
    }
    // Otherwise the error of a refused case would still be showing when the next case checks that
    // there is none.
    section_.dismissError();
  }
}

TEST_F(ModelSection, FailuresOfDeletionAndListingShowTheError) {
  provider_.set_downloaded(ModelSize::tiny, true);
  show(ModelSize::tiny);
  provider_.delete_failure = models::MarblewickError{models::MarblewickErrorKind::internal, "read-only folder"};
  section_.requestDelete();
  section_.confirmDelete();
  EXPECT_TRUE(section_.show_error());
  EXPECT_TRUE(section_.error_message().contains("read-only folder"));
  EXPECT_EQ(section_.status_row(), "downloaded");
  section_.dismissError();

  // Stays set for both openings below, so the second fails at its listing too and adds no progress
  // read.
  provider_.listing_failure = models::MarblewickError{models::MarblewickErrorKind::internal, "cannot list"};
  show(ModelSize::tiny);
  EXPECT_TRUE(section_.show_error());
  EXPECT_TRUE(section_.error_message().contains("cannot list"));
  // The opening stops there: no progress is asked.
  const int reads = provider_.progress_reads;
  show(ModelSize::tiny);
  EXPECT_EQ(provider_.progress_reads, reads);
}

}  // namespace
}  // namespace mw::views::settings
