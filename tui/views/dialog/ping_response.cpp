/*
 * Draws the dialog in which the user answers a single ping. draw picks a screen from the ping's
 * input type, and each screen frames itself with draw_frame, splits the inner area, and puts the
 * message above the widgets for the answer. Nothing is stored between frames: cursor, check marks
 * and typed text are read from the context, and window_of derives the visible part of a list from
 * the cursor each time. Heights come from option counts the agent controls, so they are saturated
 * to 16 bits, and option rows that fall outside their area are not drawn.
 */
#include "tui/views/dialog/ping_response.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::ping_response {
namespace {

using chrome::fg;
using chrome::KeyHint;
using tui::theme::Slot;

constexpr Slot muted = Slot::text_tertiary;
// The largest value a 16-bit height can hold.
constexpr std::size_t kMaxRows = 65535;

// Limits the count before narrowing it. A bare cast would wrap, turning 65540 rows into 4.
std::uint16_t rows(std::size_t n) { return static_cast<std::uint16_t>(std::min(n, kMaxRows)); }

// The cleared rectangle and the frame around it, the agent named in the
// title; answers the inner area.
Rect draw_frame(Frame& frame, const PendingPingNotification& ping, std::uint16_t width, std::uint16_t height,
                std::span<const KeyHint> hints, std::optional<Line> corner = std::nullopt) {
  // The rectangle is cleared first so that the view beneath doesn't show through cells the dialog
  // leaves blank.
  const Rect rect = dialog_area(frame.area(), width, height);
  frame.render_widget(Clear{}, rect);
  Block block = Block()
                    .borders(Borders::All)
                    .padding(Padding::symmetric(2, 1))
                    .style(chrome::on(Slot::fg_primary, Slot::bg_surface))
                    .title_top(Line(title_of(ping)).aligned(Alignment::Center))
                    .title_bottom(chrome::key_hints(hints));
  // The corner text is a second top title aligned to the right, next to the centred one. Only the
  // question wizard passes it, for its step counter.
  if (corner) block.title_top(std::move(corner->aligned(Alignment::Right)));
  frame.render_widget(block, rect);
  // Taken from the very block that was drawn, so contents stay inside its border and padding.
  return block.inner(rect);
}

void draw_message(Frame& frame, Rect area, const std::string& message, Slot slot) {
  frame.render_widget(Paragraph(Text::raw(message)).style(fg(slot)).wrap({.trim = true}), area);
}

void draw_centered(Frame& frame, Rect area, std::string text, Slot slot) {
  frame.render_widget(Paragraph(Text(Line(std::move(text), fg(slot)))).alignment(Alignment::Center), area);
}

// One row of `area`, `offset` rows below its top; none when it lies outside.
std::optional<Rect> row_of(Rect area, std::size_t offset) {
  // Lists draw from the top down and stop at the first missing row, so this check is what keeps
  // them inside their part on a small screen.
  if (offset >= area.height) return std::nullopt;
  return Rect{area.x, static_cast<std::uint16_t>(area.y + offset), area.width, 1};
}

// Returns a reference, either into the argument or to a static empty list that lives as long as
// the program. The optional passed in must therefore outlive the use of the result; a temporary
// would leave it dangling.
const std::vector<std::string>& or_none(const std::optional<std::vector<std::string>>& options) {
  static const std::vector<std::string> none;
  return options ? *options : none;
}

// Replaces the usual hints where a ping has nothing to choose from, leaving just the ways out.
constexpr KeyHint kNoOptions[] = {{"Ctrl+d", "Dismiss"}, {"Esc", "Close"}};

// The simplest screen: the message takes the whole inner area, because a notice expects no answer.
void draw_notice(Frame& frame, const PingResponseDialogContext& dialog) {
  static constexpr KeyHint hints[] = {{"Enter/Esc", "Dismiss"}};
  const Rect inner = draw_frame(frame, dialog.notification, 50, 10, hints);
  draw_message(frame, inner, dialog.notification.message, Slot::fg_primary);
}

// Option 0 is Yes and option 1 is No, the same numbering the yes/no step in draw_questions uses.
void draw_confirmation(Frame& frame, const PingResponseDialogContext& dialog) {
  static constexpr KeyHint hints[] = {{"y", "Yes"}, {"n", "No"}, {"Enter", "Confirm"}, {"Ctrl+d", "Dismiss"}};
  const Rect inner = draw_frame(frame, dialog.notification, 50, 12, hints);
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(3), Constraint::length(3)});
  draw_message(frame, parts[0], dialog.notification.message, Slot::fg_primary);
  // The pair is 40 columns wide to hold two buttons of 20, so these three numbers change together.
  const Rect pair = tui::centered(parts[1], 40, 3);
  const auto buttons = split(pair, Direction::Horizontal, {Constraint::length(20), Constraint::length(20)});
  const auto button = [&](Rect cell, bool chosen, std::string_view label) {
    const Style look = chosen ? chrome::on(Slot::fg_on_accent, Slot::accent) : fg(muted);
    // The marker and its blank substitute are both three characters long, so a label doesn't move
    // when the choice does.
    const std::string text = (chosen ? " > " : "   ") + std::string(label) + " ";
    frame.render_widget(Paragraph(Text(Line(text))).style(look).alignment(Alignment::Center), cell);
  };
  // selected_option is optional, and an empty optional equals no number, so neither button is
  // highlighted until something is chosen.
  button(buttons[0], dialog.selected_option == 0U, "Yes");
  button(buttons[1], dialog.selected_option == 1U, "No");
}

