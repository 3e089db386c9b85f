/*
 * Checks the dialog that answers a ping and the dialog that lists pending pings and queued
 * responses. Small builders make the data: ping and questionnaire make notifications, answering
 * wraps one in the answer dialog's state, and listing and pending_at do the same for the list.
 * Goldens cover whole screens, while other tests search the drawn text for single facts such as
 * the masked secret or the expiry mark. The scrolling window and the tab changes are checked
 * directly through tables of inputs and expected results.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/ping_notifications.hpp"
#include "tui/views/dialog/ping_response.hpp"

namespace mw::tui::views::dialog {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Counts from 1, so the option at index 25 of numbered("Option", 30) reads "Option 26". Tests that
// compare a cursor with drawn text have to add one.
Strings numbered(std::string_view stem, std::size_t n) {
  Strings out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(stem) + " " + std::to_string(i + 1));
  return out;
}

// An unset `kind` leaves input_type empty, which is not the same as a kind the dialog does not
// know. Likewise, `options` can be absent or present with no entries, and the goldens treat these
// as separate cases. The message has two lines so that a line break is drawn too.
PendingPingNotification ping(std::optional<std::string> kind, std::optional<Strings> options = std::nullopt) {
  PendingPingNotification p;
  p.id = "p1";
  p.message = "Deploy the build to staging?\nIt takes about five minutes.";
  p.options = std::move(options);
  p.input_type = std::move(kind);
  return p;
}

// Takes the notification by value, so tests can pass a shared one several times without changing
// it. `selected` is a row index, and leaving it out means no cursor. `marks` may be shorter than
// the list of options, as in the case with four options and three marks. `typed` becomes the
// single line of the text area.
PingResponseDialogContext answering(PendingPingNotification p, std::optional<std::size_t> selected = std::nullopt,
                                    std::vector<bool> marks = {}, std::string typed = "") {
  PingResponseDialogContext d;
  d.notification = std::move(p);
  d.selected_option = selected;
  d.multi_selected = std::move(marks);
  d.input = TextArea(std::vector<std::string>{std::move(typed)});
  return d;
}

// Starts from ping for the id and the kind, then replaces the message. An empty list of questions
// is allowed and has its own golden.
PendingPingNotification questionnaire(std::vector<PingQuestion> questions) {
  PendingPingNotification p = ping("questions");
  p.message = "A few questions before the release.";
  p.questions = std::move(questions);
  return p;
}

// Splits the drawn text into rows so that a test can look at one row by its number. A row counts
// only when a newline ends it: "ab\ncd\n" gives "ab" and "cd", while "ab\ncd" gives just "ab".
std::vector<std::string> rows_of(const Frame& frame) {
  std::vector<std::string> rows;
  const std::string text = tui::testing::text_layer(frame);
  std::size_t start = 0;
  // The loop step moves `start` past the newline just found and searches from there, so `start` is
  // always the beginning of the row that ends at `end`.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start = end + 1)) {
    rows.push_back(text.substr(start, end - start));
  }
  return rows;
}

// ---- the answer dialog -----------------------------------------------------

TEST(PingResponseDialog, Goldens) {
  tui::testing::GoldenScene scene;
  // Three options but two descriptions, so the last option has none to draw.
  PendingPingNotification described = ping("choice", Strings{"Staging", "Production", "Nowhere"});
  described.descriptions = Strings{"the test cluster", "the live cluster"};
  PendingPingNotification secret = ping("secure_text");
  secret.title = "Unlock Encryption";
  secret.message = "Enter the password that unlocks your notes.";
  PendingPingNotification titled = ping("notify");
  titled.title = "Build finished";
  PendingPingNotification untitled = ping("notify");
  // A title that is set but empty, unlike the other pings, whose title is left as it was by
  // default.
  untitled.title = "";
  PendingPingNotification many_described = ping("choice", numbered("Option", 30));
  many_described.descriptions = numbered("about option", 30);
  const PingQuestion ten{.label = "Which region?", .kind = "choice", .options = numbered("region", 10)};
  const Strings long_option{std::string(60, 'o'), "short"};
  // Callbacks with [&] refer to the notifications, `ten` and `long_option` above, which live until
  // expect_goldens returns at the end of this test. The others build their data when they run. In
  // the first two cases `ping({})` gives an unset kind; the only difference between them is
  // whether the options are absent or an empty list.
  const tui::testing::ScreenCase cases[] = {
      {"ping_no_kind_without_options_is_text", 100, 30, [](Frame& f) { ping_response::draw(f, answering(ping({}))); }},
      {"ping_no_kind_with_empty_options_is_choice", 100, 30,
       [](Frame& f) { ping_response::draw(f, answering(ping({}, Strings{}))); }},
      {"ping_unknown_kind_with_options_is_choice", 100, 30,
       [](Frame& f) {
         ping_response::draw(f, answering(ping("rating", Strings{"1", "2", "3"}), 1));
       }},
      {"ping_confirmation_yes", 100, 30, [](Frame& f) { ping_response::draw(f, answering(ping("confirmation"), 0)); }},
      {"ping_confirmation_no", 100, 30, [](Frame& f) { ping_response::draw(f, answering(ping("confirmation"), 1)); }},
      {"ping_confirmation_none", 100, 30, [](Frame& f) { ping_response::draw(f, answering(ping("confirmation"))); }},
      {"ping_multi_select_one", 100, 30,
       [](Frame& f) { ping_response::draw(f, answering(ping("multi_select", Strings{"Lint"}), 0, {true})); }},
      {"ping_multi_select_four", 100, 30,
       [](Frame& f) {
         ping_response::draw(
             f, answering(ping("multi_select", Strings{"Lint", "Test", "Bench", "Docs"}), 2, {true, false, true}));
       }},
      {"ping_choice_two_of_three_described", 100, 30,
       [&](Frame& f) { ping_response::draw(f, answering(described, 0)); }},
      {"ping_secure_text_titled_unlock", 100, 30,
       [&](Frame& f) { ping_response::draw(f, answering(secret, {}, {}, "pässw")); }},
      {"ping_text_empty", 100, 30, [](Frame& f) { ping_response::draw(f, answering(ping("text"))); }},
      {"ping_notify_titled", 100, 30, [&](Frame& f) { ping_response::draw(f, answering(titled)); }},
      {"ping_notify_empty_title", 100, 30, [&](Frame& f) { ping_response::draw(f, answering(untitled)); }},
      {"ping_multi_select_30_on_24_rows", 100, 24,
       [](Frame& f) { ping_response::draw(f, answering(ping("multi_select", numbered("Option", 30)), 25, {true})); }},
      {"ping_choice_30_described_on_24_rows", 100, 24,
       [&](Frame& f) { ping_response::draw(f, answering(many_described, 20)); }},
      {"ping_questions_index_7_of_3", 100, 30,
       [](Frame& f) {
         auto d = answering(questionnaire({{.label = "First?", .kind = "text"},
                                           {.label = "Second?", .kind = "confirmation"},
                                           {.label = "Ship it?", .kind = "confirmation"}}));
         // The three questions have indexes 0 to 2, so 7 points past the last one and draw has to
         // cope with it.
         d.current_question = 7;
         ping_response::draw(f, d);
       }},
      {"ping_questions_1_of_2_text", 100, 30,
       [](Frame& f) {
         ping_response::draw(f, answering(questionnaire(
                                    {{.label = "Name?", .kind = "free"}, {.label = "Sure?", .kind = "confirmation"}})));
       }},
      {"ping_questions_choice_cursor_8", 100, 30,
       [&](Frame& f) { ping_response::draw(f, answering(questionnaire({ten}), 8)); }},
      {"ping_questions_choice_cursor_0", 100, 30,
       [&](Frame& f) { ping_response::draw(f, answering(questionnaire({ten}), 0)); }},
      {"ping_questions_choice_multi_select_boxes", 100, 30,
       [](Frame& f) {
         ping_response::draw(
             f,
             answering(
                 questionnaire(
                     {{.label = "Which?", .kind = "choice", .options = Strings{"a", "b", "c"}, .multi_select = true}}),
                 1, {true, true}));
       }},
      {"ping_questions_multi_select_long_option", 100, 30,
       [&](Frame& f) {
         ping_response::draw(
             f, answering(questionnaire({{.label = "Pick", .kind = "multi_select", .options = long_option}}), 1));
       }},
      {"ping_questions_choice_long_option", 100, 30,
       [&](Frame& f) {
         ping_response::draw(
             f, answering(questionnaire({{.label = "Pick", .kind = "choice", .options = long_option}}), 0));
       }},
      {"ping_questions_secure_3", 100, 30,
       [](Frame& f) {
         ping_response::draw(f, answering(questionnaire({{.label = "Token?", .kind = "secure_text"}}), {}, {}, "abc"));
       }},
      {"ping_questions_none", 100, 30, [](Frame& f) { ping_response::draw(f, answering(questionnaire({}))); }},
  };
  tui::testing::expect_goldens(cases);
}

// The agent chooses the title, so a secret prompt always says whose it is;
// what is typed stays masked.
TEST(PingResponseDialog, SecretPromptNamesTheAgent) {
  tui::testing::GoldenScene scene;
  PendingPingNotification secret = ping("secure_text");
  secret.title = "Unlock Encryption";
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  ping_response::draw(frame, answering(secret, {}, {}, "pässw"));
  // Reads the frame back as plain text, so the checks below hold wherever the dialog places its
  // parts.
  const std::string screen = tui::testing::text_layer(frame);
  // The border dashes on both sides are part of the search, which pins the whole title and not
  // just some words in it.
  EXPECT_NE(screen.find("─ Ping from Agent: Unlock Encryption ─"), std::string::npos);
  // The agent's own words also end the full title, so searching for them alone would always hit.
  // With a dash directly in front, the search finds them only where the prefix is missing.
  EXPECT_EQ(screen.find("─ Unlock Encryption ─"), std::string::npos);
  EXPECT_NE(screen.find("> Password:"), std::string::npos);
  // "pässw" has five characters but six bytes in UTF-8; the mask is looked for as five stars, one
  // for each character.
  EXPECT_NE(screen.find("*****"), std::string::npos);
  EXPECT_EQ(screen.find("pässw"), std::string::npos);

  // A title that is not set and one that is empty both fall back to the bare prefix, without a
  // colon.
  EXPECT_EQ(ping_response::title_of(ping("text")), " Ping from Agent ");
  secret.title = "";
  EXPECT_EQ(ping_response::title_of(secret), " Ping from Agent ");
}

// Thirty options on 24 rows: every option row lies inside the border, and
// the cursor's row is among them.
TEST(PingResponseDialog, OptionRowsStayInsideTheDialog) {
  tui::testing::GoldenScene scene;
  PendingPingNotification described = ping("choice", numbered("Option", 30));
  described.descriptions = numbered("about option", 30);
  // Each pair joins a notification with the index of the cursor: in the middle of the boxes, on
  // the last plain option, and inside a list where each option also has a description.
  for (const auto& [p, cursor] :
       {std::pair{ping("multi_select", numbered("Option", 30)), std::size_t{25}},
        std::pair{ping("choice", numbered("Option", 30)), std::size_t{29}}, std::pair{described, std::size_t{12}}}) {
    // Reading the kind without a check is fine because every ping in the list above sets one.
    SCOPED_TRACE(*p.input_type);
    Buffer buffer = Buffer::empty({0, 0, 100, 24});
    Frame frame(buffer);
    ping_response::draw(frame, answering(p, cursor));
    const auto rows = rows_of(frame);
    // Stops this test when the count is off, because the checks below index rows 22 and 23
    // directly. On 24 rows, 23 is the bottom border and 22 the padding above it.
    ASSERT_EQ(rows.size(), 24U);
    EXPECT_NE(rows[23].find("└"), std::string::npos) << "the bottom border is drawn, not an option";
    EXPECT_EQ(rows[23].find("Option"), std::string::npos);
    EXPECT_EQ(rows[22].find("Option"), std::string::npos) << "the padding row stays blank";
    // Builds the text of the cursor's row: "> [ ] Option 26" for the first pair, "> Option 30" for
    // the second and "> Option 13" for the third. The box is empty because answering gets no marks
    // here.
    const std::string cursor_row =
        "> " + std::string(p.input_type == "multi_select" ? "[ ] " : "") + "Option " + std::to_string(cursor + 1);
    EXPECT_TRUE(std::ranges::any_of(rows, [&](const std::string& r) {
      return r.find(cursor_row) != std::string::npos;
    })) << cursor_row;
  }
}

// The window is half open, from `first` up to but not including `last`. Once the cursor passes the
// first page it sits on the window's last row: cursor 8 with 6 visible gives first 8 - 6 + 1 = 3
// and last 9.
TEST(PingResponseDialog, WindowKeepsTheCursorInView) {
  struct Case {
    // Without a cursor the window starts at the top, as it does for cursor 0.
    std::optional<std::size_t> cursor;
    std::size_t visible, count, first, last;
  };
  // The edges covered are a cursor past the end, where 40 of 10 gives the same window as 9, a list
  // shorter than the window, a window of one row, and no visible rows or no options, which both
  // give an empty window.
  const Case cases[] = {
      {8, 6, 10, 3, 9},  {0, 6, 10, 0, 6},   {std::nullopt, 6, 10, 0, 6},
      {9, 6, 10, 4, 10}, {40, 6, 10, 4, 10}, {2, 6, 3, 0, 3},
      {5, 1, 10, 5, 6},  {0, 0, 10, 0, 0},   {0, 6, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto w = ping_response::window_of(c.cursor, c.visible, c.count);
    // The 99 only stands for "no cursor" in the failure text; no case uses it as a cursor.
    EXPECT_EQ(w.first, c.first) << c.cursor.value_or(99) << " of " << c.count << " by " << c.visible;
    EXPECT_EQ(w.last, c.last) << c.cursor.value_or(99) << " of " << c.count << " by " << c.visible;
  }
}

// ---- the list --------------------------------------------------------------

PingNotificationsContext listing(std::vector<PendingPingNotification> pending, std::vector<QueuedResponse> queue,
                                 std::uint8_t tab = 0) {
  PingNotificationsContext d;
  d.pending = std::move(pending);
  d.queue = std::move(queue);
  d.tab = tab;
  // Selects the first row when either list has entries, whichever tab is open. With both lists
  // empty nothing is selected. Only the list's own selection is set here, so a test that needs
  // `selected` too sets it itself.
  if (!d.pending.empty() || !d.queue.empty()) d.list.select(0);
  return d;
}

// Unlike ping, this takes the expiry time, which the list dialog compares with the time passed to
// draw.
PendingPingNotification pending_at(std::string id, std::string message, platform::Clock::Time expires,
                                   std::optional<Strings> options = std::nullopt) {
  PendingPingNotification p;
  p.id = std::move(id);
  p.message = std::move(message);
  p.expires_at = expires;
  p.options = std::move(options);
  return p;
}

TEST(PingNotificationsDialog, Goldens) {
  tui::testing::GoldenScene scene;
  // Read once and used both for the expiry times and as the time given to draw. If draw got a
  // later reading, the ping that expires exactly now could turn into an expired one.
  const auto now = scene.clock().wall_now();
  const std::string m40(40, 'a');
  const std::string m41(41, 'b');
  // The rows differ in one respect each: a 40 character message with replies, a 41 character one
  // that expired a second ago, one that expires exactly now, and one whose options are present but
  // empty. The cases select them by index.
  const std::vector<PendingPingNotification> pings{
      pending_at("1", m40, now + 1h, Strings{"Yes", "No"}),
      pending_at("2", m41, now - 1s),
      pending_at("3", "Is the review done?", now),
      pending_at("4", "Empty options", now + 1h, Strings{}),
  };
  const std::vector<QueuedResponse> queued{{"q1", std::string(60, 'q')}, {"q2", std::string(61, 'r')}};
  struct Case {
    std::string_view name;
    PingNotificationsContext dialog;
  };
  // The dialog stores the row twice, as a plain number in `selected` and inside the list's state,
  // so both are set to the same row.
  auto selected = [](PingNotificationsContext d, std::size_t row) {
    d.selected = row;
    d.list.select(row);
    return d;
  };
  // Opens the input form with the given text and leaves the tab alone, which allows the case where
  // the form is open on the pending tab.
  auto typing = [](PingNotificationsContext d, std::string input) {
    d.typing = true;
    d.input = std::move(input);
    return d;
  };
  std::vector<Case> cases{
      {"pings_empty", listing({}, {})},
      {"pings_queue_only", listing({}, queued, 1)},
      {"pings_pending_40_characters_with_replies", listing(pings, queued)},
      {"pings_pending_41_characters_expired", selected(listing(pings, queued), 1)},
      {"pings_pending_expiring_now_is_active", selected(listing(pings, queued), 2)},
      {"pings_pending_empty_options", selected(listing(pings, queued), 3)},
      {"pings_queue_60_and_61", listing(pings, queued, 1)},
      {"pings_form_empty_input", typing(listing(pings, {}, 1), "")},
      {"pings_form_typed", typing(listing(pings, queued, 1), "On my way, " + std::string(80, 'w'))},
      {"pings_form_open_on_pending_tab", typing(listing(pings, queued, 0), "ignored")},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (Case& c : cases) {
    // The callback refers to the element inside `cases`, so that vector must not grow or move
    // before expect_goldens has run. Draw gets the stored dialog itself, which is why `cases` is
    // not const.
    screens.push_back({c.name, 100, 30, [&](Frame& f) { ping_notifications::draw(f, c.dialog, now); }});
  }
  tui::testing::expect_goldens(screens);
}

TEST(PingNotificationsDialog, ExpiryIsStrictlyBeforeNow) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  // Tests both sides of the limit: a ping that expires exactly now is still active, and one
  // nanosecond earlier is enough to mark it as expired.
  for (const auto& [expires, status] :
       {std::pair{now, "✓ Active"}, std::pair{now + 1s, "✓ Active"}, std::pair{now - 1ns, "⚠️ EXPIRED"}}) {
    auto dialog = listing({pending_at("1", "hello", expires)}, {});
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    ping_notifications::draw(frame, dialog, now);
    EXPECT_NE(tui::testing::text_layer(frame).find(status), std::string::npos) << status;
  }
}

// A snapshot of the four values that a tab change may touch, so that one comparison checks them
// together and a table row can give them as {tab, selected, row, offset}.
struct TabState {
  std::uint8_t tab;
  std::size_t selected;
  // The list's own selection, empty when no row is highlighted. `selected` cannot be empty and
  // goes to 0 in that case.
  std::optional<std::size_t> row;
  std::size_t offset;
  friend bool operator==(const TabState&, const TabState&) = default;
};

TabState state_of(const PingNotificationsContext& d) { return {d.tab, d.selected, d.list.selected, d.list.offset}; }

std::vector<PendingPingNotification> pendings(std::size_t n) {
  std::vector<PendingPingNotification> out;
  // The expiry time is left at its default because these pings are only counted, never drawn.
  for (std::size_t i = 0; i < n; ++i) out.push_back(pending_at(std::to_string(i), "m", {}));
  return out;
}

std::vector<QueuedResponse> queue_of(std::size_t n) {
  std::vector<QueuedResponse> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({std::to_string(i), "r"});
  return out;
}

TEST(PingNotificationsContext, NextTabAndUpdateListState) {
  using Op = void (PingNotificationsContext::*)();
  // Both methods take no arguments and return nothing, so one table can hold either as a member
  // pointer.
  constexpr Op next = &PingNotificationsContext::next_tab;
  constexpr Op update = &PingNotificationsContext::update_list_state;
  struct Case {
    std::string_view name;
    Op op;
    std::size_t pending, queued;
    TabState before, after;
  };
  // Moving to a tab with rows selects row 0 and keeps the offset, so {0, 1, 1, 4} becomes {1, 0,
  // 0, 4}. Where nothing can be selected, the row is cleared and the offset goes back to 0. An
  // update keeps the tab while it has rows and pulls the selection back to the last one: 5 of 2
  // becomes 1. If only the other tab has rows, it switches there and limits the selection in the
  // same way, so 4 becomes 1 for two queued answers.
  const Case cases[] = {
      {"next: to a queue with rows", next, 2, 3, {0, 1, 1, 4}, {1, 0, 0, 4}},
      {"next: back to pending", next, 2, 3, {1, 2, 2, 0}, {0, 0, 0, 0}},
      // An empty queue is reached too: its "a" adds the first answer.
      {"next: to an empty queue", next, 2, 0, {0, 1, 1, 3}, {1, 0, std::nullopt, 0}},
      {"next: both empty switches and selects nothing", next, 0, 0, {0, 0, std::nullopt, 5}, {1, 0, std::nullopt, 0}},
      {"next: from an empty queue to pending rows", next, 2, 0, {1, 0, std::nullopt, 0}, {0, 0, 0, 0}},
      {"next: to an empty pending list", next, 0, 2, {1, 1, 1, 0}, {0, 0, std::nullopt, 0}},
      {"update: in range stays", update, 3, 0, {0, 1, 1, 0}, {0, 1, 1, 0}},
      {"update: past the end comes back", update, 2, 0, {0, 5, 5, 3}, {0, 1, 1, 3}},
      {"update: pending emptied gives way to the queue", update, 0, 2, {0, 4, 4, 0}, {1, 1, 1, 0}},
      {"update: queue emptied gives way to pending", update, 3, 0, {1, 0, 0, 0}, {0, 0, 0, 0}},
      {"update: both empty selects nothing", update, 0, 0, {1, 2, 2, 7}, {1, 0, std::nullopt, 0}},
  };
  for (const Case& c : cases) {
    PingNotificationsContext d = listing(pendings(c.pending), queue_of(c.queued), c.before.tab);
    // Overwrites the selection made by listing, so that a case can start from a state that no
    // longer fits its lists, such as row 5 of 2.
    d.selected = c.before.selected;
    d.list = {c.before.row, c.before.offset};
    (d.*c.op)();
    EXPECT_EQ(state_of(d), c.after) << c.name;
  }
}

// An agent's message reaches the screen as inert cells.
TEST(PingNotificationsDialog, AgentTextsDrawInert) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  // The message and the reply carry terminal control sequences, begun by an escape byte and partly
  // ended by a bell byte, between ordinary letters. Printed as they are, a terminal would act on
  // them.
  auto dialog = listing({pending_at("1", "x\x1b]52;c;aGk=\x07y\x1b[2J", now, Strings{"\x1b[31mred"})}, {});
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  ping_notifications::draw(frame, dialog, now);
  PendingPingNotification p = ping("choice", Strings{"\x1b[5mblink"});
  p.title = "\x1b]0;owned\x07";
  // Goes into the same buffer after the list, with control sequences in the title and in an
  // option, so the check below looks at the cells once both dialogs have been drawn.
  ping_response::draw(frame, answering(p, 0));
  tui::testing::expect_inert(buffer);
}

}  // namespace
}  // namespace mw::tui::views::dialog
