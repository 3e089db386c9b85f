// The yes-or-no card and the one-option form: what each sends, what Escape
// does, and which defaults and options they take.

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaObject>

#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/choice_answer.hpp"
#include "desktop/views/windows/ping/confirmation_answer.hpp"
#include "tests/desktop/views/ping/answer_sheet_test_support.hpp"

namespace mw::test {
namespace confirmation_choice_tests {

using answer_sheets::expire_now;
using answer_sheets::ping_of;
using answer_sheets::Presenter;
using views::ping::ChoiceAnswer;
using views::ping::ConfirmationAnswer;

TEST(PingConfirmationAnswer, YesAndNoSendTheirLowerCaseTexts) {
  ManualClock clock;
  struct Case {
    bool yes;
    std::string sent;
  };
  for (const Case& c : {Case{true, "yes"}, Case{false, "no"}}) {
    // A new presenter for each case, so its list holds just the one answer being checked.
    Presenter presenter;
    ConfirmationAnswer card(ping_of("confirmation", clock), clock, presenter.respond_action(),
                            presenter.dismiss_action());
    EXPECT_TRUE(card.can_answer());
    if (c.yes) {
      card.answerYes();
    } else {
      card.answerNo();
    }
    EXPECT_EQ(presenter.responses, std::vector<std::string>{c.sent});
    EXPECT_EQ(presenter.dismissals, 0);
  }
}

TEST(PingConfirmationAnswer, EscapeDismissesWithoutAnswering) {
  ManualClock clock;
  Presenter presenter;
  ConfirmationAnswer card(ping_of("confirmation", clock), clock, presenter.respond_action(),
                          presenter.dismiss_action());
  // Dismissing goes through its own action, so no "no" is sent on the user's behalf.
  card.dismiss();
  EXPECT_EQ(presenter.dismissals, 1);
  EXPECT_TRUE(presenter.responses.empty());
}

// Nothing on the card answers on its own: a view can only reach an answer
// through one of the two named actions, none of which is a default.
TEST(PingConfirmationAnswer, OnlyTheTwoNamedActionsAnswer) {
  ManualClock clock;
  Presenter presenter;
  ConfirmationAnswer card(ping_of("confirmation", clock), clock, presenter.respond_action(),
                          presenter.dismiss_action());
  const QMetaObject* meta = card.metaObject();
  std::vector<std::string> actions;
  // Starting at methodOffset() leaves out what the base classes declare, and the type test drops
  // signals and slots. What remains are the invokable methods of the card itself, in the order
  // they are declared, so adding another one makes this test fail.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    if (meta->method(i).methodType() == QMetaMethod::Method) actions.emplace_back(meta->method(i).name().toStdString());
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"answerYes", "answerNo"}));
  for (const char* name : {"accept", "defaultAction", "send", "submit"}) {
    EXPECT_EQ(meta->indexOfMethod(name), -1) << name;
  }
  EXPECT_TRUE(presenter.responses.empty());
}

TEST(PingConfirmationAnswer, AnExpiredCardDisablesBothAnswers) {
  ManualClock clock;
  Presenter presenter;
  auto ping = ping_of("confirmation", clock);
  // Set before the card is built, so the card is expired from its first moment; an expiry equal to
  // the current time is enough.
  expire_now(ping, clock);
  ConfirmationAnswer card(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(card.is_expired());
  EXPECT_FALSE(card.can_answer());
  EXPECT_EQ(card.expiry_notice(), QStringLiteral("This notification has expired"));
  // The answers are called directly, past any disabled button, to show that the actions themselves
  // refuse once the ping has expired.
  card.answerYes();
  card.answerNo();
  EXPECT_TRUE(presenter.responses.empty());
  // Expiry blocks only the answers; the user must still be able to get rid of the card.
  card.dismiss();
  EXPECT_EQ(presenter.dismissals, 1);
}

TEST(PingConfirmationAnswer, BothAnswersWaitWhileOneIsInFlight) {
  ManualClock clock;
  Presenter presenter;
  // With the response held, "yes" stays in flight until release().
  presenter.hold = true;
  ConfirmationAnswer card(ping_of("confirmation", clock), clock, presenter.respond_action(),
                          presenter.dismiss_action());
  card.answerYes();
  EXPECT_TRUE(card.is_responding());
  EXPECT_FALSE(card.can_answer());
  // This "no" is dropped, not queued: after the release the list still holds "yes" alone.
  card.answerNo();
  presenter.release();
  // The card does not close or lock itself after an answer; while the ping is unexpired it can
  // answer again.
  EXPECT_TRUE(card.can_answer());
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"yes"});
}