void draw_multi_select(Frame& frame, const PingResponseDialogContext& dialog) {
  const auto& options = or_none(dialog.notification.options);
  // One row is reserved for an empty list, where the placeholder text goes, and also for a list
  // too long for a 16-bit height. Four options give k = 4 and a dialog 14 rows high.
  const std::size_t k = options.empty() || options.size() > kMaxRows ? 1 : options.size();
  static constexpr KeyHint hints[] = {
      {"j/k", "Navigate"}, {"Space", "Toggle"}, {"Enter", "Submit"}, {"Ctrl+d", "Dismiss"}};
  // The explicit span gives both branches of the conditional a common type, since the two hint
  // arrays differ in length.
  const Rect inner = draw_frame(frame, dialog.notification, 55, rows(k + 10),
                                options.empty() ? std::span<const KeyHint>(kNoOptions) : hints);
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(3), Constraint::length(rows(k))});
  draw_message(frame, parts[0], dialog.notification.message, Slot::fg_primary);
  if (options.empty()) {
    draw_centered(frame, parts[1], "No response options available for this prompt.", muted);
    return;
  }
  // The part may be shorter than the requested rows, so the window uses its real height. At height
  // 0 it is counted as one row, and row_of then ends the loop before anything is drawn.
  const Window shown = window_of(dialog.selected_option, std::max<std::size_t>(parts[1].height, 1), options.size());
  for (std::size_t j = shown.first; j < shown.last; ++j) {
    const auto row = row_of(parts[1], j - shown.first);
    if (!row) break;
    const bool cursor = dialog.selected_option == j;
    // The marks may be fewer than the options; an option without a mark counts as unchecked.
    const bool marked = j < dialog.multi_selected.size() && dialog.multi_selected[j];
    const Style look = cursor ? chrome::on(Slot::fg_on_accent, Slot::accent) : fg(muted);
    Line({Span(cursor ? "> " : "  ", look), Span(marked ? "[x] " : "[ ] ", look), Span(options[j], look)})
        .render(frame.buffer(), row->x, row->y, row->width, Alignment::Left);
  }
}

// How one wizard question is answered: the widget, whether its options carry check boxes, and the
// rows it occupies. draw_questions uses it for the hints, the dialog's height and the drawing, so
// the three stay consistent.
struct QuestionAnswer {
  enum class Kind : std::uint8_t { YesNo, Options, Text, Secret } kind;
  bool check_boxes = false;
  std::size_t height = 3;
};

// Maps the question's kind to its widget. A choice gets check boxes only if the question asks for
// multiple selection, whereas multi_select has them regardless. A kind that matches none of the
// tests becomes a plain text field.
QuestionAnswer answer_of(const PingQuestion& question) {
  const std::size_t count = question.options ? question.options->size() : 0;
  // Between one and six rows: no options still need one for the placeholder, and 10 options get 6
  // rows and scroll.
  const std::size_t listed = std::clamp<std::size_t>(count, 1, 6);
  if (question.kind == "confirmation") return {QuestionAnswer::Kind::YesNo, false, 2};
  if (question.kind == "multi_select") return {QuestionAnswer::Kind::Options, true, listed};
  if (question.kind == "choice") return {QuestionAnswer::Kind::Options, question.multi_select.value_or(false), listed};
  if (question.kind == "secure_text") return {QuestionAnswer::Kind::Secret, false, 3};
  return {QuestionAnswer::Kind::Text, false, 3};
}

