// The duplicate id sheet's state as its presenter sees it: which resolution
// a press hands over, what the button says for each, that the sheet closes
// only once the presenter succeeded (a failure leaves it open with a
// sentence a person can act on), that Cancel never resolves, and how the
// stored raw values read back.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/files/duplicate_id_gallery_host.hpp"
#include "desktop/views/sheets/files/duplicate_id_sheet_controller.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"

namespace mw::test {
namespace {

using views::sheets::DuplicateIdConflict;
using views::sheets::DuplicateIdGalleryHost;
using views::sheets::DuplicateIdResolution;
using views::sheets::DuplicateIdSheetController;

// Drives the duplicate id sheet's controller against a recording presenter, and then the gallery
// host that presents the same sheet with sample data. The presenter puts each resolution on a
// waiting list, so a test can look at the sheet while the call runs and then let it succeed or
// fail. Callbacks and the closing signal write into one list of events, which lets the tests check
// their order as well as their number. This conflict is the default input, and the tests compare
// what the presenter receives with a fresh copy of it.
DuplicateIdConflict sample() {
  return {.id = "conflict-7",
          .duplicate_id = "9B2C1D7E-0F3A-4C55-8E21-6A7B8C9D0E1F",
          .new_owner_path = "/notes/Plan.md",
          .displaced_path = "/notes/copies/Plan copy.md"};
}

// A presenter whose resolutions wait for the test's answer, and which
// writes down, in order, every call and the sheet's closing.
class Presenter {
 public:
  // Keeps what one call received, by value, so it can still be checked after the sheet is gone.
  struct Resolution {
    DuplicateIdConflict conflict;
    DuplicateIdResolution resolution;
  };

  std::unique_ptr<DuplicateIdSheetController> sheet(DuplicateIdConflict conflict = sample()) {
    // The callbacks hold a pointer to this presenter, so it must outlive the sheet. The tests
    // declare the presenter first, which destroys it last.
    auto made = std::make_unique<DuplicateIdSheetController>(
        std::move(conflict),
        [this](DuplicateIdConflict c, DuplicateIdResolution r) {
          // The lambda only starts the member coroutine, which owns its parameters. A waiting call
          // therefore depends on the presenter and not on a callback stored in the sheet.
          auto running = resolve(std::move(c), r);
          return running;
        },
        [this] { events.push_back("onDismiss"); });
    // The signal and the dismiss callback write different words, so the list shows that the signal
    // comes before the callback.
    QObject::connect(made.get(), &DuplicateIdSheetController::dismissRequested, [this] { events.push_back("closed"); });
    return made;
  }

  state::ProviderTask<void> resolve(DuplicateIdConflict conflict, DuplicateIdResolution resolution) {
    resolutions.push_back({std::move(conflict), resolution});
    // Both records are made before the coroutine waits, so a test can see the call while it is
    // still unanswered.
    events.push_back("onResolve");
    // Waits here until the test calls answer or fail on the list. Either outcome is passed on to
    // the sheet unchanged.
    auto answered = co_await pending.push();
    co_return answered;
  }

