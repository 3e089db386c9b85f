// The malformed front matter sheet: its options and the resolve button's
// label and look for each; Return does nothing until an option was chosen;
// a chosen repair is awaited, runs once and never ignores; a failed one
// keeps the sheet open with its sentence; Ignore and Cancel close it and
// tell the presenter in order; the gallery's host records both.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/files/file_problems_gallery_host.hpp"
#include "desktop/views/sheets/files/parse_error_controller.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"

namespace mw::test::parse_error_sheet {
namespace {

using views::sheets::ParseError;
using views::sheets::ParseErrorAction;
using views::sheets::ParseErrorController;

// The fixture opens its sheets on this one error, so the tests can compare what the callbacks
// received with it as a whole.
const ParseError standup{"parse-1", "/notes/Journal/standup.md", "did not find expected key at line 4, column 3"};

// A sheet whose presenter records, in order, what it was told; a repair
// waits until the test answers it.
class ParseErrorTest : public ::testing::Test {
 protected:
  // Builds a sheet whose callbacks write into this fixture. With false the repair and ignore
  // actions stay default-constructed, while the dismiss callback is still passed, so closing can
  // be observed either way. The callbacks hold the fixture's address; the tests keep the sheet in
  // a local, which is gone before the fixture is.
  std::unique_ptr<ParseErrorController> sheet(bool with_callbacks = true) {
    ParseErrorController::RepairAction repair;
    ParseErrorController::IgnoreAction ignore;
    if (with_callbacks) {
      // A coroutine lambda does not keep its captures or a reference parameter alive in its frame.
      // Both are used here only up to the wait; code added after the co_await must not touch them.
      repair = [this](const ParseError& error) -> state::ProviderTask<void> {
        told_.push_back("repair " + error.path);
        repaired_.push_back(error);
        co_return co_await repair_calls_.push();
      };
      ignore = [this](const ParseError& error) {
        told_.push_back("ignore " + error.path);
        ignored_.push_back(error);
      };
    }
    return std::make_unique<ParseErrorController>(standup, std::move(repair), std::move(ignore),
                                                  [this] { told_.push_back("dismiss"); });
  }