// A one-row field, indented by 2 and 4 narrower than `area`, holding the
// answer's first line or one "*" per character of it.
void draw_field(Frame& frame, Rect area, const TextArea& text_area, bool secret) {
  if (area.height == 0) return;
  // Both the indent and the width are bounded by the area. With a width of 3 the field gets width
  // 0 where a plain subtraction would go below zero.
  const Rect field{static_cast<std::uint16_t>(area.x + std::min<std::uint16_t>(area.width, 2)), area.y,
                   static_cast<std::uint16_t>(area.width > 4 ? area.width - 4 : 0), 1};
  // An input without lines is shown as an empty field; the check keeps line(0) from being asked
  // for a line that isn't there.
  const std::string_view line = text_area.line_count() > 0 ? text_area.line(0) : std::string_view();
  const std::string shown = secret ? chrome::masked(line) : std::string(line);
  frame.render_widget(Paragraph(Text(Line(shown))).style(chrome::on(Slot::fg_primary, Slot::bg_raised)), field);
}

void draw_question_options(Frame& frame, Rect area, const PingResponseDialogContext& dialog,
                           const std::vector<std::string>& options, const QuestionAnswer& answer) {
  if (options.empty()) {
    draw_centered(frame, area, "No options available for this question.", muted);
    return;
  }
  // std::clamp needs its upper bound to be no smaller than the lower one. That holds because
  // answer_of gives option questions a height of at least 1.
  const std::size_t visible = std::clamp<std::size_t>(area.height, 1, answer.height);
  const Window shown = window_of(dialog.selected_option, visible, options.size());
  // With check boxes the prefix "> [x] " takes 6 columns. Without them it takes 2 and one column
  // is left spare, so in an area 49 wide the text may use 43 or 46.
  const std::size_t room = answer.check_boxes ? 6 : 3;
  // The comparison comes before the subtraction because the result is unsigned; an area narrower
  // than the prefix still leaves a limit of 1.
  const std::size_t limit = std::max<std::size_t>(1, area.width > room ? area.width - room : 0);
  for (std::size_t r = shown.first; r < shown.last; ++r) {
    const auto row = row_of(area, r - shown.first);
    if (!row) break;
    const bool cursor = dialog.selected_option == r;
    std::string text = cursor ? ">" : " ";
    if (answer.check_boxes) {
      const bool marked = r < dialog.multi_selected.size() && dialog.multi_selected[r];
      text += std::string(" [") + (marked ? "x" : " ") + "] ";
    } else {
      text += " ";
    }
    text += text::truncate_with_ellipsis(options[r], limit);
    const Style look = cursor ? chrome::on(Slot::fg_on_accent, Slot::accent) : fg(Slot::fg_primary);
    frame.render_widget(Paragraph(Text(Line(text))).style(look), *row);
  }
}

// Stands in for the wizard when the list of questions is missing or empty, so draw_questions can
// count on at least one.
void draw_no_questions(Frame& frame, const PingResponseDialogContext& dialog) {
  const Rect inner = draw_frame(frame, dialog.notification, 55, 11, kNoOptions);
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(2), Constraint::length(2)});
  draw_message(frame, parts[0], dialog.notification.message, Slot::fg_dim);
  draw_centered(frame, parts[1], "No questions available for this prompt.", muted);
}

}  // namespace

Rect dialog_area(Rect area, std::uint16_t width, std::uint16_t height) { return tui::centered(area, width, height); }

std::string title_of(const PendingPingNotification& ping) {
  // The agent's title never stands alone: it could pose as the program's.
  if (!ping.title || ping.title->empty()) return " Ping from Agent ";
  return " Ping from Agent: " + *ping.title + " ";
}