  PendingCalls<void> pending;
  std::vector<Resolution> resolutions;
  std::vector<std::string> events;
};

TEST(DuplicateIdResolutionTest, RawValuesReadBackExactlyAndNothingElseDoes) {
  struct Case {
    std::string_view raw;
    std::optional<DuplicateIdResolution> read;
  };
  // The refused texts include near misses that the sheet itself shows: "Generate New ID for
  // Displaced File" is a button label, and "Ignore" and "Fix New Owner" are option titles. Case
  // and surrounding spaces count too.
  const Case cases[] = {
      {"Generate new ID for displaced file", DuplicateIdResolution::fixDisplaced},
      {"Generate new ID for new owner", DuplicateIdResolution::fixNewOwner},
      {"Ignore conflict", DuplicateIdResolution::ignore},
      {"ignore conflict", std::nullopt},
      {"IGNORE CONFLICT", std::nullopt},
      {"Generate New ID for Displaced File", std::nullopt},
      {"Ignore", std::nullopt},
      {"Fix New Owner", std::nullopt},
      {"Ignore conflict ", std::nullopt},
      {" Ignore conflict", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(views::sheets::duplicate_id_resolution(c.raw), c.read) << '"' << c.raw << '"';
  }
  // The round trip covers the listed resolutions, so one added to that list without a matching raw
  // text fails here.
  for (const auto resolution : views::sheets::all_duplicate_id_resolutions) {
    EXPECT_EQ(views::sheets::duplicate_id_resolution(views::sheets::raw_value(resolution)), resolution);
  }
}

TEST(DuplicateIdSheetTest, ReturnAtOnceHandsOverTheDisplacedFileFixThenClosesThenTellsThePresenter) {
  Presenter presenter;
  auto sheet = presenter.sheet();
  EXPECT_EQ(sheet->selected_resolution(), DuplicateIdResolution::fixDisplaced);
  EXPECT_EQ(sheet->resolve_button_text(), "Generate New ID for Displaced File");
  EXPECT_EQ(sheet->resolve_button_variant(), "primary");

  sheet->resolve();
  ASSERT_EQ(presenter.resolutions.size(), 1U);
  EXPECT_EQ(presenter.resolutions[0].conflict, sample());
  EXPECT_EQ(presenter.resolutions[0].resolution, DuplicateIdResolution::fixDisplaced);
  // Nothing closes before the presenter is done.
  EXPECT_TRUE(sheet->is_resolving());
  EXPECT_FALSE(sheet->is_dismissed());
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"onResolve"}));

  // The answer resumes the waiting call at once, so the checks below need no event loop.
  presenter.pending.answer({});
  EXPECT_FALSE(sheet->is_resolving());
  EXPECT_TRUE(sheet->is_dismissed());
  EXPECT_FALSE(sheet->has_error());
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"onResolve", "closed", "onDismiss"}));
}

TEST(DuplicateIdSheetTest, EachChoiceSetsTheButtonAndIsWhatIsHandedOver) {
  struct Case {
    DuplicateIdResolution resolution;
    const char* label;
    const char* variant;
  };
  const Case cases[] = {
      {DuplicateIdResolution::fixNewOwner, "Generate New ID for New Owner", "primary"},
      {DuplicateIdResolution::ignore, "Ignore Conflict", "secondary"},
      {DuplicateIdResolution::fixDisplaced, "Generate New ID for Displaced File", "primary"},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    auto sheet = presenter.sheet();
    // Away and back, as the rows are clicked.
    sheet->select(DuplicateIdResolution::ignore);
    // The number overload takes the enum's value as the row. Going through ignore first matters
    // for fixDisplaced, which is the default and would otherwise pass without any selection having
    // worked.
    sheet->select(static_cast<int>(c.resolution));
    EXPECT_EQ(sheet->selected_resolution(), c.resolution);
    EXPECT_EQ(sheet->resolve_button_text(), c.label);
    EXPECT_EQ(sheet->resolve_button_variant(), c.variant);
    sheet->resolve();
    ASSERT_EQ(presenter.resolutions.size(), 1U);
    EXPECT_EQ(presenter.resolutions[0].resolution, c.resolution) << c.label;
    presenter.pending.answer({});
    EXPECT_TRUE(sheet->is_dismissed());
  }
}

