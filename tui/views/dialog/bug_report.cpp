/*
 * Shows the bug report form one numbered step at a time: e-mail, subject, description, review,
 * sending, sent. draw picks the title and hints for the step and takes the body from
 * build_content; both read the same number and treat anything from 5 up as sent. While a field is
 * being typed its text comes from the context's prompt, whereas the review reads the values stored
 * in the dialog. The two switches and the title table must therefore stay in the same step order.
 */
#include "tui/views/dialog/bug_report.hpp"

#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::bug_report {
namespace {

using chrome::fg;
using chrome::KeyHint;
using tui::theme::Slot;

Line plain(std::string text, Slot slot) { return Line(std::move(text), fg(slot)); }

Line labelled(std::string_view label, std::string value, Slot value_slot) {
  return Line({Span(std::string(label), fg(Slot::fg_primary)), Span(std::move(value), fg(value_slot))});
}

// Up to four typed lines; a fifth or more is summed up as "…".
void add_typed_description(std::vector<Line>& lines, const std::optional<ContextPrompt>& prompt) {
  // Without a prompt nothing is added, not even the placeholder.
  if (!prompt) return;
  const TextArea& area = prompt->text_area();
  bool blank = true;
  // The placeholder needs every row to be empty, not just the first: a description that starts
  // with a line break counts as typed, and so does a row holding one space.
  for (std::size_t row = 0; row < area.line_count(); ++row) blank = blank && area.line(row).empty();
  if (blank) {
    lines.push_back(plain("(type your description here)", Slot::accent));
    return;
  }
  for (std::size_t row = 0; row < area.line_count() && row < 4; ++row) {
    // An empty row in the middle of the text is kept as a line with a single space. Other rows are
    // cut at 52 characters, which fits the 59 columns inside a 65-wide frame, so one typed row
    // takes one shown row.
    const std::string_view line = area.line(row);
    lines.push_back(plain(line.empty() ? std::string(" ") : text::truncate_with_ellipsis(line, 52), Slot::accent));
  }
  // Five typed lines show four and the mark; four show no mark. That bounds this step at 12 lines:
  // 3 above the text, 5 for it and 4 below, within the 14 rows inside an 18-row frame.
  if (area.line_count() >= 5) lines.push_back(plain("…", Slot::text_tertiary));
}

}  // namespace

std::vector<Line> build_content(const BugReportDialogContext& dialog, const Context& context) {
  std::vector<Line> lines{Line()};
  if (dialog.error) {
    // The error goes above the step's own text, so it is seen first. Its pieces of up to 56
    // characters also stay within the 59 columns.
    for (std::string& piece : text::wrap_text_words(*dialog.error, 56)) lines.push_back(plain(std::move(piece), Slot::danger));
    lines.emplace_back();
  }
  const auto add = [&](std::initializer_list<Line> more) { lines.insert(lines.end(), more); };
  const std::string count = std::to_string(dialog.recent_error_count);
  switch (dialog.step) {
    case 0:
      add({plain("Enter your email for follow-up:", Slot::fg_primary), Line(), build_input_line("Email", context), Line(),
           plain("We'll only use this to respond to your report.", Slot::fg_secondary)});
      break;
    case 1:
      add({plain("Brief summary of the issue:", Slot::fg_primary), Line(), build_input_line("Subject", context), Line(),
           plain("Example: \"App crashes when opening large files\"", Slot::fg_secondary)});
      break;
    case 2:
      // The fixed lines are added in two parts because the description between them varies in
      // length; add appends, so the calls run in display order.
      add({plain("Describe what happened:", Slot::fg_primary), Line()});
      add_typed_description(lines, context.prompt);
      add({Line(), plain("Include steps to reproduce if possible.", Slot::fg_secondary), Line(),
           plain(count + " recent errors will be attached.", Slot::text_tertiary)});
      break;
    case 3:
      // Long values are cut for display only, and the dialog's own strings stay whole. The
      // description's label and 50 characters can reach 63 columns, which the wrapping in draw
      // carries over to a second row.
      add({plain("Review your bug report:", Slot::fg_primary), Line(), labelled("Email: ", dialog.email, Slot::accent),
           labelled("Subject: ", text::truncate_with_ellipsis(dialog.subject, 45), Slot::accent), Line(),
           labelled("Description: ", text::truncate_with_ellipsis(dialog.description, 50), Slot::fg_secondary), Line(),
           plain("Attached: " + count + " errors, device info", Slot::text_tertiary), Line(),
           plain("Press Enter to submit.", Slot::fg_secondary)});
      break;
    case 4:
      add({plain("Sending your bug report...", Slot::fg_secondary), Line(), plain("Please wait.", Slot::text_tertiary)});
      break;
    default:
      add({plain("Thank you for your report!", Slot::success), Line(),
           plain("We've received your bug report and will", Slot::fg_secondary),
           plain("investigate the issue. You may receive a", Slot::fg_secondary),
           plain("follow-up email if we need more details.", Slot::fg_secondary)});
      break;
  }
  return lines;
}

void draw(Frame& frame, const BugReportDialogContext& dialog, const Context& context) {
  static constexpr std::string_view kTitles[] = {"Bug Report - Email",       "Bug Report - Subject",
                                                 "Bug Report - Description", "Bug Report - Review",
                                                 "Submitting...",            "Bug Report Sent"};
  static constexpr KeyHint kNext[] = {{"Enter", "Next"}, {"Esc", "Cancel"}};
  static constexpr KeyHint kSubject[] = {{"Enter", "Next"}, {"⌫", "Back"}, {"Esc", "Cancel"}};
  // The description is the step that shows several typed lines, and its hint names Ctrl+Enter
  // instead of Enter for going on.
  static constexpr KeyHint kDescription[] = {{"Ctrl+Enter", "Next"}, {"Esc", "Cancel"}};
  static constexpr KeyHint kReview[] = {{"Enter", "Submit"}, {"⌫", "Back"}, {"Esc", "Cancel"}};
  static constexpr KeyHint kSent[] = {{"Enter", "Close"}};
  // The clamp protects the index into the six titles: a step of 9 uses entry 5 and reaches the
  // default hints, matching the default body.
  const std::size_t step = std::min<std::size_t>(dialog.step, 5);
  Line hints;
  switch (step) {
    case 0: hints = chrome::key_hints(kNext); break;
    case 1: hints = chrome::key_hints(kSubject); break;
    case 2: hints = chrome::key_hints(kDescription); break;
    case 3: hints = chrome::key_hints(kReview); break;
    case 4: hints = Line("Please wait...", fg(Slot::text_tertiary)).aligned(Alignment::Center); break;
    default: hints = chrome::key_hints(kSent); break;
  }
  const Rect inner = chrome::draw_frame(
      frame, frame.area(), {.title = kTitles[step], .width = 65, .height = 18, .hints = std::move(hints)});
  frame.render_widget(Paragraph(Text(build_content(dialog, context))).wrap({.trim = true}), inner);
}

}  // namespace mw::tui::views::dialog::bug_report
