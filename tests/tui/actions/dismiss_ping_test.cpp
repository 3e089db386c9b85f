// Dismissing an agent ping on the real ping files of a temporary home.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "tests/support/files.hpp"
#include "tui/actions/account/pings.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using ping::LocalNotification;

// The pings go through the adapter's real file, so an answer can be checked on disk and not just
// in the context's lists.
class DismissPingTest : public AppFixture {
 protected:
  // Writes one unanswered ping for each id and loads them back through the adapter, so that the
  // context starts with what the file really holds.
  App& with_pings(const std::vector<std::string>& ids) {
    App& a = make();
    EXPECT_NE(a.pings().adapter(), nullptr);
    // The expectation above does not end the function, and ASSERT cannot be used where a value is
    // returned, so this return keeps a null adapter from being used.
    if (a.pings().adapter() == nullptr) return a;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
    std::vector<LocalNotification> all;
    // Five seconds old by the fixture's clock, which is the clock the app is tested with.
    for (const auto& id : ids) all.push_back({.id = id, .message = "Deploy?", .created_at = now - 5});
    test::write_file(a.pings().adapter()->notifications_path(), json::to_json(all).dump(2));
    auto pending = a.pings().adapter()->list_pending_notifications();
    EXPECT_TRUE(pending);
    a.context.pending_pings = *pending;
    return a;
  }
  // The answer the file holds for `id`; none while unanswered.
  std::optional<std::string> answer_of(const std::string& id) {
    // Reads the file anew on each call, so the result shows what was saved and not what the
    // context believes.
    auto all = json::read<std::vector<LocalNotification>>(
        test::read_file(app->pings().adapter()->notifications_path()));
    EXPECT_TRUE(all);
    for (const auto& n : all.value_or(std::vector<LocalNotification>{})) {
      if (n.id == id) return n.response;
    }
    return std::nullopt;
  }
  std::vector<std::string> pending_ids() const {
    std::vector<std::string> ids;
    for (const auto& p : app->context.pending_pings) ids.push_back(p.id);
    return ids;
  }
};

TEST_F(DismissPingTest, TheShownPingIsAnsweredAndLeavesTheListsAndTheDialog) {
  App& a = with_pings({"p1", "p2", "p3"});
  // Index 2 is p3, the last one. The dismissal must follow the dialog's ping and not take the
  // first pending one.
  a.context.ping_response_dialog.emplace(a.context.pending_pings[2]);
  PingNotificationsContext list;
  list.pending = a.context.pending_pings;
  list.selected = 2;
  list.list.select(2);
  a.context.ping_notifications_dialog = list;

  a.handle_action(Action(TuiActionKind::DismissPing), KeyInput::key(KeyKind::Esc));
  EXPECT_FALSE(a.context.alert_message) << *a.context.alert_message;
  EXPECT_EQ(answer_of("p3"), "[dismissed]");
  EXPECT_EQ(answer_of("p1"), std::nullopt);
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"p1", "p2"}));
  ASSERT_TRUE(a.context.ping_notifications_dialog);
  EXPECT_EQ(a.context.ping_notifications_dialog->pending.size(), 2U);
  // With p3 gone two entries remain, so the old index 2 would point past the end; it becomes 1,
  // the new last entry.
  EXPECT_EQ(a.context.ping_notifications_dialog->selected, 1U) << "moved up into the list";
  EXPECT_FALSE(a.context.ping_response_dialog);

  // Without a dialog, the first pending ping.
  a.handle_action(Action(TuiActionKind::DismissPing), KeyInput::key(KeyKind::Esc));
  EXPECT_EQ(answer_of("p1"), "[dismissed]");
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"p2"}));
}

TEST_F(DismissPingTest, WithoutTheAdapterOrWithAFailedAnswerTheDialogStillCloses) {
  App& a = with_pings({"p1"});
  a.context.ping_response_dialog.emplace(a.context.pending_pings[0]);
  // Drops the adapter after the ping was loaded, so the dialog is open with nothing left to record
  // an answer.
  a.pings().run_without_local_pings();
  a.handle_action(Action(TuiActionKind::DismissPing), KeyInput::key(KeyKind::Esc));
  EXPECT_EQ(a.context.alert_message, "Ping not available");
  EXPECT_FALSE(a.context.ping_response_dialog);
  // The ping stays pending, since no answer was recorded; closing the dialog does not count as
  // one.
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"p1"}));

  // A ping the file no longer holds.
  App& b = with_pings({"p1"});
  PendingPingNotification gone = b.context.pending_pings[0];
  // An id that is not in the file makes the adapter's answer fail while p1 is still there.
  gone.id = "elsewhere";
  b.context.ping_response_dialog.emplace(gone);
  b.handle_action(Action(TuiActionKind::DismissPing), KeyInput::key(KeyKind::Esc));
  ASSERT_TRUE(b.context.alert_message);
  // rfind from position 0 tests the beginning of the text; the error's own wording after it is
  // left open.
  EXPECT_EQ(b.context.alert_message->rfind("Failed to dismiss: ", 0), 0U) << *b.context.alert_message;
  EXPECT_FALSE(b.context.ping_response_dialog);
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"p1"}));

  // Nothing to dismiss: no alert.
  App& c = make();
  c.handle_action(Action(TuiActionKind::DismissPing), KeyInput::key(KeyKind::Esc));
  EXPECT_FALSE(c.context.alert_message);
}

}  // namespace
}  // namespace mw::tui::testing
