// Several options of the ping's list: the defaults it ticks, and the JSON
// array it sends, in the list's order, of options of the list only.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "desktop/views/windows/ping/multi_select_answer.hpp"
#include "tests/desktop/views/ping/answer_sheet_test_support.hpp"

namespace mw::test {
namespace multi_select_tests {

using answer_sheets::ping_of;
using answer_sheets::Presenter;
using views::ping::MultiSelectAnswer;

// The default selection goes in as the raw comma-separated text, so splitting, trimming and
// matching are left to the form under test. Only `options` is filled here; a test that needs
// `options_data` sets it on the returned ping.
models::AgentNotification multi_ping(const ManualClock& clock, std::optional<std::vector<std::string>> options,
                                     std::optional<std::string> default_selection = std::nullopt) {
  auto ping = ping_of("multi_select", clock);
  ping.options = std::move(options);
  ping.default_selection = std::move(default_selection);
  return ping;
}

// A default is ticked only when its trimmed text equals an option exactly. The ticks form a set,
// so the order and repeats in the default string are lost, and the sent array takes its order from
// the list instead.
TEST(PingMultiSelectAnswer, DefaultsAreSplitAtCommasTrimmedAndKeptToTheList) {
  ManualClock clock;
  struct Case {
    std::string default_selection;
    std::set<std::string> ticked;
    std::string sent;  // empty: nothing can be sent
  };
  // Take " b ,a,,d": the pieces trim to b, a, an empty text and d; the last two are not in the
  // list, so a and b are ticked and sent as ["a","b"]. The escapes are a no-break space and an em
  // space in UTF-8, which are trimmed too. That literal is split in two because the "a" would
  // otherwise be read as part of the hex escape. A different case or a trailing newline prevents
  // the match.
  const std::vector<Case> cases = {
      {"a, b", {"a", "b"}, R"(["a","b"])"},
      {" b ,a,,d", {"a", "b"}, R"(["a","b"])"},
      {"b", {"b"}, R"(["b"])"},
      {"\tc\t,\xC2\xA0"
       "a\xE2\x80\x83",
       {"a", "c"},
       R"(["a","c"])"},
      {"d", {}, ""},
      {" , ,", {}, ""},
      {"A", {}, ""},
      {"a\n", {}, ""},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    MultiSelectAnswer form(multi_ping(clock, std::vector<std::string>{"a", "b", "c"}, c.default_selection), clock,
                           presenter.respond_action(), presenter.dismiss_action());
    EXPECT_EQ(form.ticked(), c.ticked) << c.default_selection;
    EXPECT_EQ(form.can_send(), !c.sent.empty()) << c.default_selection;
    // Called even when `can_send()` is false, so that `send()` itself must refuse and not rely on
    // a disabled button.
    form.send();
    // An empty `sent` stands for no response at all, not for one response with empty text.
    const auto expected = c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent};
    EXPECT_EQ(presenter.responses, expected) << c.default_selection;
  }
}

TEST(PingMultiSelectAnswer, TheDefaultSelectionEntriesAreTrimmedOfSpacesAndTabsOnly) {
  using views::ping::default_selection_entries;
  EXPECT_EQ(default_selection_entries("a, b"), (std::vector<std::string>{"a", "b"}));
  // Empty pieces between, before and after commas are dropped.
  EXPECT_EQ(default_selection_entries(",x,,y,"), (std::vector<std::string>{"x", "y"}));
  // Emptiness is judged before trimming: the piece " \t" is not empty, so it stays as an entry and
  // then trims to "". Such an entry matches no option in the table above, which is why " , ,"
  // ticks nothing there.
  EXPECT_EQ(default_selection_entries(" \t,z"), (std::vector<std::string>{"", "z"}));
  // The outer spaces go, but trimming stops at the newline, which stays part of the entry.
  EXPECT_EQ(default_selection_entries(" a\n "), (std::vector<std::string>{"a\n"}));
}

TEST(PingMultiSelectAnswer, TheAnswerFollowsTheListNotTheOrderOfTicking) {
  ManualClock clock;
  struct Case {
    std::vector<int> presses;
    std::string sent;
  };
  // Presses are zero-based rows. In {2, 0, 2} the second press of row 2 takes c away again,
  // leaving only a.
  const std::vector<Case> cases = {
      {{1, 0}, R"(["a","b"])"},
      {{2, 0, 1}, R"(["a","b","c"])"},
      {{2, 0, 2}, R"(["a"])"},
  };
  for (const auto& c : cases) {
    Presenter presenter;
    MultiSelectAnswer form(multi_ping(clock, std::vector<std::string>{"a", "b", "c"}), clock,
                           presenter.respond_action(), presenter.dismiss_action());
    for (const int row : c.presses) form.toggle(row);
    form.send();
    EXPECT_EQ(presenter.responses, std::vector<std::string>{c.sent}) << c.sent;
    ASSERT_TRUE(json::read<std::vector<std::string>>(presenter.responses.front()));
  }
}

TEST(PingMultiSelectAnswer, TickingAndUntickingLeavesNothingToSend) {
  ManualClock clock;
  Presenter presenter;
  MultiSelectAnswer form(multi_ping(clock, std::vector<std::string>{"a", "b"}), clock, presenter.respond_action(),
                         presenter.dismiss_action());
  EXPECT_FALSE(form.can_send());
  form.toggle(1);
  EXPECT_TRUE(form.isTicked(1));
  EXPECT_TRUE(form.can_send());
  form.toggle(1);
  EXPECT_FALSE(form.isTicked(1));
  EXPECT_FALSE(form.can_send());
  // With nothing ticked, a direct `send()` must give no response, not an empty array.
  form.send();
  EXPECT_TRUE(presenter.responses.empty());
}

TEST(PingMultiSelectAnswer, AnEmptyOptionListNeverSendsAnEmptyArray) {
  ManualClock clock;
  Presenter presenter;
  // The default "a" would be ticked if the form read `options`; the empty `options_data` set next
  // replaces that list, so the default has nothing to match.
  auto ping = multi_ping(clock, std::vector<std::string>{"a", "b"}, "a");
  ping.options_data = std::vector<std::string>{};
  MultiSelectAnswer form(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_TRUE(form.options().isEmpty());
  EXPECT_FALSE(form.can_send());
  // Row 0 does not exist in the empty list; toggling it must neither tick anything nor make the
  // form sendable.
  form.toggle(0);
  form.send();
  EXPECT_TRUE(presenter.responses.empty());
}

// Ticks are held by text, not by row, so pressing row 2 ticks "x" and row 0 shows it as well.
// Sending walks the list and includes each row whose text is ticked, hence "x" twice.
TEST(PingMultiSelectAnswer, EqualOptionTextsTickTogetherAndAreSentAsListed) {
  ManualClock clock;
  Presenter presenter;
  MultiSelectAnswer form(multi_ping(clock, std::vector<std::string>{"x", "y", "x"}), clock, presenter.respond_action(),
                         presenter.dismiss_action());
  form.toggle(2);
  EXPECT_TRUE(form.isTicked(0));
  EXPECT_TRUE(form.isTicked(2));
  form.send();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{R"(["x","x"])"});
}

TEST(PingMultiSelectAnswer, OptionTextsAreSentAsValidJsonWhateverTheyHold) {
  ManualClock clock;
  Presenter presenter;
  // Quotes and a backslash need escaping in JSON, the comma must not split an option, and the last
  // text holds a two-byte UTF-8 character.
  const std::vector<std::string> options = {"say \"hi\"", "back\\slash", "comma, inside", "caf\xC3\xA9"};
  MultiSelectAnswer form(multi_ping(clock, options), clock, presenter.respond_action(), presenter.dismiss_action());
  // Ticking from the last row to the first means the final comparison with `options` also proves
  // list order.
  for (int row = 3; row >= 0; --row) form.toggle(row);
  form.send();
  ASSERT_EQ(presenter.responses.size(), 1U);
  const std::string& sent = presenter.responses.front();
  EXPECT_EQ(sent.find('\n'), std::string::npos);
  // The array is compact, with no space after a separating comma. The option with ", " inside does
  // not trip this check, as no quotes surround its comma.
  EXPECT_EQ(sent.find("\", \""), std::string::npos);
  const auto read = json::read<std::vector<std::string>>(presenter.responses.front());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, options);
}