TEST(PingConfirmationAnswer, TheHeadingAndTitle) {
  ManualClock clock;
  Presenter presenter;
  auto ping = ping_of("confirmation", clock);
  // Built before the title is set, so it shows the untitled case; the second card gets the changed
  // ping.
  ConfirmationAnswer untitled(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(untitled.heading(), QStringLiteral("Confirm"));
  EXPECT_FALSE(untitled.has_title());
  ping.title = "<b>Release</b>";
  ConfirmationAnswer titled(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(titled.has_title());
  // The title comes back with its tags as plain characters: the card neither strips nor escapes
  // them, so whatever displays it has to treat it as plain text.
  EXPECT_EQ(titled.title(), QStringLiteral("<b>Release</b>"));
  EXPECT_EQ(titled.message(), QStringLiteral("Deploy the release?"));
}

// An absent list and an empty one are different inputs, hence the optional; the default selection
// is left out unless a test gives one.
models::AgentNotification choice_ping(const ManualClock& clock, std::optional<std::vector<std::string>> options,
                                      std::optional<std::string> default_selection = std::nullopt) {
  auto ping = ping_of("choice", clock);
  ping.options = std::move(options);
  ping.default_selection = std::move(default_selection);
  return ping;
}

// The default must equal an option exactly. "beta" selects row 1, counted from 0, while "Beta" and
// " beta" differ by case or a space and select nothing, which is -1.
TEST(PingChoiceAnswer, TheDefaultIsChosenOnlyWhenItIsAnOption) {
  ManualClock clock;
  struct Case {
    std::optional<std::string> default_selection;
    int selected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, -1}, {"beta", 1}, {"delta", -1}, {"Beta", -1}, {" beta", -1}, {"", -1},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    ChoiceAnswer form(choice_ping(clock, std::vector<std::string>{"alpha", "beta", "gamma"}, c.default_selection),
                      clock, presenter.respond_action(), presenter.dismiss_action());
    const std::string label = c.default_selection.value_or("(none)");
    EXPECT_EQ(form.selected_index(), c.selected) << label;
    EXPECT_EQ(form.can_send(), c.selected >= 0) << label;
    // Sent in every case, even with nothing selected, where the form must ignore the call and the
    // list stays empty.
    form.send();
    const std::vector<std::string> sent =
        c.selected >= 0 ? std::vector<std::string>{"beta"} : std::vector<std::string>{};
    EXPECT_EQ(presenter.responses, sent) << label;
  }
}

TEST(PingChoiceAnswer, SendsTheChosenOptionsTextNeverItsPosition) {
  ManualClock clock;
  Presenter presenter;
  // The middle option's text is "2", which could be mistaken for a position. Choosing rows 2 and 1
  // must send "gamma" and "2"; a form that sent positions would give "2" and "1".
  ChoiceAnswer form(choice_ping(clock, std::vector<std::string>{"alpha", "2", "gamma"}), clock,
                    presenter.respond_action(), presenter.dismiss_action());
  EXPECT_FALSE(form.can_send());
  form.select(2);
  EXPECT_TRUE(form.isSelected(2));
  form.send();
  // The first response returned at once because nothing is held, so the form is free to send a
  // second one.
  form.select(1);
  form.send();
  EXPECT_EQ(presenter.responses, (std::vector<std::string>{"gamma", "2"}));
}

TEST(PingChoiceAnswer, TwoEqualOptionsAreTwoChoicesThatBothSendTheirText) {
  ManualClock clock;
  Presenter presenter;
  ChoiceAnswer form(choice_ping(clock, std::vector<std::string>{"same", "other", "same"}), clock,
                    presenter.respond_action(), presenter.dismiss_action());
  // The selection is kept by row, not by text; otherwise choosing one "same" would mark both.
  for (const int row : {0, 2}) {
    form.select(row);
    EXPECT_TRUE(form.isSelected(row)) << row;
    // 2 - row gives the other equal option: 2 for row 0 and 0 for row 2.
    EXPECT_FALSE(form.isSelected(2 - row)) << row;
    form.send();
  }
  EXPECT_EQ(presenter.responses, (std::vector<std::string>{"same", "same"}));
}

TEST(PingChoiceAnswer, OptionsDataEvenEmptyWinsOverOptions) {
  ManualClock clock;
  struct Case {
    std::optional<std::vector<std::string>> options_data;
    std::optional<std::vector<std::string>> options;
    QStringList listed;
  };
  // A list in options_data replaces options even when it is empty, as in the second case, where
  // nothing is listed. Only an absent options_data falls back to options, and with both absent the
  // form has no rows.
  const std::vector<Case> cases = {
      {std::nullopt, std::vector<std::string>{"a", "b", "c"}, {"a", "b", "c"}},
      {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"}, {}},
      {std::vector<std::string>{"x"}, std::vector<std::string>{"a"}, {"x"}},
      {std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    auto ping = choice_ping(clock, c.options, "a");
    ping.options_data = c.options_data;
    ChoiceAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
    EXPECT_EQ(form.options(), c.listed);
  }
}

TEST(PingChoiceAnswer, AnEmptyOptionListCannotSend) {
  ManualClock clock;
  Presenter presenter;
  auto ping = choice_ping(clock, std::vector<std::string>{"a"}, "a");
  // The default "a" is in options, but the empty options_data hides that list, so the default
  // matches nothing and no row starts out selected.
  ping.options_data = std::vector<std::string>{};
  ChoiceAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(form.options().isEmpty());
  // Row 0 does not exist here; selecting it must leave the selection at -1 and not point past the
  // end of the list.
  form.select(0);
  EXPECT_EQ(form.selected_index(), -1);
  EXPECT_FALSE(form.can_send());
  form.send();
  EXPECT_TRUE(presenter.responses.empty());
}

TEST(PingChoiceAnswer, AnExpiredPingDisablesSendButNotDismiss) {
  ManualClock clock;
  Presenter presenter;
  auto ping = choice_ping(clock, std::vector<std::string>{"a", "b"}, "a");
  ChoiceAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(form.can_send());
  // The form was built while the ping was valid, so it has to compare the expiry with the clock
  // when asked, not once at construction.
  clock.advance(std::chrono::hours(1));
  EXPECT_FALSE(form.can_send());
  form.send();
  form.dismiss();
  EXPECT_TRUE(presenter.responses.empty());
  EXPECT_EQ(presenter.dismissals, 1);
}

TEST(PingChoiceAnswer, DescriptionsFollowTheirOptionsAndTheTitleDefaults) {
  ManualClock clock;
  Presenter presenter;
  auto ping = choice_ping(clock, std::vector<std::string>{"a", "b", "c"});
  // Two descriptions for three options: they are matched by position, so row 2 simply has none. A
  // row outside the list, such as -1, also reports none.
  ping.descriptions = std::vector<std::string>{"first", "second"};
  ChoiceAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(form.hasDescription(0));
  EXPECT_EQ(form.description(1), QStringLiteral("second"));
  EXPECT_FALSE(form.hasDescription(2));
  EXPECT_FALSE(form.hasDescription(-1));
  EXPECT_EQ(form.navigation_title(), QStringLiteral("Choose"));
  // The first form was built without a title and shows "Choose"; a title is picked up by the form
  // built after this.
  ping.title = "Pick a branch";
  ChoiceAnswer titled(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(titled.navigation_title(), QStringLiteral("Pick a branch"));
}

TEST(PingChoiceAnswer, WhileSendingTheRowsStillChangeButTheTextSentDoesNot) {
  ManualClock clock;
  Presenter presenter;
  presenter.hold = true;
  ChoiceAnswer form(choice_ping(clock, std::vector<std::string>{"a", "b"}, "a"), clock, presenter.respond_action(),
                    presenter.dismiss_action());
  // The default "a" is selected, so this sends right away, and the text is handed to the presenter
  // at this moment.
  form.send();
  EXPECT_EQ(form.send_label(), QStringLiteral("Sending..."));
  EXPECT_FALSE(form.can_send());
  // Rows stay selectable during sending, but this changes only the form's selection, not the "a"
  // already on its way.
  form.select(1);
  // "b" is selected now, yet this second send is ignored while the first is in flight, so "b"
  // never reaches the presenter.
  form.send();
  form.dismiss();
  presenter.release();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"a"});
  EXPECT_EQ(presenter.dismissals, 1);
  // The pick made during sending is kept after the release, so the form is ready to send "b" next.
  EXPECT_EQ(form.selected_index(), 1);
  EXPECT_TRUE(form.can_send());
}

}  // namespace confirmation_choice_tests
}  // namespace mw::test
