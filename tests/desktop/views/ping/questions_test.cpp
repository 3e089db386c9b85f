// Several questions in one ping, stepped or as an accordion: progress, the
// message, what counts as answered, and the one JSON object sent.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/map_codec.hpp"
#include "desktop/views/windows/ping/questions_answer.hpp"
#include "tests/desktop/views/ping/answer_sheet_test_support.hpp"

namespace mw::test {
namespace questions_tests {

using answer_sheets::ping_of;
using answer_sheets::Presenter;
using views::ping::QuestionsAnswer;

// Drives a QuestionsAnswer form through its public calls and checks what it shows and what reaches
// a Presenter. A test builds questions with the two helpers, hands the form a ManualClock and the
// presenter's respond and dismiss actions, then sets answers by question index. Those answers
// decide whether the form may step on or submit, and a submit that is allowed arrives in
// presenter.responses as JSON text. The clock and the presenter are declared before the form that
// is given them, so they outlive it.
models::NotificationQuestion question(std::string id, std::string type,
                                      std::optional<std::vector<std::string>> options = std::nullopt,
                                      std::optional<bool> multi_select = std::nullopt) {
  // The id is copied, not moved, because the label's initializer reads it afterwards; designated
  // initializers run in the order written. Moving it here would leave the label built from a
  // moved-from string. For the id "b" the label is "Label of b".
  return models::NotificationQuestion{.id = id,
                                      .label = "Label of " + id,
                                      .type = std::move(type),
                                      .options = std::move(options),
                                      .multi_select = multi_select};
}

// Starts from the shared sample ping of type "questions" and fills in the two fields these tests
// vary. The questions field is set even for an empty vector, so a ping with no list at all needs a
// reset afterwards, as in NoQuestionsLeavesOnlyDismiss.
models::AgentNotification questions_ping(const ManualClock& clock, std::vector<models::NotificationQuestion> questions,
                                         std::optional<std::string> mode = std::nullopt) {
  auto ping = ping_of("questions", clock);
  ping.questions = std::move(questions);
  ping.mode = std::move(mode);
  return ping;
}

// Unreadable text records a failure with the text itself and gives an empty map, so the caller can
// go on to its own comparison without dereferencing a failed read.
std::map<std::string, std::string> read_object(const std::string& text) {
  auto read = json::read<std::map<std::string, std::string>>(text);
  EXPECT_TRUE(read) << text;
  return read ? *read : std::map<std::string, std::string>{};
}

// Only the exact lower-case "accordion" gives the accordion; another spelling, an unknown word or
// no mode falls back to stepping. Having no questions outranks the mode: "accordion" without
// questions is "empty".
TEST(PingQuestionsAnswer, TheModeChoosesTheLayout) {
  ManualClock clock;
  struct Case {
    std::optional<std::string> mode;
    bool has_questions;
    const char* layout;
  };
  const std::vector<Case> cases = {
      {"accordion", true, "accordion"}, {"Accordion", true, "stepped"}, {"wizard", true, "stepped"},
      {std::nullopt, true, "stepped"},  {"accordion", false, "empty"},  {std::nullopt, false, "empty"},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    std::vector<models::NotificationQuestion> questions;
    // Without this push the ping carries a list that is present but empty, which is a different
    // input from an absent list and must give the same "empty" layout.
    if (c.has_questions) questions.push_back(question("q1", "text"));
    QuestionsAnswer form(questions_ping(clock, questions, c.mode), clock, presenter.respond_action(),
                         presenter.dismiss_action());
    EXPECT_EQ(form.layout(), QString::fromUtf8(c.layout)) << c.mode.value_or("(none)");
  }
}

// Walks two steps forward and one back. Next belongs to the first step and Submit to the last, and
// both stay blocked until the step on show is answered.
TEST(PingQuestionsAnswer, SteppingShowsProgressAndTheMessageOnlyOnTheFirstStep) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(questions_ping(clock, {question("name", "text"), question("ok", "confirmation")}), clock,
                       presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(form.shows_progress());
  // The first number starts at 0 and is 1 on the second step once the first question is answered,
  // so it is not a step number counted from one.
  EXPECT_EQ(form.progress_text(), QStringLiteral("0 of 2"));
  EXPECT_TRUE(form.shows_message());
  EXPECT_FALSE(form.shows_back());
  EXPECT_TRUE(form.shows_next());
  EXPECT_FALSE(form.can_go_next());
  EXPECT_FALSE(form.shows_submit());
  // Calling next directly, as a stray key press might, must be refused by the form itself; a
  // disabled button alone would not hold the step at 0.
  form.next();
  EXPECT_EQ(form.current_step(), 0);

  form.setAnswer(0, QStringLiteral("Ada"));
  EXPECT_TRUE(form.can_go_next());
  form.next();
  EXPECT_EQ(form.current_step(), 1);
  EXPECT_EQ(form.progress_text(), QStringLiteral("1 of 2"));
  EXPECT_FALSE(form.shows_message());
  EXPECT_TRUE(form.shows_back());
  EXPECT_FALSE(form.shows_next());
  EXPECT_TRUE(form.shows_submit());
  // The first answer does not carry over: the last step has its own unanswered question, so Submit
  // is visible but still disabled.
  EXPECT_FALSE(form.can_submit());

  form.back();
  EXPECT_EQ(form.current_step(), 0);
  EXPECT_TRUE(form.shows_message());
  // Going back keeps what was typed, so the first step is already answered and can be left again
  // without retyping.
  EXPECT_EQ(form.answer(0), QStringLiteral("Ada"));
  EXPECT_TRUE(form.can_go_next());
}

// The only step is both first and last, so Submit stands in for Next from the start, and there is
// nothing to go back to or to count.
TEST(PingQuestionsAnswer, ASingleQuestionHasNoProgressNoBackNoNext) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(questions_ping(clock, {question("q", "text")}), clock, presenter.respond_action(),
                       presenter.dismiss_action());
  EXPECT_FALSE(form.shows_progress());
  EXPECT_FALSE(form.shows_back());
  EXPECT_FALSE(form.shows_next());
  EXPECT_TRUE(form.shows_submit());
}

// With no steps, the message and Submit are both there from the beginning, where the stepped
// layout shows them on its first and last step.
TEST(PingQuestionsAnswer, TheAccordionShowsEverythingAtOnce) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(
      questions_ping(clock, {question("a", "text"), question("b", "text"), question("c", "text")}, "accordion"), clock,
      presenter.respond_action(), presenter.dismiss_action());
  EXPECT_FALSE(form.shows_progress());
  EXPECT_TRUE(form.shows_message());
  EXPECT_FALSE(form.shows_back());
  EXPECT_FALSE(form.shows_next());
  EXPECT_TRUE(form.shows_submit());
  EXPECT_EQ(form.question_count(), 3);
  EXPECT_EQ(form.questionLabel(1), QStringLiteral("Label of b"));
}