TEST(PingMultiSelectAnswer, AnExpiredPingOrAResponseInFlightDisablesSend) {
  ManualClock clock;
  Presenter presenter;
  // With `hold` set, the answer stays in flight until `release()`, which gives the test time to
  // act in between.
  presenter.hold = true;
  MultiSelectAnswer form(multi_ping(clock, std::vector<std::string>{"a", "b"}, "a"), clock, presenter.respond_action(),
                         presenter.dismiss_action());
  form.send();
  EXPECT_FALSE(form.can_send());
  EXPECT_EQ(form.send_label(), QStringLiteral("Sending..."));
  form.toggle(1);  // rows still toggle; the answer in flight does not change
  // Ignored while the first answer is in flight, although b is ticked by now; the dismissal that
  // follows still goes through.
  form.send();
  form.dismiss();
  presenter.release();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{R"(["a"])"});
  EXPECT_EQ(presenter.dismissals, 1);
  // Once the answer has returned, the same form can send again: options are still ticked and the
  // ping has not expired yet.
  EXPECT_TRUE(form.can_send());
  // Expiry follows the clock, so a form that was sendable a moment ago stops being so without
  // being rebuilt.
  clock.advance(std::chrono::hours(1));
  EXPECT_FALSE(form.can_send());
  form.send();
  EXPECT_EQ(presenter.responses.size(), 1U);
}

TEST(PingMultiSelectAnswer, TheNavigationTitleDefaults) {
  ManualClock clock;
  Presenter presenter;
  auto ping = multi_ping(clock, std::vector<std::string>{"a"});
  MultiSelectAnswer untitled(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(untitled.navigation_title(), QStringLiteral("Select"));
  ping.title = "Which ones?";
  MultiSelectAnswer titled(ping, clock, presenter.respond_action(), presenter.dismiss_action());
  EXPECT_EQ(titled.navigation_title(), QStringLiteral("Which ones?"));
}

}  // namespace multi_select_tests
}  // namespace mw::test
