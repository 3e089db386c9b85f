// Agents' pings: their JSON forms, the exact status texts, the answer
// choices shown, the answer form named, and expiry against the clock.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "desktop/models/agent_notifications.hpp"
#include "tests/desktop/models/samples.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::models {
namespace {

using namespace std::chrono_literals;
using test::at;

using Texts = std::vector<std::string>;

// The smallest ping the tests build on: the optional fields stay unset, so each test adds just
// what it checks. It is pending, and its message must not contain the word "pending", because a
// test below finds the status by searching the JSON for it.
AgentNotification bare_ping() {
  AgentNotification ping;
  ping.id = "p1";
  ping.user_id = "u1";
  ping.message = "Deploy now?";
  ping.status = AgentNotificationStatus::pending;
  ping.created_at = at(0);
  ping.expires_at = at(600);
  return ping;
}

// Unset optional fields leave no key at all rather than a null, so the bare ping writes six keys
// and the full one seventeen. Keys come in a fixed order that doesn't depend on the order of the
// assignments here.
TEST(ModelsAgentNotifications, JsonKeysFollowFieldOrder) {
  AgentNotification full = bare_ping();
  full.options = Texts{"yes", "no"};
  full.response = "yes";
  full.responded_device_id = "dev";
  full.status = AgentNotificationStatus::responded;
  full.input_type = "questions";
  full.title = "Deploy";
  full.options_data = Texts{"a"};
  full.descriptions = Texts{"first"};
  full.default_selection = "a,b";
  full.default_value = "x";
  full.mode = "accordion";
  // The fields are given by position: id, label, type, options, then the multi-select flag.
  full.questions = std::vector<NotificationQuestion>{{"q1", "Which?", "choice", Texts{"a", "b"}, true}};
  // A multiSelect of false is still written, since false is a value, while the question's absent
  // options list is skipped. The unused queued answer likewise drops its last three keys.
  test::expect_keys_in_order({
      test::key_case("bare ping", bare_ping(), {"id", "userId", "message", "status", "createdAt", "expiresAt"}),
      test::key_case("full ping", full,
                     {"id", "userId", "message", "options", "response", "respondedDeviceId", "status", "createdAt",
                      "expiresAt", "inputType", "title", "optionsData", "descriptions", "defaultSelection",
                      "defaultValue", "mode", "questions"}),
      test::key_case("question", NotificationQuestion{"q1", "Why?", "text", std::nullopt, false},
                     {"id", "label", "type", "multiSelect"}),
      test::key_case("queued answer", QueuedResponse{"r1", "u1", "later", at(1), at(2), at(3), "p1"},
                     {"id", "userId", "message", "createdAt", "expiresAt", "usedAt", "usedForNotificationId"}),
      test::key_case("unused queued answer", QueuedResponse{"r1", "u1", "later", at(1), {}, {}, {}},
                     {"id", "userId", "message", "createdAt"}),
  });
}

// Status texts are matched with case, and an unknown or empty one fails the whole read instead of
// falling back to a default.
TEST(ModelsAgentNotifications, StatusReadsOnlyItsExactTexts) {
  const std::string written = json::to_compact(bare_ping());
  for (const auto& [status, reads] : std::vector<std::pair<std::string, bool>>{
           {"dismissed", true}, {"expired", true}, {"Dismissed", false}, {"done", false}, {"", false}}) {
    SCOPED_TRACE(status);
    // The first "pending" in the JSON is the status value, and 7 is that word's length, so the
    // replacement leaves the quotes and everything else as written.
    std::string text = written;
    text.replace(text.find("pending"), 7, status);
    EXPECT_EQ(json::read<AgentNotification>(text).has_value(), reads);
  }
  // A question that fails fails its notification.
  std::string with_question = written;
  // Compact JSON ends with the closing brace, so inserting one character before the end adds a
  // last key to the object. The text "no" is not accepted as a boolean.
  with_question.insert(with_question.size() - 1, R"(,"questions":[{"id":"q","label":"l","type":"text","multiSelect":"no"}])");
  EXPECT_FALSE(json::read<AgentNotification>(with_question).has_value());
  // A queued answer without createdAt is refused, though its expiry and use fields may be absent.
  EXPECT_FALSE(json::read<QueuedResponse>(R"({"id":"r","userId":"u","message":"m"})").has_value());
  // An absent multi-select flag and an explicit false are different values, so equality must not
  // merge them.
  EXPECT_NE((NotificationQuestion{"q", "l", "text", {}, std::nullopt}), (NotificationQuestion{"q", "l", "text", {}, false}));
}

// The presence of options_data decides, not its content: an empty list still hides options {"a",
// "b"}, and nothing is shown. With neither list set the result is absent, which differs from an
// empty list.
TEST(ModelsAgentNotifications, EffectiveOptionsPreferOptionsData) {
  struct Case {
    std::string name;
    std::optional<Texts> options;
    std::optional<Texts> options_data;
    std::optional<Texts> shown;
  };
  const std::vector<Case> cases = {
      {"empty data wins", Texts{"a", "b"}, Texts{}, Texts{}},
      {"options alone", Texts{"a", "b"}, std::nullopt, Texts{"a", "b"}},
      {"data alone", std::nullopt, Texts{"c"}, Texts{"c"}},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentNotification ping = bare_ping();
    ping.options = c.options;
    ping.options_data = c.options_data;
    EXPECT_EQ(ping.effective_options(), c.shown);
  }
}

// Other texts give no answer form rather than an error. This covers a different case ("Choice"),
// camel case ("multiSelect"), "notify", and an input type that was never set.
TEST(ModelsAgentNotifications, InputTypeNamesAnAnswerFormOnlyExactly) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<AgentInputType>>> cases = {
      {"confirmation", AgentInputType::confirmation}, {"multi_select", AgentInputType::multi_select},
      {"secure_text", AgentInputType::secure_text},   {"questions", AgentInputType::questions},
      {"notify", std::nullopt},                       {"Choice", std::nullopt},
      {"multiSelect", std::nullopt},                  {std::nullopt, std::nullopt},
  };
  for (const auto& [text, kind] : cases) {
    AgentNotification ping = bare_ping();
    ping.input_type = text;
    EXPECT_EQ(ping.input_kind(), kind) << text.value_or("(none)");
  }
  // The accordion mode is compared with case too.
  AgentNotification ping = bare_ping();
  ping.mode = "accordion";
  EXPECT_TRUE(ping.is_accordion());
  ping.mode = "Accordion";
  EXPECT_FALSE(ping.is_accordion());
}

// Expiry is a strict comparison: at exactly expires_at the ping is still live, and one microsecond
// later it has expired. The manual clock makes that boundary testable without waiting.
TEST(ModelsAgentNotifications, ExpiredOnlyOnceItsTimeHasPassed) {
  mw::test::ManualClock clock;
  // The clock's reading is cast to microseconds so that it can be stored as a Date.
  const Date now = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
  AgentNotification ping = bare_ping();
  ping.expires_at = now;
  EXPECT_FALSE(ping.is_expired(clock));
  clock.advance(1us);
  EXPECT_TRUE(ping.is_expired(clock));
  // The stored status does not decide it.
  ping.status = AgentNotificationStatus::expired;
  ping.expires_at = now + 1h;
  EXPECT_FALSE(ping.is_expired(clock));
}

}  // namespace
}  // namespace mw::models