// Each row is asked as the only question of its own form. Text must hold something besides blanks,
// while a multi-select answer must be a JSON list of strings with at least one entry. So "[]" is
// empty, "A" is not a list and "[1]" holds a number, and all three count as unanswered. The
// multi_select flag matters only together with the exact type "choice": "Choice" with the flag set
// accepts a plain "A".
TEST(PingQuestionsAnswer, WhatCountsAsAnswered) {
  ManualClock clock;
  struct Case {
    models::NotificationQuestion asked;
    std::optional<std::string> answer;
    bool answered;
  };
  const std::vector<std::string> abc = {"A", "B", "C"};
  const std::vector<Case> cases = {
      {question("t", "text"), std::nullopt, false},
      {question("t", "text"), "", false},
      {question("t", "text"), " \n\t ", false},
      {question("t", "text"), "  padded  ", true},
      {question("c", "confirmation"), "no", true},
      {question("s", "choice", abc), "B", true},
      {question("m", "choice", abc, true), "[]", false},
      {question("m", "choice", abc, true), " [\"A\"] ", true},
      {question("m", "choice", abc, true), "A", false},
      {question("m", "choice", abc, true), "[1]", false},
      {question("m", "choice", abc, false), "A", true},
      {question("x", "confirmation", std::nullopt, true), "yes", true},
      {question("x", "Choice", abc, true), "A", true},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    QuestionsAnswer form(questions_ping(clock, {c.asked}), clock, presenter.respond_action(),
                         presenter.dismiss_action());
    // A missing answer skips the call, which keeps a question that was never touched apart from
    // one that was set to an empty string.
    if (c.answer) form.setAnswer(0, QString::fromStdString(*c.answer));
    EXPECT_EQ(form.isAnswered(0), c.answered) << c.asked.type << " " << c.answer.value_or("(none)");
    // With a single question the submit rule comes down to that question being answered, so both
    // checks expect the same value.
    EXPECT_EQ(form.can_submit(), c.answered) << c.asked.type << " " << c.answer.value_or("(none)");
  }
}

// Only "choice" looks at multi_select; confirmation and text ignore it. A type that does not match
// exactly, such as "Choice", is shown as text, so an unfamiliar type can still be answered.
TEST(PingQuestionsAnswer, TheKindFollowsTheTypeExactly) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(questions_ping(clock, {question("a", "choice", std::vector<std::string>{"x"}, true),
                                              question("b", "choice", std::vector<std::string>{"x"}),
                                              question("c", "confirmation", std::nullopt, true),
                                              question("d", "text", std::nullopt, true), question("e", "Choice")}),
                       clock, presenter.respond_action(), presenter.dismiss_action());
  const QStringList kinds = {form.questionKind(0), form.questionKind(1), form.questionKind(2), form.questionKind(3),
                             form.questionKind(4)};
  EXPECT_EQ(kinds, (QStringList{"multi_choice", "single_choice", "confirmation", "text", "text"}));
}

