// Typed answers, free and secret: the limit in user-perceived characters,
// the text sent exactly as typed, and a secret that is cleared once sent
// and never reaches the log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/views/windows/ping/answer_sheet.hpp"
#include "desktop/views/windows/ping/text_answer.hpp"
#include "tests/desktop/views/ping/answer_sheet_test_support.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace text_answer_tests {

using answer_sheets::expire_now;
using answer_sheets::ping_of;
using answer_sheets::Presenter;
using views::ping::TextAnswer;

// A thumbs-up with a skin tone, and an e with a combining acute accent:
// one character each, several code points.
constexpr const char* thumbs_up_medium = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
constexpr const char* e_acute_combining = "e\xCC\x81";

// Alternates the two samples, starting with the thumbs-up: characters(3) is thumbs-up, e,
// thumbs-up, or 8 + 3 + 8 = 19 bytes for three perceived characters. Neighbours don't merge, since
// each sample begins with a base character of its own.
std::string characters(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i % 2 == 0 ? thumbs_up_medium : e_acute_combining;
  return out;
}

TEST(PingTextAnswer, TheLimitCountsUserPerceivedCharacters) {
  ManualClock clock;
  struct Case {
    std::size_t count;
    bool over;
  };
  // The limit itself is still allowed: 10000 passes and 10001 is the first count refused.
  for (const Case c : {Case{9999, false}, Case{10000, false}, Case{10001, true}}) {
    Presenter presenter;
    TextAnswer form(ping_of("text", clock), false, clock, presenter.respond_action(), presenter.dismiss_action());
    const std::string typed = characters(c.count);
    // Makes sure the input can tell the ways of counting apart. The 9999 case is 5000 * 8 + 4999 *
    // 3 = 54997 bytes and 19998 code points, so a form that counted either of those would refuse
    // it.
    ASSERT_GT(typed.size(), 10001U);
    form.set_text(QString::fromStdString(typed));
    EXPECT_EQ(form.length(), static_cast<int>(c.count));
    EXPECT_EQ(form.is_over_limit(), c.over) << c.count;
    EXPECT_EQ(form.can_send(), !c.over) << c.count;
    // Called for the refused case too, so send() has to check for itself and not rely on a
    // disabled button.
    form.send();
    const auto sent = c.over ? std::vector<std::string>{} : std::vector<std::string>{typed};
    EXPECT_EQ(presenter.responses, sent) << c.count;
  }
}

TEST(PingTextAnswer, TheLimitNoticeReadsInPlainDigits) {
  EXPECT_EQ(TextAnswer::limit_notice(), QStringLiteral("Response exceeds 10000 character limit"));
  EXPECT_EQ(TextAnswer::max_length(), 10000);
}

TEST(PingTextAnswer, BlankTextsCannotSendAndOtherTextsGoExactlyAsTyped) {
  ManualClock clock;
  struct Case {
    std::string typed;
    bool sendable;
  };
  // The third entry is blank only by Unicode's rules, so an ASCII whitespace check would let it
  // through. The sendable ones carry outer spaces, a final newline and tags, which trimming or
  // markup handling would alter.
  const std::vector<Case> cases = {
      {"", false},
      {"  \n\t \r\n", false},
      {"\xE2\x80\x83\xE2\x80\xA8", false},  // an em space and a line separator
      {"  spaced  ", true},
      {"line one\nline two\n", true},
      {"<b>not markup</b>", true},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    TextAnswer form(ping_of("text", clock), false, clock, presenter.respond_action(), presenter.dismiss_action());
    form.set_text(QString::fromStdString(c.typed));
    EXPECT_EQ(form.is_blank(), !c.sendable) << c.typed;
    EXPECT_EQ(form.can_send(), c.sendable) << c.typed;
    EXPECT_FALSE(form.is_over_limit());
    form.send();
    const auto sent = c.sendable ? std::vector<std::string>{c.typed} : std::vector<std::string>{};
    EXPECT_EQ(presenter.responses, sent) << c.typed;
    // Neither a refused nor a completed send touches a free text.
    EXPECT_EQ(form.text().toStdString(), c.typed);
  }
}

