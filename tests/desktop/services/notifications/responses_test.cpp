/*
 * Feeds made-up server signals to the notification centre and checks which of them become
 * responses. Each test starts a server with a capability list, posts requests, and fires signals
 * at the server ids that `post` returns. Answers arrive later in `responses_`, so a test waits for
 * a count before it compares the whole list. Where a signal must be ignored, the test ends with
 * one that must be answered: an unwanted answer would then make the list differ.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/services/notifications/notification_server.hpp"

namespace mw::services {
namespace {

using test_support::full_capabilities;
using test_support::NotificationServerTest;
namespace ping = ping_notifications;

using NotificationResponseTest = NotificationServerTest;

// Builds the expected response. The same id goes into the request identifier and into the user
// info, so comparing with `==` checks that both came back. Leaving `text` out means no text at
// all, which is not the same as an empty reply.
NotificationResponse answer(const std::string& id, std::string_view action,
                            std::optional<std::string> text = std::nullopt) {
  NotificationResponse response;
  response.request_identifier = id;
  response.user_info = {{std::string(ping::notification_id_key), id}};
  response.action_identifier = std::string(action);
  response.user_text = std::move(text);
  return response;
}

TEST_F(NotificationResponseTest, EachButtonAndAClickAnswerWithTheRequestAndItsUserInfo) {
  start_server(full_capabilities);
  struct Case {
    std::string_view category;
    // The key is what the server sends back; `action` is what the subscriber must receive for it.
    // For a plain click the key is "default", whatever the category.
    QString key;
    std::string_view action;
  } const cases[] = {
      {ping::confirm_category_identifier, "YES_ACTION", ping::yes_action},
      {ping::confirm_category_identifier, "NO_ACTION", ping::no_action},
      {ping::confirm_category_identifier, "DISMISS_ACTION", ping::dismiss_action},
      {ping::confirm_category_identifier, "default", default_action_identifier},
      {ping::category_identifier, "RESPOND_ACTION", ping::respond_action},
      {ping::category_identifier, "default", default_action_identifier},
      {ping::text_category_identifier, "default", default_action_identifier},
  };
  std::vector<NotificationResponse> expected;
  for (const auto& c : cases) {
    // Numbers the requests from 1, so the seven cases become ping-1 to ping-7 and an answer
    // credited to the wrong notification fails the comparison.
    const std::string id = "ping-" + std::to_string(expected.size() + 1);
    invoke_action(post(ping_request(id, c.category)), c.key);
    expected.push_back(answer(id, c.action));
  }
  // Stops here if the answers do not come, before the lists are compared.
  ASSERT_TRUE(responses_reach(expected.size()));
  EXPECT_EQ(responses_, expected);
}

// Servers broadcast their signals to every program: only the centre's own
// notifications and the keys they offered are answers.
TEST_F(NotificationResponseTest, SignalsAboutOtherNotificationsOrKeysNotOfferedAnswerNothing) {
  start_server(full_capabilities);
  const uint plain = post(ping_request("ping-1", ping::category_identifier));
  // YES_ACTION is a real key, but of the confirm category, so this notification did not offer it.
  invoke_action(plain, "YES_ACTION");
  invoke_action(plain, "inline-reply");
  // An id that `post` did not return here, standing for another program's notification. Both a
  // click and a clearing by the user are tried on it.
  invoke_action(plain + 40, "default");
  close_by_server(plain + 40, 2);
  reply_inline(plain, "not a text notification");
  // The one offered key, sent last, so waiting for a single response also waits past the signals
  // before it.
  invoke_action(plain, "DISMISS_ACTION");
  ASSERT_TRUE(responses_reach(1));
  EXPECT_EQ(responses_, std::vector{answer("ping-1", ping::dismiss_action)});
}

// Only the user's clearing counts: expiry, a close asked by a program and
// an unknown reason do not. Every closing ends the notification.
TEST_F(NotificationResponseTest, OnlyAClosingByTheUserIsADismissal) {
  start_server(full_capabilities);
  struct Case {
    uint reason;
    bool dismissal;
  } const cases[] = {{1, false}, {2, true}, {3, false}, {4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // The counts below are per reason, so each round has to start from an empty list.
    responses_.clear();
    const uint closed = post(ping_request("ping-closed", ping::confirm_category_identifier));
    const uint witness = post(ping_request("ping-witness", ping::category_identifier));
    close_by_server(closed, c.reason);
    // Gone: its buttons answer nothing afterwards.
    invoke_action(closed, "YES_ACTION");
    invoke_action(witness, "DISMISS_ACTION");
    // Reason 2 gives two responses, the dismissal and then the witness's button. The other reasons
    // give the witness's alone.
    ASSERT_TRUE(responses_reach(c.dismissal ? 2 : 1));
    std::vector<NotificationResponse> expected;
    if (c.dismissal) expected.push_back(answer("ping-closed", dismiss_action_identifier));
    expected.push_back(answer("ping-witness", ping::dismiss_action));
    EXPECT_EQ(responses_, expected);
    // The next round posts the same two identifiers again, so whatever is still delivered is
    // cleared first.
    centre().remove_all_delivered();
  }
}

// Servers close a notification once one of its buttons is pressed, often
// as if the user had cleared it.
TEST_F(NotificationResponseTest, TheClosingThatFollowsAnAnswerIsNoDismissal) {
  start_server(full_capabilities);
  const uint confirm = post(ping_request("ping-1", ping::confirm_category_identifier));
  const uint text = post(ping_request("ping-2", ping::text_category_identifier));
  const uint witness = post(ping_request("ping-3", ping::category_identifier));
  invoke_action(confirm, "YES_ACTION");
  // Reason 2 would be a dismissal on its own, as the test above shows. Coming after an answer, it
  // must add nothing.
  close_by_server(confirm, 2);
  reply_inline(text, "ship it");
  close_by_server(text, 2);
  invoke_action(witness, "RESPOND_ACTION");
  // Five signals reach the two answered notifications and the witness, but only three count. A
  // closing taken for a dismissal would appear between the expected answers.
  ASSERT_TRUE(responses_reach(3));
  EXPECT_EQ(responses_,
            (std::vector{answer("ping-1", ping::yes_action), answer("ping-2", ping::respond_action, "ship it"),
                         answer("ping-3", ping::respond_action)}));
}

TEST_F(NotificationResponseTest, AnInlineReplyCarriesTheTextExactlyAsTyped) {
  start_server(full_capabilities);
  const uint first = post(ping_request("ping-1", ping::text_category_identifier));
  const uint second = post(ping_request("ping-2", ping::text_category_identifier));
  // The leading spaces and the final line feed must survive, so any trimming on the way would fail
  // here.
  reply_inline(first, "  use the staging key\n");
  // An empty reply is still an answer: its text is an empty string, not a missing one.
  reply_inline(second, "");
  ASSERT_TRUE(responses_reach(2));
  EXPECT_EQ(responses_, (std::vector{answer("ping-1", ping::respond_action, "  use the staging key\n"),
                                     answer("ping-2", ping::respond_action, "")}));
}

// The answer sheet opens in the application instead: an answer without text.
TEST_F(NotificationResponseTest, WithoutInlineRepliesTheReplyButtonAnswersWithoutText) {
  // This list names no inline replies, so the text category has to fall back to an ordinary reply
  // button.
  start_server("actions body");
  const uint text = post(ping_request("ping-1", ping::text_category_identifier));
  // Must be dropped although the category is the text one, because this server could not have
  // offered the field. If it were taken, the first response would carry text.
  reply_inline(text, "a reply the notification never offered");
  invoke_action(text, "RESPOND_ACTION");
  ASSERT_TRUE(responses_reach(1));
  EXPECT_EQ(responses_, std::vector{answer("ping-1", ping::respond_action)});
}

TEST_F(NotificationResponseTest, ACategoryWithoutTheDismissOptionReportsNoClearing) {
  start_server(full_capabilities);
  // The category sets no options, so it does not ask for clearings to be reported. It is
  // registered before the requests that name it are posted.
  centre().set_categories({{.identifier = "QUIET", .actions = {{.identifier = "OK", .title = "OK"}}}});
  const uint quiet = post(ping_request("quiet-1", "QUIET"));
  const uint witness = post(ping_request("quiet-2", "QUIET"));
  // The same reason that yields a dismissal for the confirm category. Here only the witness's OK
  // may be answered.
  close_by_server(quiet, 2);
  invoke_action(witness, "OK");
  ASSERT_TRUE(responses_reach(1));
  EXPECT_EQ(responses_, std::vector{answer("quiet-2", "OK")});
}

}  // namespace
}  // namespace mw::services