// Finds the half-open range of entries to draw so that the cursor stays in view. The list stays at
// the top until the cursor passes the last visible row, and from there the cursor sits on the
// bottom row. With 8 entries, 3 rows and cursor 5, first is 5 - 2 = 3 and the range is 3 to 6.
Window window_of(std::optional<std::size_t> cursor, std::size_t visible, std::size_t count) {
  if (count == 0 || visible == 0) return {};
  // No cursor counts as entry 0, and one past the end as the last entry.
  const std::size_t c = std::min(cursor.value_or(0), count - 1);
  std::size_t first = c < visible - 1 ? 0 : c - (visible - 1);
  // Handles fewer entries than rows: 3 entries in 5 rows start at 0, and the end below is cut to
  // 3.
  if (first + visible > count) first = count >= visible ? count - visible : 0;
  return {first, std::min(first + visible, count)};
}

void draw_choice(Frame& frame, const PingResponseDialogContext& dialog) {
  const PendingPingNotification& ping = dialog.notification;
  const auto& options = or_none(ping.options);
  // With descriptions each option takes two rows, even an option that has no description of its
  // own.
  const std::size_t per = ping.descriptions ? 2 : 1;
  const std::size_t n = options.size() > kMaxRows ? 0 : options.size();
  // Five options with descriptions give h = 10 and a dialog of 19 rows. An empty list, or one
  // beyond kMaxRows, falls back to a single row.
  const std::size_t h = std::clamp<std::size_t>(n * per, 1, kMaxRows);
  static constexpr KeyHint hints[] = {{"j/k", "Navigate"}, {"Enter", "Select"}, {"Ctrl+d", "Dismiss"}};
  const Rect inner =
      draw_frame(frame, ping, 55, rows(h + 9), options.empty() ? std::span<const KeyHint>(kNoOptions) : hints);
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(3), Constraint::length(rows(h))});
  draw_message(frame, parts[0], ping.message, Slot::fg_primary);
  if (options.empty()) {
    draw_centered(frame, parts[1], "No response options available for this prompt.", muted);
    return;
  }
  // Whole options (with their descriptions) scroll into the part.
  const std::size_t visible = std::max<std::size_t>(parts[1].height / per, 1);
  const Window shown = window_of(dialog.selected_option, visible, options.size());
  for (std::size_t j = shown.first; j < shown.last; ++j) {
    const std::size_t offset = (j - shown.first) * per;
    const auto row = row_of(parts[1], offset);
    if (!row) break;
    const bool cursor = dialog.selected_option == j;
    const Style look = cursor ? chrome::on(Slot::fg_on_accent, Slot::accent) : fg(muted);
    Line({Span(cursor ? "> " : "  ", look), Span(options[j], look)})
        .render(frame.buffer(), row->x, row->y, row->width, Alignment::Left);
    // The description list may be shorter than the options; the second row then stays blank.
    if (!ping.descriptions || j >= ping.descriptions->size()) continue;
    if (const auto below = row_of(parts[1], offset + 1)) {
      // The indent shrinks with a narrow row so that the width passed on, which is the row's width
      // minus the indent, can't go below zero.
      const auto indent = std::min<std::uint16_t>(below->width, 4);
      frame.buffer().set_stringn(static_cast<std::uint16_t>(below->x + indent), below->y, (*ping.descriptions)[j],
                                 below->width - indent, fg(Slot::fg_dim));
    }
  }
}

// Used for plain and secret input alike; `secret` changes the label and makes draw_field mask the
// text.
void draw_text(Frame& frame, const PingResponseDialogContext& dialog, bool secret) {
  static constexpr KeyHint hints[] = {{"Enter", "Send"}, {"Ctrl+d", "Dismiss"}};
  const Rect inner = draw_frame(frame, dialog.notification, 50, 12, hints);
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(3), Constraint::length(3)});
  draw_message(frame, parts[0], dialog.notification.message, Slot::fg_primary);
  // On a low screen the label is dropped when its part has no rows, and the field when there is
  // just one, so nothing is written below the part.
  if (parts[1].height == 0) return;
  frame.buffer().set_stringn(parts[1].x, parts[1].y, secret ? "> Password:" : "> Response:", parts[1].width,
                             fg(Slot::accent));
  if (parts[1].height < 2) return;
  draw_field(frame, {parts[1].x, static_cast<std::uint16_t>(parts[1].y + 1), parts[1].width, 1}, dialog.input, secret);
}

