// The plain answer form: suggested answers, a free text sent trimmed.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/plain_answer.hpp"
#include "tests/desktop/views/ping/answer_sheet_test_support.hpp"

namespace mw::test {
namespace plain_answer_tests {

using answer_sheets::expire_now;
using answer_sheets::ping_of;
using answer_sheets::Presenter;
using views::ping::PlainAnswer;

// Presence decides, not content: `options` is used only when `options_data` is absent. An empty
// `options_data` therefore hides {"a", "b"} and shows no suggestions, while equal texts such as
// {"x", "x"} are both kept. With neither list given, the form simply has none.
TEST(PingPlainAnswer, OptionsDataEvenEmptyWinsOverOptions) {
  ManualClock clock;
  struct Case {
    std::optional<std::vector<std::string>> options_data;
    std::optional<std::vector<std::string>> options;
    QStringList shown;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::vector<std::string>{"a", "b"}, {"a", "b"}},
      {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}, {}},
      {std::vector<std::string>{"x", "x"}, std::vector<std::string>{"a"}, {"x", "x"}},
      {std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    auto ping = ping_of(std::nullopt, clock);
    ping.options_data = c.options_data;
    ping.options = c.options;
    PlainAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
    EXPECT_EQ(form.suggestions(), c.shown);
  }
}

// The mark comes from comparing the current text with the suggestion, not from remembering which
// one was pressed. Typing "Approve" by hand therefore marks row 0.
TEST(PingPlainAnswer, ASuggestionReplacesTheTypedTextAndIsMarkedOnlyOnAnExactMatch) {
  ManualClock clock;
  Presenter presenter;
  auto ping = ping_of("notify", clock);
  ping.options = std::vector<std::string>{"Approve", "Reject"};
  PlainAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  form.set_response(QStringLiteral("something typed"));
  form.chooseSuggestion(1);
  EXPECT_EQ(form.response(), QStringLiteral("Reject"));
  EXPECT_TRUE(form.isSuggestionChosen(1));
  EXPECT_FALSE(form.isSuggestionChosen(0));
  struct Case {
    const char* typed;
    bool marked;
  };
  // The comparison is on the raw text: a different case or a leading space removes the mark, even
  // though sending would trim that space.
  for (const Case c : {Case{"Approve", true}, Case{"approve", false}, Case{" Approve", false}}) {
    form.set_response(QString::fromUtf8(c.typed));
    EXPECT_EQ(form.isSuggestionChosen(0), c.marked) << c.typed;
  }
}

TEST(PingPlainAnswer, TheAnswerIsSentTrimmedAndABlankOneNotAtAll) {
  ManualClock clock;
  struct Case {
    std::string typed;
    std::optional<std::string> sent;
  };
  // Only the ends are trimmed. "\nline one\nline two\n" loses its outer newlines and keeps the one
  // between the lines, while a text of nothing but whitespace trims to nothing and counts as
  // blank.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
      {"  go ahead \n", "go ahead"},
      {"\nline one\nline two\n", "line one\nline two"},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    PlainAnswer form(ping_of(std::nullopt, clock), clock, presenter.respond_action(), presenter.dismiss_action());
    form.set_response(QString::fromStdString(c.typed));
    EXPECT_EQ(form.can_send(), c.sent.has_value()) << c.typed;
    // Called for blank texts as well, to show that `send()` refuses them by itself.
    form.send();
    const auto sent = c.sent ? std::vector<std::string>{*c.sent} : std::vector<std::string>{};
    EXPECT_EQ(presenter.responses, sent) << c.typed;
    // Trimming applies to what is sent; the text in the form keeps its spaces and newlines.
    EXPECT_EQ(form.response().toStdString(), c.typed);
  }
}

TEST(PingPlainAnswer, TheHeadingAndTheSubtitle) {
  ManualClock clock;
  Presenter presenter;
  auto ping = ping_of(std::nullopt, clock);
  PlainAnswer untitled(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(untitled.heading(), QStringLiteral("Ping"));
  EXPECT_EQ(untitled.subtitle(), QStringLiteral("Respond to notification"));
  // The title is set after the first form was made, so one ping serves both the fallback subtitle
  // and the titled one.
  ping.title = "Build agent";
  PlainAnswer titled(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(titled.subtitle(), QStringLiteral("Build agent"));
}

TEST(PingPlainAnswer, AnExpiredPingKeepsTheFormButCannotSend) {
  ManualClock clock;
  Presenter presenter;
  auto ping = ping_of(std::nullopt, clock);
  ping.options = std::vector<std::string>{"ok"};
  // The ping is already expired when the form is built from it, unlike one that runs out while its
  // form is open.
  expire_now(ping, clock);
  PlainAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(form.is_expired());
  // Choosing still fills in the text, so the refusal to send below is due to the expiry and not to
  // a blank answer.
  form.chooseSuggestion(0);
  EXPECT_EQ(form.response(), QStringLiteral("ok"));
  EXPECT_FALSE(form.can_send());
  form.send();
  // Dismissing stays possible after expiry, unlike sending.
  form.dismiss();
  EXPECT_TRUE(presenter.responses.empty());
  EXPECT_EQ(presenter.dismissals, 1);
}

TEST(PingPlainAnswer, AfterSendingTheAnswerStaysAndSendIsEnabledAgain) {
  ManualClock clock;
  Presenter presenter;
  // Holding the answer keeps it in flight, so the label and the second `send()` can be checked
  // before `release()` lets it finish.
  presenter.hold = true;
  PlainAnswer form(ping_of(std::nullopt, clock), clock, presenter.respond_action(), presenter.dismiss_action());
  form.set_response(QStringLiteral("done"));
  form.send();
  EXPECT_EQ(form.send_label(), QStringLiteral("Sending..."));
  // A repeated press during sending must not produce a second response; exactly one "done" is
  // expected after the release.
  form.send();
  presenter.release();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"done"});
  EXPECT_EQ(form.response(), QStringLiteral("done"));
  // The text is not cleared after sending, so the form is still non-blank and, with the ping
  // unexpired, may send again.
  EXPECT_TRUE(form.can_send());
}

}  // namespace plain_answer_tests
}  // namespace mw::test