// The stored list follows the order of the options, not of the clicks: ticking C and then A gives
// ["A","C"]. It runs once per layout, since "wizard" is not a known mode and falls back to
// stepping.
TEST(PingQuestionsAnswer, TickedOptionsAreKeptInTheOptionsOrder) {
  ManualClock clock;
  for (const auto* mode : {"accordion", "wizard"}) {
    Presenter presenter;
    QuestionsAnswer form(
        questions_ping(clock, {question("pick", "choice", std::vector<std::string>{"A", "B", "C"}, true)}, mode), clock,
        presenter.respond_action(), presenter.dismiss_action());
    form.toggleOption(0, QStringLiteral("C"));
    form.toggleOption(0, QStringLiteral("A"));
    EXPECT_TRUE(form.isOptionSelected(0, QStringLiteral("A")));
    EXPECT_FALSE(form.isOptionSelected(0, QStringLiteral("B")));
    EXPECT_EQ(form.answer(0), QStringLiteral(R"(["A","C"])")) << mode;
    form.submit();
    ASSERT_EQ(presenter.responses.size(), 1U) << mode;
    // A multi-select answer travels as a string that itself contains JSON, hence the escaped
    // quotes. A reader has to decode the outer object first and then the value of "pick".
    EXPECT_EQ(presenter.responses.front(), R"({"pick":"[\"A\",\"C\"]"})") << mode;

    form.toggleOption(0, QStringLiteral("C"));
    EXPECT_EQ(form.answer(0), QStringLiteral(R"(["A"])"));
    form.toggleOption(0, QStringLiteral("A"));
    // Unticking the last option leaves the text "[]" rather than an empty string, so the answered
    // check has to look inside the list.
    EXPECT_EQ(form.answer(0), QStringLiteral("[]"));
    EXPECT_FALSE(form.isAnswered(0));
  }
}

// An answer that cannot be decoded is treated as nothing ticked. The next toggle then replaces the
// whole text, so "not json" becomes ["B"] and none of the old text survives.
TEST(PingQuestionsAnswer, AnUndecodableMultiSelectAnswerStartsAFreshList) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(questions_ping(clock, {question("m", "choice", std::vector<std::string>{"A", "B"}, true)}),
                       clock, presenter.respond_action(), presenter.dismiss_action());
  form.setAnswer(0, QStringLiteral("not json"));
  EXPECT_FALSE(form.isOptionSelected(0, QStringLiteral("A")));
  form.toggleOption(0, QStringLiteral("B"));
  EXPECT_EQ(form.answer(0), QStringLiteral(R"(["B"])"));
}

TEST(PingQuestionsAnswer, SubmitSendsOneCompactObjectOfEveryQuestion) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(questions_ping(clock,
                                      {question("name", "text"), question("ok", "confirmation"),
                                       question("env", "choice", std::vector<std::string>{"dev", "prod"}),
                                       question("regions", "choice", std::vector<std::string>{"eu", "us"}, true)},
                                      "accordion"),
                       clock, presenter.respond_action(), presenter.dismiss_action());
  // The padding and the inner quotes are there on purpose: blanks are ignored when deciding
  // whether the question is answered, but the text is sent exactly as typed.
  form.setAnswer(0, QStringLiteral(" Ada \"the\" first "));
  form.setAnswer(1, QStringLiteral("yes"));
  form.setAnswer(2, QStringLiteral("prod"));
  EXPECT_FALSE(form.can_submit());
  // Three of the four questions are answered, so this submit must send nothing; a partial object
  // never reaches the presenter.
  form.submit();
  EXPECT_TRUE(presenter.responses.empty());
  // Ticked in reverse, us before eu, so that the list expected below also proves the ordering by
  // options.
  form.toggleOption(3, QStringLiteral("us"));
  form.toggleOption(3, QStringLiteral("eu"));
  ASSERT_TRUE(form.can_submit());
  form.submit();
  ASSERT_EQ(presenter.responses.size(), 1U);
  const std::string& sent = presenter.responses.front();
  // Compactness is checked on the raw text, which works because none of the answers contains a
  // colon followed by a space or a line break. The contents are then compared as a map, so the
  // order of the keys does not matter.
  EXPECT_EQ(sent.find(": "), std::string::npos);
  EXPECT_EQ(sent.find('\n'), std::string::npos);
  EXPECT_EQ(read_object(sent),
            (std::map<std::string, std::string>{
                {"name", " Ada \"the\" first "}, {"ok", "yes"}, {"env", "prod"}, {"regions", R"(["eu","us"])"}}));
}

