// The ping response dialog: how each kind of ping opens, the keys it
// takes, and the exact answer text it builds.

#include "tests/tui/context/context_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::tui {
namespace {

using testing::ch;
using testing::enter;
using testing::esc;
using testing::kind;
using testing::press;
using testing::shown;
using Strings = std::vector<std::string>;

// Options that are absent and options that are an empty list open different dialogs, which is why
// both are passed as optional and not as a plain vector. Tests set further fields, such as the
// defaults, on the returned ping.
PendingPingNotification ping(std::optional<std::string> input_type, std::optional<Strings> options = std::nullopt) {
  PendingPingNotification p;
  p.id = "p1";
  p.message = "Question?";
  p.input_type = std::move(input_type);
  p.options = std::move(options);
  return p;
}

PendingPingNotification questionnaire(std::vector<PingQuestion> questions) {
  auto p = ping("questions");
  p.questions = std::move(questions);
  return p;
}

// Keys go through Context::consume, not straight to the dialog, so the alert's place ahead of the
// dialog is tested as well. d() and line() dereference the optional dialog and may be used only
// after open().
class PingDialog : public ::testing::Test {
 protected:
  Context c_;

  PingResponseDialogContext& open(PendingPingNotification p) {
    // emplace destroys an earlier dialog and starts from the new ping alone, so one test can open
    // several in turn. An alert lives on the context and is not cleared by this.
    c_.ping_response_dialog.emplace(std::move(p));
    return *c_.ping_response_dialog;
  }
  PingResponseDialogContext& d() { return *c_.ping_response_dialog; }
  void type(std::string_view text) {
    // Each byte is sent as one key, so the text has to be ASCII. Expecting "None" for each also
    // catches a letter that would trigger an action instead of being typed.
    for (const char byte : text) EXPECT_EQ(shown(c_.consume(ch(static_cast<unsigned char>(byte)))), "None");
  }
  std::string line() { return std::string(d().typed_line()); }
  std::string alert() { return c_.alert_message.value_or(""); }
  // The alert is drawn over the dialog and takes the next key, which
  // closes it and does nothing else.
  void close_alert() {
    // Esc is the telling key here: had it reached the dialog, the result would be a close or
    // dismiss action and not "None".
    EXPECT_EQ(shown(c_.consume(esc())), "None");
    EXPECT_FALSE(c_.alert_message);
    EXPECT_TRUE(c_.ping_response_dialog) << "the dialog stays";
  }
};

TEST_F(PingDialog, WithoutAKindOrOptionsItTakesTextAndSendsTheFirstLine) {
  open(ping(std::nullopt));
  EXPECT_TRUE(d().text_focused);
  EXPECT_EQ(d().selected_option, std::nullopt);
  // The j is part of the test: in a choice it would move the highlight, here it must end up in the
  // text.
  type("hello j");
  press(c_, {{enter(), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), "hello j");
}

TEST_F(PingDialog, WithoutAKindButWithOptionsItIsAChoice) {
  open(ping(std::nullopt, Strings{"a", "b"}));
  EXPECT_EQ(d().selected_option, 0u);
  EXPECT_FALSE(d().text_focused);
  press(c_, {{ch(U'j'), "None"}, {enter(), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), "b");

  // An empty list still counts as having options, so this is a choice with nothing to choose.
  // Enter alerts and sends nothing, where a ping with no list at all would have opened a text
  // input.
  open(ping(std::nullopt, Strings{}));
  press(c_, {{enter(), "None"}});
  EXPECT_EQ(alert(), "No options available for this prompt. Dismiss it with Ctrl+d.");
  EXPECT_EQ(d().selected_response(), "");
}

TEST_F(PingDialog, ADefaultValueFillsOnlyATextOrSecretInput) {
  auto text = ping("text");
  text.default_value = "draft";
  open(text);
  EXPECT_EQ(line(), "draft");
  // The typed character lands after the default, so the cursor starts at its end and the user can
  // go on writing.
  type("!");
  EXPECT_EQ(d().selected_response(), "draft!");
  auto notice = ping("notify");
  notice.default_value = "draft";
  open(notice);
  EXPECT_EQ(line(), "");
}

TEST_F(PingDialog, ASecretAnswerIsMaskedAndKeepsNoUndoHistory) {
  open(ping("secure_text"));
  EXPECT_EQ(d().input.mask_char(), U'*');
  type("hunter2");
  // Seven characters were typed, so a failing undo means that no earlier state of the secret is
  // held, not that there was nothing to undo.
  EXPECT_FALSE(d().input.undo());
  EXPECT_EQ(line(), "hunter2");
  EXPECT_EQ(d().selected_response(), "hunter2");  // written as typed, as the file format has it
  open(ping("text"));
  EXPECT_EQ(d().input.mask_char(), std::nullopt);
}

// The default is compared with case. "production" matches none of the options, so the highlight
// falls back to the first one at index 0.
TEST_F(PingDialog, AChoiceOpensOnItsDefaultSelectionByExactText) {
  auto p = ping("choice", Strings{"Staging", "Production", "Nowhere"});
  p.default_selection = "Production";
  EXPECT_EQ(open(p).selected_option, 1u);
  p.default_selection = "production";
  EXPECT_EQ(open(p).selected_option, 0u);
}

TEST_F(PingDialog, AChoiceWrapsBothWays) {
  open(ping("choice", Strings{"a", "b", "c"}));
  press(c_, {{kind(KeyKind::Up), "None"}});
  EXPECT_EQ(d().selected_option, 2u);
  press(c_, {{kind(KeyKind::Down), "None"}});
  EXPECT_EQ(d().selected_option, 0u);
  press(c_, {{ch(U'x'), "None"}});  // nothing is typed into a choice
  EXPECT_EQ(line(), "");
}

// A text prompt with options has two places for the keys, the option list and the input. Moving
// down past the last option clears the highlight and focuses the input, and from then on j and k
// are text.
TEST_F(PingDialog, ATextPromptWithOptionsMovesIntoTheInputPastTheLastOption) {
  open(ping("text", Strings{"a", "b"}));
  EXPECT_TRUE(d().text_focused);
  press(c_, {{kind(KeyKind::Down), "None"}});  // typed: the input has the keys
  EXPECT_EQ(d().selected_option, std::nullopt);
  // The list state is set by hand, because with the input focused the arrows do not lead back to
  // the options.
  d().text_focused = false;
  d().selected_option = 1;
  press(c_, {{ch(U'j'), "None"}});
  EXPECT_EQ(d().selected_option, std::nullopt);
  EXPECT_TRUE(d().text_focused);
  press(c_, {{kind(KeyKind::Up), "None"}, {ch(U'k'), "None"}, {ch(U'j'), "None"}});
  EXPECT_EQ(d().selected_option, std::nullopt);
  EXPECT_EQ(line(), "kj");
  EXPECT_EQ(d().selected_response(), "kj");
}

// Up from index 0 goes to the input here, where a choice would wrap to the last option. The answer
// follows the focus: "a" while the option is highlighted, the typed text afterwards.
TEST_F(PingDialog, ANoticeHighlightsUpwardsIntoTheInputFromItsFirstOption) {
  open(ping("other", Strings{"a", "b"}));
  EXPECT_EQ(d().selected_option, 0u);
  EXPECT_FALSE(d().text_focused);
  EXPECT_EQ(d().selected_response(), "a");
  press(c_, {{kind(KeyKind::Up), "None"}});
  EXPECT_TRUE(d().text_focused);
  type("typed");
  EXPECT_EQ(d().selected_response(), "typed");
}

// Index 0 is yes and 1 is no. Enter sends the highlighted one, while y and n pick and send in one
// key. Building the action does not close the dialog, so the same one takes all the keys that
// follow.
TEST_F(PingDialog, AConfirmationSendsYesOrNo) {
  open(ping("confirmation"));
  press(c_, {{enter(), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), "yes");
  press(c_, {{ch(U'n'), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), "no");
  press(c_, {{ch(U'y'), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), "yes");
  press(c_, {{kind(KeyKind::Right), "None"}});
  EXPECT_EQ(d().selected_option, 1u);
  press(c_, {{ch(U'h'), "None"}});
  EXPECT_EQ(d().selected_option, 0u);
  // With two options a step left from 0 wraps to 1.
  press(c_, {{ch(U'h'), "None"}});
  EXPECT_EQ(d().selected_option, 1u);
  press(c_, {{KeyInput::ctrl(U'd'), "Tui(DismissPing)"}, {esc(), "Tui(ClosePingResponseDialog)"}});
}

TEST_F(PingDialog, AMultiSelectAnswersACompactJsonArrayInOptionOrder) {
  open(ping("multi_select", Strings{"a", "say \"hi\"\\", "c"}));
  EXPECT_EQ(d().selected_response(), "[]");
  // The highlight starts at 0: k wraps to 2, Space ticks "c", k moves to 1 and Space ticks the
  // quoted option. The answer still lists index 1 before 2, so it follows the options and not the
  // order of ticking.
  press(c_, {{ch(U'k'), "None"}, {ch(U' '), "None"}, {ch(U'k'), "None"}, {ch(U' '), "None"}});
  EXPECT_EQ(d().selected_response(), R"(["say \"hi\"\\","c"])");
  // The highlight is still on index 1, so this Space takes that tick away and leaves "c".
  press(c_, {{ch(U' '), "None"}, {enter(), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), "[\"c\"]");

  open(ping("multi_select"));
  EXPECT_EQ(d().selected_response(), "[]");
  press(c_, {{enter(), "None"}});
  EXPECT_EQ(alert(), "No options available for this prompt. Dismiss it with Ctrl+d.");
}

// A notice expects no answer, so Esc dismisses the ping itself; in a prompt such as a confirmation
// Esc only closes the dialog and leaves the ping unanswered.
TEST_F(PingDialog, ANoticeIsDismissedByEnterOrEscAndIgnoresTheRest) {
  open(ping("notify"));
  press(c_, {{ch(U'y'), "None"}, {KeyInput::ctrl(U'd'), "None"}, {kind(KeyKind::Down), "None"}});
  press(c_, {{enter(), "Tui(DismissPing)"}, {esc(), "Tui(DismissPing)"}});
}

TEST_F(PingDialog, CtrlDDismissesATextPromptAndDAloneIsTyped) {
  open(ping("text"));
  press(c_, {{ch(U'd'), "None"}, {KeyInput::ctrl(U'd'), "Tui(DismissPing)"}});
  EXPECT_EQ(line(), "d");
}

// Enter first checks the current question, then stores the answer and moves on, and the alert that
// follows states what the next question needs. Questions are asked in list order, q3 first, while
// the final answer is sorted by id.
TEST_F(PingDialog, AQuestionnaireAsksInTurnAndAlertsForTheQuestionAhead) {
  open(questionnaire({{.id = "q3", .label = "Name?", .kind = "text"},
                      {.id = "q1", .label = "Sure?", .kind = "confirmation"},
                      {.id = "q2", .label = "Which?", .kind = "choice", .options = Strings{"x", "y"}}}));
  EXPECT_TRUE(d().text_focused);
  type("   ");
  press(c_, {{enter(), "None"}});
  EXPECT_EQ(alert(), "Please answer the current question before continuing.");
  close_alert();
  EXPECT_EQ(d().current_question, 0u);
  // The three blanks from before are still in the field, so it now holds them followed by " Ada ";
  // the stored answer is trimmed to "Ada".
  type(" Ada ");
  press(c_, {{enter(), "None"}});
  EXPECT_EQ(alert(), "Choose yes or no before continuing.");
  close_alert();
  EXPECT_EQ(d().current_question, 1u);
  EXPECT_EQ(line(), "");  // a fresh input for the next question
  EXPECT_EQ(d().selected_option, 0u);
  // Inside a questionnaire n only moves the highlight to no and Enter confirms it, unlike in a
  // lone confirmation, where n sends at once.
  press(c_, {{ch(U'n'), "None"}, {enter(), "None"}});
  EXPECT_EQ(alert(), "Select an option before continuing.");
  close_alert();
  EXPECT_EQ(d().selected_option, 0u);
  press(c_, {{ch(U'j'), "None"}, {enter(), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), R"({"q1":"no","q2":"y","q3":"Ada"})");
}

TEST_F(PingDialog, TheNoOfAChoiceCarriesIntoAConfirmation) {
  open(questionnaire({{.id = "a", .label = "Which?", .kind = "choice", .options = Strings{"x", "y"}},
                      {.id = "b", .label = "Sure?", .kind = "confirmation"}}));
  press(c_, {{kind(KeyKind::Down), "None"}, {enter(), "None"}});
  // The highlight at index 1 is kept when a confirmation follows. Index 1 means no there, so Enter
  // without another key answers "no".
  EXPECT_EQ(d().selected_option, 1u);
  close_alert();
  press(c_, {{enter(), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), R"({"a":"y","b":"no"})");
}

// In a text question every letter is the answer's, j and k as well; the
// arrows still move in the questions with options.
TEST_F(PingDialog, EveryLetterIsTypedIntoATextQuestion) {
  open(questionnaire({{.id = "a", .label = "Name?", .kind = "text"},
                      {.id = "b", .label = "Which?", .kind = "choice", .options = Strings{"x", "y", "z"}}}));
  // The text is made of keys that move, toggle or answer in other kinds of question; all of them
  // must arrive as typed.
  type("jkhy nd");
  press(c_, {{kind(KeyKind::Up), "None"}, {kind(KeyKind::Down), "None"}});
  EXPECT_EQ(line(), "jkhy nd");
  press(c_, {{enter(), "None"}});
  close_alert();
  // From 0 the highlight goes to 1, then 2, then back to 1, which is "y".
  press(c_, {{ch(U'j'), "None"}, {kind(KeyKind::Down), "None"}, {ch(U'k'), "None"}});
  EXPECT_EQ(d().selected_option, 1u);
  press(c_, {{enter(), "Tui(SendPingResponse)"}});
  EXPECT_EQ(d().selected_response(), R"({"a":"jkhy nd","b":"y"})");
}

// A question of kind "choice" with multi_select set behaves like one of kind "multi_select": Space
// ticks, Enter needs at least one tick, and the stored answer is a list even for one option.
TEST_F(PingDialog, AMultiSelectQuestionAnswersAnArrayAndNeedsOneToggle) {
  open(
      questionnaire({{.id = "z", .label = "Pick", .kind = "choice", .options = Strings{"a", "b"}, .multi_select = true},
                     {.id = "m", .label = "More", .kind = "multi_select"},
                     {.id = "t", .label = "Last", .kind = "text"}}));
  press(c_, {{enter(), "None"}});
  EXPECT_EQ(alert(), "Select at least one option before continuing.");
  close_alert();
  press(c_, {{ch(U' '), "None"}, {ch(U'j'), "None"}, {ch(U' '), "None"}, {enter(), "None"}});
  EXPECT_EQ(alert(), "No options available for this question.");
  close_alert();
  EXPECT_EQ(d().current_question, 1u);
  press(c_, {{enter(), "None"}});  // cannot be answered: it stays, and says so again
  EXPECT_EQ(alert(), "No options available for this question.");
  close_alert();
  EXPECT_EQ(d().current_question, 1u);
  // With no options the second question blocks the way to the third, so dismissing has to keep
  // working. The answer list then holds the first question's entry alone.
  EXPECT_EQ(shown(c_.consume(KeyInput::ctrl(U'd'))), "Tui(DismissPing)");
  ASSERT_EQ(d().answers.size(), 1u);
  EXPECT_EQ(d().answers[0].second, (PingResponseDialogContext::Answer{Strings{"a", "b"}}));
}

TEST_F(PingDialog, AnswersAreKeyedInByteOrderAndEscapedTheLaterOfOneIdWinning) {
  auto& dialog = open(questionnaire({}));
  // The answers are set directly, since building the text depends on them and not on the
  // questions. In byte order "B" (0x42) comes before "a" (0x61), and of the two entries for "b"
  // the later "3" is kept.
  dialog.answers = {
      {"b", std::string("2")}, {"B", std::string("line\n\"x\"")}, {"a", Strings{"p", "q"}}, {"b", std::string("3")}};
  EXPECT_EQ(dialog.selected_response(), R"({"B":"line\n\"x\"","a":["p","q"],"b":"3"})");
  press(c_, {{enter(), "None"}});
  EXPECT_EQ(alert(), "No questions available for this prompt. Dismiss it with Ctrl+d.");
}

TEST_F(PingDialog, EventsGoToTheDialogAheadOfTheScreens) {
  open(ping("text"));
  c_.screen = Screen::Notebook;
  // route is used here because it names the layer that took the key; the typed q then confirms
  // that the dialog also acted on it.
  EXPECT_EQ(c_.route(ch(U'q')).by, Layer::PingResponse);
  EXPECT_EQ(line(), "q");
}

}  // namespace
}  // namespace mw::tui