  PendingCalls<void> repair_calls_;
  // Repairs, ignores and dismissals share this one list so that the order between them can be
  // checked; the two lists below keep the whole error instead of only its path.
  std::vector<std::string> told_;
  std::vector<ParseError> repaired_;
  std::vector<ParseError> ignored_;
};

TEST_F(ParseErrorTest, EachOptionHasItsTitleDescriptionAndResolveButton) {
  auto open = sheet();
  EXPECT_EQ(open->path(), QString::fromStdString(standup.path));
  EXPECT_EQ(open->error_message(), QString::fromStdString(standup.error_message));
  EXPECT_EQ(ParseErrorController::option_titles(),
            (QStringList{QStringLiteral("Repair frontmatter"), QStringLiteral("Ignore")}));
  EXPECT_EQ(ParseErrorController::option_descriptions(),
            (QStringList{QStringLiteral("Strips corrupted YAML and injects fresh Marblewick metadata. Warning: Any "
                                        "custom frontmatter (title, tags) will be lost."),
                         QStringLiteral("Leaves the file as-is. You must manually fix the YAML syntax in an editor "
                                        "before it can be indexed.")}));

  // Repair is selected at open, but not chosen.
  EXPECT_EQ(open->selected_action(), ParseErrorAction::repair);
  // Selected and chosen are separate states: the button shows what is selected, while Return also
  // needs a choice.
  EXPECT_FALSE(open->has_chosen());
  struct Case {
    ParseErrorAction action;
    const char* label;
    const char* variant;
  };
  // Ignore goes first because repair is already selected at open. In this order both passes really
  // change the selection, and one signal is expected from each.
  for (const auto& [action, label, variant] : {Case{ParseErrorAction::ignore, "Ignore", "secondary"},
                                               Case{ParseErrorAction::repair, "Repair File", "primary"}}) {
    QSignalSpy changed(open.get(), &ParseErrorController::selectedActionChanged);
    open->choose_action(action);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(open->selected_action(), action);
    EXPECT_TRUE(open->has_chosen());
    EXPECT_EQ(open->resolve_text(), QString::fromUtf8(label));
    EXPECT_EQ(open->resolve_variant(), QString::fromUtf8(variant));
  }
}

TEST_F(ParseErrorTest, ReturnRightAfterOpeningDoesNothing) {
  auto open = sheet();
  open->resolveByReturn();
  // A second press must do nothing either: the first one does not count as choosing.
  open->resolveByReturn();
  EXPECT_TRUE(told_.empty());
  EXPECT_EQ(repair_calls_.waiting(), 0U);
  EXPECT_TRUE(open->is_open());
}

TEST_F(ParseErrorTest, AChosenRepairThenReturnRepairsOnceAndNeverIgnores) {
  auto open = sheet();
  // The index follows the order of option_titles, 0 for repair and 1 for ignore. Repair was
  // selected already, but picking it explicitly is what lets Return through.
  open->choose(0);
  open->resolveByReturn();
  ASSERT_EQ(repair_calls_.waiting(), 1U);
  EXPECT_EQ(repaired_, std::vector<ParseError>{standup});

  // While it runs the sheet waits: nothing else gets through.
  EXPECT_TRUE(open->is_resolving());
  EXPECT_TRUE(open->is_open());
  // Return, the button, Cancel and another option are each tried while the repair is out. None may
  // start a second repair, close the sheet or move the selection.
  open->resolveByReturn();
  open->resolve();
  open->cancel();
  open->choose(1);
  EXPECT_EQ(repair_calls_.waiting(), 1U);
  EXPECT_EQ(open->selected_action(), ParseErrorAction::repair);
  EXPECT_TRUE(open->is_open());

  // The spy starts only now, so it counts the closing alone.
  QSignalSpy closed(open.get(), &ParseErrorController::isOpenChanged);
  // The answer resumes the sheet inside this call, so its new state can be checked on the next
  // line without an event loop.
  repair_calls_.answer({});
  EXPECT_FALSE(open->is_open());
  EXPECT_FALSE(open->is_resolving());
  EXPECT_EQ(closed.count(), 1);
  // A single dismiss also shows that the cancel tried during the repair was dropped, not kept for
  // later.
  EXPECT_EQ(told_, (std::vector<std::string>{"repair " + standup.path, "dismiss"}));
  EXPECT_TRUE(ignored_.empty());
}

TEST_F(ParseErrorTest, AFailedRepairKeepsTheSheetOpenWithItsSentence) {
  auto open = sheet();
  // Unlike Return, the button works without a choice and takes the option selected at open, here
  // the repair.
  open->resolve();
  const models::MarblewickError refused{models::MarblewickErrorKind::database, "snapshot insert failed: disk I/O"};
  repair_calls_.fail(refused);
  EXPECT_TRUE(open->is_open());
  EXPECT_FALSE(open->is_resolving());
  // The expected sentence is made from the same error by the kit's function, so a change of
  // wording there does not break this test.
  EXPECT_EQ(open->failure_message(), QString::fromUtf8(kit::UserFriendlyError::message(refused)));
  EXPECT_EQ(told_, std::vector<std::string>{"repair " + standup.path});

  // Trying again clears the sentence; a success then closes.
  open->resolve();
  // Checked while the second repair still waits: the old sentence goes when the retry starts, not
  // when it succeeds.
  EXPECT_TRUE(open->failure_message().isEmpty());
  repair_calls_.answer({});
  EXPECT_FALSE(open->is_open());
  EXPECT_EQ(told_.back(), "dismiss");
}

TEST_F(ParseErrorTest, IgnoreTellsThePresenterThenCloses) {
  auto open = sheet();
  open->choose_action(ParseErrorAction::ignore);
  open->resolveByReturn();
  EXPECT_EQ(ignored_, std::vector<ParseError>{standup});
  EXPECT_EQ(told_, (std::vector<std::string>{"ignore " + standup.path, "dismiss"}));
  EXPECT_EQ(repair_calls_.waiting(), 0U);
  EXPECT_FALSE(open->is_open());
}

TEST_F(ParseErrorTest, CancelOnlyCloses) {
  auto open = sheet();
  open->choose_action(ParseErrorAction::ignore);
  open->cancel();
  open->cancel();
  // Once closed, the sheet takes nothing more. The second cancel adds no further dismiss, and
  // resolving with Ignore selected does not reach the ignore callback.
  open->resolve();
  EXPECT_EQ(told_, std::vector<std::string>{"dismiss"});
  EXPECT_FALSE(open->is_open());
}

TEST_F(ParseErrorTest, WithoutCallbacksResolvingStillCloses) {
  for (const ParseErrorAction action : views::sheets::all_parse_error_actions) {
    auto open = sheet(false);
    open->choose_action(action);
    open->resolve();
    EXPECT_FALSE(open->is_open());
  }
  // Both sheets of the loop write to the same fixture, so there is one dismiss for each action.
  EXPECT_EQ(told_, (std::vector<std::string>{"dismiss", "dismiss"}));
}

TEST(ParseErrorActionTest, OnlyTheExactTitlesGiveAnAction) {
  const std::vector<std::pair<std::string_view, std::optional<ParseErrorAction>>> cases{
      {"Repair frontmatter", ParseErrorAction::repair},
      {"Ignore", ParseErrorAction::ignore},
      {"Repair Frontmatter", std::nullopt},
      {"ignore", std::nullopt},
      {" Ignore", std::nullopt},
      {"Repair File", std::nullopt},
      {"", std::nullopt},
  };
  // The match heeds case and spaces. "Repair File" gives nothing because it is the button's label,
  // not an option's title.
  for (const auto& [raw, action] : cases) {
    EXPECT_EQ(views::sheets::parse_error_action_from(raw), action) << raw;
  }
}

TEST(FileProblemsGalleryHostTest, ItRecordsTheParseErrorSheetsCallsAndFailsWhenAsked) {
  views::sheets::FileProblemsGalleryHost host;
  auto* open = qobject_cast<ParseErrorController*>(host.parse_error_sheet());
  ASSERT_NE(open, nullptr);
  const QString path = QString::fromStdString(host.sample_parse_error().path);
  EXPECT_TRUE(path.startsWith(host.folder()));

  // While this is set the host's repair fails, yet the call is still recorded; that is why
  // onRepair is expected twice below, followed by one dismissal.
  host.set_fail_calls(true);
  open->resolve();
  EXPECT_TRUE(open->is_open());
  EXPECT_FALSE(open->failure_message().isEmpty());
  host.set_fail_calls(false);
  open->resolve();
  EXPECT_FALSE(open->is_open());
  EXPECT_EQ(host.calls(), (QStringList{QStringLiteral("onRepair ") + path, QStringLiteral("onRepair ") + path,
                                       QStringLiteral("onDismiss Malformed Frontmatter")}));

  // A new sheet replaces the closed one and starts over at an unchosen repair.
  host.clearCalls();
  host.openParseErrorFor(QStringLiteral("/x/y.md"), QStringLiteral("bad"));
  // The pointer has to be fetched again, since the earlier one refers to the sheet that was just
  // replaced.
  open = qobject_cast<ParseErrorController*>(host.parse_error_sheet());
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->is_open());
  EXPECT_FALSE(open->has_chosen());
  open->choose_action(ParseErrorAction::ignore);
  open->resolve();
  EXPECT_EQ(host.calls(),
            (QStringList{QStringLiteral("onIgnore /x/y.md"), QStringLiteral("onDismiss Malformed Frontmatter")}));
}

}  // namespace
}  // namespace mw::test::parse_error_sheet