TEST(DuplicateIdSheetTest, PlacesOutsideTheOptionsChangeNothing) {
  Presenter presenter;
  auto sheet = presenter.sheet();
  // The rows run from 0 to 2, so -1 and 3 lie just outside at either end. Selecting the current
  // choice again must not announce a change either.
  QSignalSpy changed(sheet.get(), &DuplicateIdSheetController::selectedResolutionChanged);
  sheet->select(-1);
  sheet->select(3);
  sheet->select(DuplicateIdResolution::fixDisplaced);
  EXPECT_EQ(sheet->selected_resolution(), DuplicateIdResolution::fixDisplaced);
  EXPECT_EQ(changed.count(), 0);
  // The order of the options is the order of the rows, and the only recommended one is also the
  // sheet's default choice.
  const QVariantList options = DuplicateIdSheetController::options();
  ASSERT_EQ(options.size(), 3);
  EXPECT_EQ(options[0].toMap().value("title").toString(), "Fix Displaced File");
  EXPECT_TRUE(options[0].toMap().value("recommended").toBool());
  EXPECT_EQ(options[1].toMap().value("title").toString(), "Fix New Owner");
  EXPECT_FALSE(options[1].toMap().value("recommended").toBool());
  EXPECT_EQ(options[2].toMap().value("title").toString(), "Ignore");
  EXPECT_FALSE(options[2].toMap().value("recommended").toBool());
}

TEST(DuplicateIdSheetTest, CancelClosesAndTellsThePresenterWithoutResolving) {
  Presenter presenter;
  auto sheet = presenter.sheet();
  sheet->select(DuplicateIdResolution::fixNewOwner);
  sheet->cancel();
  EXPECT_TRUE(sheet->is_dismissed());
  // No "onResolve" appears although a choice was made: choosing alone hands nothing over.
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"closed", "onDismiss"}));
  // A closed sheet hands nothing over and closes no second time.
  sheet->resolve();
  sheet->cancel();
  EXPECT_TRUE(presenter.resolutions.empty());
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"closed", "onDismiss"}));
}

TEST(DuplicateIdSheetTest, WhileThePresenterWorksTheSheetTakesNoOtherPress) {
  Presenter presenter;
  auto sheet = presenter.sheet();
  sheet->select(DuplicateIdResolution::fixNewOwner);
  sheet->resolve();
  // From here until the answer the sheet is locked. A second resolve would hand the conflict over
  // twice, and a cancel would close the sheet before the outcome is known.
  ASSERT_TRUE(sheet->is_resolving());
  sheet->resolve();
  sheet->cancel();
  sheet->select(DuplicateIdResolution::ignore);
  EXPECT_EQ(presenter.resolutions.size(), 1U);
  EXPECT_EQ(sheet->selected_resolution(), DuplicateIdResolution::fixNewOwner);
  EXPECT_FALSE(sheet->is_dismissed());
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"onResolve"}));
  // One answer is enough, because the second press never reached the presenter.
  presenter.pending.answer({});
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"onResolve", "closed", "onDismiss"}));
}

TEST(DuplicateIdSheetTest, AFailedResolutionKeepsTheSheetOpenWithAPlainSentenceAndCanBeTriedAgain) {
  Presenter presenter;
  auto sheet = presenter.sheet();
  sheet->resolve();
  // The error's own text names a file, which lets the test tell it apart from the sentence made
  // for the user.
  const models::MarblewickError refused{models::MarblewickErrorKind::permissionDenied,
                                        "/notes/copies/Plan copy.md is read-only"};
  presenter.pending.fail(refused);
  EXPECT_FALSE(sheet->is_dismissed());
  EXPECT_FALSE(sheet->is_resolving());
  ASSERT_TRUE(sheet->has_error());
  EXPECT_EQ(sheet->error_message().toStdString(), kit::UserFriendlyError::message(refused));
  // The path stays out of the sentence.
  EXPECT_FALSE(sheet->error_message().contains("Plan copy"));
  // A failure adds neither "closed" nor "onDismiss", so the presenter is not told that the sheet
  // went away.
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"onResolve"}));

  sheet->select(DuplicateIdResolution::ignore);
  sheet->resolve();
  // A new try starts without the old sentence.
  EXPECT_FALSE(sheet->has_error());
  ASSERT_EQ(presenter.resolutions.size(), 2U);
  // The choice can be changed between tries: the first try asked for fixDisplaced, this one for
  // ignore.
  EXPECT_EQ(presenter.resolutions[1].resolution, DuplicateIdResolution::ignore);
  presenter.pending.answer({});
  EXPECT_TRUE(sheet->is_dismissed());
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"onResolve", "onResolve", "closed", "onDismiss"}));
}