TEST(PingTextAnswer, TheDefaultValueFillsTheField) {
  ManualClock clock;
  Presenter presenter;
  auto ping = ping_of("text", clock);
  // Built before default_value is set, so the same ping serves for both the empty and the filled
  // form.
  TextAnswer empty(ping, false, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(empty.text(), QString());
  EXPECT_FALSE(empty.can_send());
  ping.default_value = "main";
  TextAnswer filled(ping, false, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(filled.text(), QStringLiteral("main"));
  EXPECT_TRUE(filled.can_send());
}

TEST(PingTextAnswer, HeadingsAndTheSecureNote) {
  ManualClock clock;
  Presenter presenter;
  TextAnswer text(ping_of("text", clock), false, clock, presenter.respond_action(), presenter.dismiss_action());
  TextAnswer secret(ping_of("secure_text", clock), true, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(text.heading(), QStringLiteral("Input"));
  EXPECT_EQ(secret.heading(), QStringLiteral("Secure Input"));
  EXPECT_EQ(text.secure_note(), QString());
  EXPECT_EQ(secret.secure_note(), QStringLiteral("This value is stored by the agent and in your cloud account."));
}

TEST(PingTextAnswer, AnExpiredPingCannotBeAnsweredAndBothNoticesCanShow) {
  ManualClock clock;
  Presenter presenter;
  auto ping = ping_of("text", clock);
  expire_now(ping, clock);
  TextAnswer form(ping, false, clock, presenter.respond_action(), presenter.dismiss_action());
  // Too long and expired at once: neither state may hide the other.
  form.set_text(QString::fromStdString(characters(10001)));
  EXPECT_TRUE(form.is_expired());
  EXPECT_TRUE(form.is_over_limit());
  // A short text removes the length problem, which leaves expiry as the one reason can_send() is
  // false.
  form.set_text(QStringLiteral("fine"));
  EXPECT_FALSE(form.can_send());
  form.send();
  // Dismissing stays possible after expiry, so the person can still get rid of the ping.
  form.dismiss();
  EXPECT_TRUE(presenter.responses.empty());
  EXPECT_EQ(presenter.dismissals, 1);
}

TEST(PingTextAnswer, AFreeTextStaysAfterSending) {
  ManualClock clock;
  Presenter presenter;
  // Holds the answer under way until release(), which gives the test time to look at the form in
  // between.
  presenter.hold = true;
  TextAnswer form(ping_of("text", clock), false, clock, presenter.respond_action(), presenter.dismiss_action());
  form.set_text(QStringLiteral("first"));
  form.send();
  EXPECT_TRUE(form.is_responding());
  EXPECT_FALSE(form.can_send());
  form.set_text(QStringLiteral("edited meanwhile"));
  // Dropped, not queued: after release() the presenter has seen just "first", and the edit made
  // meanwhile is still in the field, ready to be sent.
  form.send();
  presenter.release();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"first"});
  EXPECT_EQ(form.text(), QStringLiteral("edited meanwhile"));
  EXPECT_TRUE(form.can_send());
}

TEST(PingTextAnswer, ASecretIsSentUnchangedThenClearedAndNeverLogged) {
  // The accented letter and the trailing space would expose a wrong encoding or a trim on the way
  // out.
  const std::string secret = "hunter2-\xC3\xA9-s3cr3t value ";
  // Created before the sheet, so the capture covers the form's whole life.
  LogCapture log;
  ManualClock clock;
  Presenter presenter;
  presenter.hold = true;
  views::ping::AnswerSheet sheet(clock, presenter.respond_action(), presenter.dismiss_action());
  auto ping = ping_of("secure_text", clock);
  ping.default_value = secret;
  sheet.show(ping);
  // The sheet picks the form from the ping's input type; the cast and is_secure() confirm that
  // "secure_text" gives a text form in its secret mode.
  auto* form = qobject_cast<TextAnswer*>(sheet.form());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->is_secure());
  EXPECT_EQ(form->text().toStdString(), secret);
  // The added mark makes the typed value differ from the default, so sending the default by
  // mistake would show.
  form->set_text(QString::fromStdString(secret + "!"));

  form->send();
  EXPECT_TRUE(form->is_responding());
  presenter.release();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{secret + "!"});
  // Clearing must not bring the default value back either, as that is the secret too.
  EXPECT_EQ(form->text(), QString());
  EXPECT_EQ(form->length(), 0);
  EXPECT_FALSE(form->can_send());

  sheet.clear();
  // Searched after clear(), so closing the sheet is covered as well. Looking for just the opening
  // part also catches a log line that holds a shortened secret.
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos) << log.text();
}

}  // namespace text_answer_tests
}  // namespace mw::test