// Draws one step of a wizard. The question decides the widget, while the cursor, marks and input
// fields in the context are shared by all steps, so they must hold the values of the current one.
void draw_questions(Frame& frame, const PingResponseDialogContext& dialog) {
  const PendingPingNotification& ping = dialog.notification;
  if (!ping.questions || ping.questions->empty()) {
    draw_no_questions(frame, dialog);
    return;
  }
  const auto& questions = *ping.questions;
  const std::size_t n = questions.size();
  // An index past the end shows the last question. The subtraction is valid because the empty case
  // has returned above.
  const std::size_t i = std::min(dialog.current_question, n - 1);
  const PingQuestion& question = questions[i];
  const QuestionAnswer answer = answer_of(question);
  // Enter leads on until the last question, where it submits: with 3 questions, steps 1 and 2 say
  // Next and step 3 says Submit.
  std::vector<KeyHint> hints{i + 1 < n ? KeyHint{"Enter", "Next"} : KeyHint{"Enter", "Submit"}};
  if (answer.kind == QuestionAnswer::Kind::Options || answer.kind == QuestionAnswer::Kind::YesNo) {
    hints.push_back({"j/k", "Navigate"});
  }
  if (answer.kind == QuestionAnswer::Kind::Options && answer.check_boxes) hints.push_back({"Space", "Toggle"});
  if (answer.kind == QuestionAnswer::Kind::YesNo) hints.push_back({"y/n", "Select"});
  hints.push_back({"Ctrl+d", "Dismiss"});
  const Line step(" Step " + std::to_string(i + 1) + " of " + std::to_string(n) + " ", fg(muted));
  // A yes/no step has 2 answer rows and so a height of 13, a full option list 6 and 17. The dialog
  // therefore changes size from step to step.
  const Rect inner = draw_frame(frame, ping, 55, rows(answer.height + 11), hints, step);
  const auto parts = split(inner, Direction::Vertical,
                           {Constraint::length(2), Constraint::length(2), Constraint::length(rows(answer.height))});
  // The ping's message is dimmed because here it is only context; the question's label below it is
  // in bold.
  draw_message(frame, parts[0], ping.message, Slot::fg_dim);
  frame.buffer().set_stringn(parts[1].x, parts[1].y, question.label, parts[1].width,
                             chrome::bold(Slot::fg_primary));
  const Rect part = parts[2];
  switch (answer.kind) {
    case QuestionAnswer::Kind::YesNo:
      // Row 0 is yes and row 1 is no, and the row number doubles as the option index compared with
      // the cursor.
      for (std::size_t r = 0; r < 2; ++r) {
        const auto row = row_of(part, r);
        if (!row) break;
        const bool cursor = dialog.selected_option == r;
        const Style look = cursor ? chrome::on(Slot::fg_on_accent, Slot::accent) : fg(Slot::fg_primary);
        frame.render_widget(
            Paragraph(Text(Line(std::string(cursor ? ">" : " ") + (r == 0 ? " yes" : " no")))).style(look), *row);
      }
      break;
    case QuestionAnswer::Kind::Options:
      draw_question_options(frame, part, dialog, or_none(question.options), answer);
      break;
    case QuestionAnswer::Kind::Text:
    case QuestionAnswer::Kind::Secret:
      // The field fills just the first of the three rows reserved for it.
      draw_field(frame, part, dialog.input, answer.kind == QuestionAnswer::Kind::Secret);
      break;
  }
}

// Goes by the ping's input type. A missing type becomes an empty view, which matches none of the
// names and so takes the same path as an unknown one: a choice if the ping has options, a text
// field otherwise.
void draw(Frame& frame, const PingResponseDialogContext& dialog) {
  const PendingPingNotification& ping = dialog.notification;
  const std::string_view kind = ping.input_type ? std::string_view(*ping.input_type) : std::string_view();
  if (kind == "text") return draw_text(frame, dialog, false);
  if (kind == "secure_text") return draw_text(frame, dialog, true);
  if (kind == "choice") return draw_choice(frame, dialog);
  if (kind == "multi_select") return draw_multi_select(frame, dialog);
  if (kind == "confirmation") return draw_confirmation(frame, dialog);
  if (kind == "notify") return draw_notice(frame, dialog);
  if (kind == "questions") return draw_questions(frame, dialog);
  // No kind, or one this program does not know.
  if (ping.options) return draw_choice(frame, dialog);
  // The last resort is a visible text field, so a ping of unknown kind can still be answered in
  // words.
  draw_text(frame, dialog, false);
}

}  // namespace mw::tui::views::dialog::ping_response