TEST(DuplicateIdSheetTest, WithoutCallbacksBothButtonsOnlyClose) {
  for (const bool resolve : {true, false}) {
    // Empty callbacks are allowed. With no presenter to wait for, resolve counts as done at once
    // and closes the sheet just as cancel does.
    DuplicateIdSheetController sheet(sample(), {}, {});
    QSignalSpy closed(&sheet, &DuplicateIdSheetController::dismissRequested);
    if (resolve)
      sheet.resolve();
    else
      sheet.cancel();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(sheet.is_dismissed());
    EXPECT_FALSE(sheet.has_error());
  }
}

TEST(DuplicateIdSheetTest, APresenterThatLetsGoOfTheSheetWhileItWorksIsSafe) {
  Presenter presenter;
  auto sheet = presenter.sheet();
  sheet->resolve();
  // The sheet is destroyed while its call still waits. The answer that follows must find no sheet
  // to close, so neither "closed" nor "onDismiss" is added.
  sheet.reset();
  presenter.pending.answer({});
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"onResolve"}));
}

TEST(DuplicateIdGalleryHostTest, RecordsEachCallAndFailsOnlyTheCallItWasToldTo) {
  DuplicateIdGalleryHost host;
  host.open();
  ASSERT_NE(host.duplicate_id_sheet(), nullptr);
  EXPECT_EQ(host.duplicate_id_sheet()->conflict(), DuplicateIdGalleryHost::sample_conflict());

  // The failure is used up by one call: the flag is down again after the first resolve, and the
  // second can succeed.
  host.set_fails_next_call(true);
  host.duplicate_id_sheet()->select(DuplicateIdResolution::fixNewOwner);
  host.duplicate_id_sheet()->resolve();
  ASSERT_NE(host.duplicate_id_sheet(), nullptr);
  EXPECT_TRUE(host.duplicate_id_sheet()->has_error());
  EXPECT_FALSE(host.fails_next_call());

  // Held answers keep the second resolve waiting until answer is called. The first one was not
  // held and had already failed when resolve returned.
  host.set_holds_answers(true);
  host.duplicate_id_sheet()->resolve();
  EXPECT_EQ(host.waiting_answers(), 1);
  EXPECT_TRUE(host.duplicate_id_sheet()->is_resolving());
  host.answer();
  EXPECT_EQ(host.waiting_answers(), 0);
  // After a success the host lets go of its sheet, so code that holds the pointer must fetch it
  // again and check for null.
  EXPECT_EQ(host.duplicate_id_sheet(), nullptr);
  // The failed call is recorded as well, so two resolves stand before the one dismiss. The entries
  // use the stored raw value, not the button label.
  EXPECT_EQ(host.calls(), (QStringList{"resolve:sample-conflict:Generate new ID for new owner",
                                       "resolve:sample-conflict:Generate new ID for new owner", "dismiss"}));
}

TEST(DuplicateIdGalleryHostTest, AHeldResolutionEndsRefusedWhenTheHostGoes) {
  auto host = std::make_unique<DuplicateIdGalleryHost>();
  host->set_holds_answers(true);
  host->open();
  // A guarded pointer turns null when its object is deleted, so it can still be asked after the
  // host is gone. A plain pointer could not.
  QPointer<DuplicateIdSheetController> sheet = host->duplicate_id_sheet();
  sheet->resolve();
  ASSERT_TRUE(sheet->is_resolving());
  host.reset();
  EXPECT_TRUE(sheet.isNull());
}

}  // namespace
}  // namespace mw::test