// Answers are kept by question id, not by position. Setting index 1 therefore fills index 0 as
// well, both questions count as answered at once, and the object has a single "same" key.
TEST(PingQuestionsAnswer, QuestionsSharingAnIdShareOneAnswer) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(questions_ping(clock, {question("same", "text"), question("same", "text")}, "accordion"), clock,
                       presenter.respond_action(), presenter.dismiss_action());
  form.setAnswer(1, QStringLiteral("shared"));
  EXPECT_EQ(form.answer(0), QStringLiteral("shared"));
  form.submit();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{R"({"same":"shared"})"});
}

// Expiry blocks only the answer. Submit does nothing once the hour has passed, but dismissing
// still goes through so that the ping can be cleared away.
TEST(PingQuestionsAnswer, SubmitIsDisabledWhenExpiredInBothModes) {
  ManualClock clock;
  for (const std::optional<std::string>& mode :
       {std::optional<std::string>("accordion"), std::optional<std::string>()}) {
    Presenter presenter;
    QuestionsAnswer form(questions_ping(clock, {question("q", "text")}, mode), clock, presenter.respond_action(),
                         presenter.dismiss_action());
    form.setAnswer(0, QStringLiteral("answer"));
    EXPECT_TRUE(form.can_submit());
    clock.advance(std::chrono::hours(1));
    // Nothing was called on the form since the clock moved, so the changed result shows that
    // expiry is worked out from the clock when asked, not stored with the answer.
    EXPECT_FALSE(form.can_submit());
    form.submit();
    EXPECT_TRUE(presenter.responses.empty());
    form.dismiss();
    EXPECT_EQ(presenter.dismissals, 1);
    // Both rounds share one clock, so it goes back to where this round began and the second mode
    // starts from the same time.
    clock.advance(-std::chrono::hours(1));
  }
}

// Moving between steps and editing stay possible while an answer is under way, but what is sent is
// fixed at the moment of submitting.
TEST(PingQuestionsAnswer, WhileSubmittingTheFormStaysLive) {
  ManualClock clock;
  Presenter presenter;
  // Holding keeps the response pending until release, which gives the test time to use the form
  // while it is sending.
  presenter.hold = true;
  QuestionsAnswer form(questions_ping(clock, {question("a", "text"), question("b", "text")}), clock,
                       presenter.respond_action(), presenter.dismiss_action());
  form.setAnswer(0, QStringLiteral("one"));
  form.next();
  form.setAnswer(1, QStringLiteral("two"));
  form.submit();
  EXPECT_TRUE(form.is_responding());
  EXPECT_EQ(form.send_label(), QStringLiteral("Sending..."));
  EXPECT_FALSE(form.can_submit());
  form.back();
  EXPECT_EQ(form.current_step(), 0);
  EXPECT_FALSE(form.shows_submit());
  form.setAnswer(0, QStringLiteral("changed"));
  // A second submit during sending must not queue another response. The single response checked
  // below still has "one" for the first question, although the field now says "changed".
  form.submit();
  presenter.release();
  EXPECT_FALSE(form.is_responding());
  EXPECT_EQ(form.send_label(), QStringLiteral("Submit"));
  ASSERT_EQ(presenter.responses.size(), 1U);
  EXPECT_EQ(read_object(presenter.responses.front()), (std::map<std::string, std::string>{{"a", "one"}, {"b", "two"}}));
}

TEST(PingQuestionsAnswer, NoQuestionsLeavesOnlyDismiss) {
  ManualClock clock;
  Presenter presenter;
  auto ping = questions_ping(clock, {});
  // Removes the list altogether, the other way of having no questions; the layout test covers a
  // list that is present but empty.
  ping.questions.reset();
  QuestionsAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(form.layout(), QStringLiteral("empty"));
  EXPECT_TRUE(form.shows_message());
  EXPECT_FALSE(form.shows_submit());
  EXPECT_FALSE(form.can_submit());
  // Submit is hidden here, yet the call itself must also be harmless: without questions it sends
  // nothing, not even an empty object.
  form.submit();
  EXPECT_TRUE(presenter.responses.empty());
  EXPECT_EQ(form.navigation_title(), QStringLiteral("Questions"));
}

// With no options to pick, the first step stays unanswered, and because next is refused on an
// unanswered step the text question behind it is not reached.
TEST(PingQuestionsAnswer, AChoiceWithoutOptionsCanNeverBeAnswered) {
  ManualClock clock;
  Presenter presenter;
  QuestionsAnswer form(questions_ping(clock, {question("c", "choice"), question("d", "text")}), clock,
                       presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(form.questionOptions(0).isEmpty());
  EXPECT_FALSE(form.can_go_next());
  form.next();
  EXPECT_EQ(form.current_step(), 0);
}

}  // namespace questions_tests
}  // namespace mw::test
