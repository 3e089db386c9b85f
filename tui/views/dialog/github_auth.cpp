/*
 * Draws the two views of the GitHub device login, chosen by the polling flag. Both first wrap
 * their variable texts into rows, because the number of rows sets the height of the frame, and
 * only then draw the frame and fill it. The wrapping width is derived from the frame width, so the
 * two have to stay in step. The time left is worked out anew on every draw from the start time and
 * the given clock reading, so the countdown moves only when the dialog is redrawn.
 */
#include "tui/views/dialog/github_auth.hpp"

#include <cstdio>

#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::github_auth {
namespace {

using chrome::fg;
using tui::theme::Slot;

Line plain(std::string text, Slot slot) { return Line(std::move(text), fg(slot)); }

Line bold_accent(std::string text) { return Line(std::move(text), chrome::bold(Slot::accent)); }

// The text area inside the frame: borders and padding off each side.
constexpr std::uint16_t kConnectWidth = 60;
constexpr std::uint16_t kWaitingWidth = 55;
// 60 gives 54 columns of text and 55 gives 49. The width must be at least 6, or the unsigned
// subtraction wraps. The paragraphs below do not wrap on their own, so rows broken at a larger
// width would be cut at the frame.
constexpr std::size_t inner_width(std::uint16_t width) { return width - 6u; }
// The page address and an error are wrapped, never cut at the frame: an
// address the user cannot read whole is no use, nor is half a reason.
constexpr std::size_t kMaxRows = 3;

// `text` in rows of at most `width` characters (a long word cut into
// pieces), at most kMaxRows of them, the last one ending in "…" when more
// was left.
std::vector<std::string> rows_of(std::string_view text, std::size_t width) {
  // The result always has at least one row, a blank one for empty text; extra_rows depends on
  // that.
  std::vector<std::string> rows = text::wrap_text_words(text, width);
  if (rows.empty()) rows.emplace_back();
  if (rows.size() > kMaxRows) {
    // Of five rows the first three stay and "…" is added to the third. If that row was already
    // full at 54 characters it now has 55, so it is shortened to the width once more.
    rows.resize(kMaxRows);
    rows.back() = text::truncate_with_ellipsis(rows.back() + "\u2026", width);
  }
  return rows;
}

// The base heights already count one row, so three rows add two. An empty vector must not come in:
// 0 - 1 would turn into 65535, which is why callers test for an empty error first.
std::uint16_t extra_rows(const std::vector<std::string>& rows) { return static_cast<std::uint16_t>(rows.size() - 1); }

// "M:SS" of the code's time left, never below zero.
std::string time_left(const GitHubAuthDialog& dialog, platform::Clock::Instant now) {
  // A reading earlier than the start leaves the full time and avoids casting a negative difference
  // to unsigned. With 900 seconds granted and 75 gone, 825 remain and show as "13:45"; from 900 on
  // it is "0:00".
  std::uint64_t left = dialog.expires_in;
  if (now >= dialog.started_at) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - dialog.started_at).count();
    const auto spent = static_cast<std::uint64_t>(elapsed);
    left = spent < left ? left - spent : 0;
  }
  // Room for two digits and the terminator, which is enough as the remainder is at most 59.
  char seconds[3];
  std::snprintf(seconds, sizeof seconds, "%02u", static_cast<unsigned>(left % 60));
  return std::to_string(left / 60) + ":" + seconds;
}

void draw_connect(Frame& frame, const GitHubAuthDialog& dialog, platform::Clock::Instant now) {
  const auto uri = rows_of(dialog.verification_uri, inner_width(kConnectWidth));
  // An empty vector stands for no error at all; an error with empty text still yields one blank
  // row and counts as present.
  const auto error = dialog.error ? rows_of(*dialog.error, inner_width(kConnectWidth)) : std::vector<std::string>{};
  // One address row and three error rows make 16 + 0 + 2 = 18.
  const auto height = static_cast<std::uint16_t>(16 + extra_rows(uri) + (error.empty() ? 0 : extra_rows(error)));
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "Connect to GitHub",
                                         .width = kConnectWidth,
                                         .height = height,
                                         .hints = chrome::key_hints({{"Enter", "I've Authorized"}, {"Esc", "Cancel"}}),
                                         .border_style = fg(Slot::text_tertiary)});
  std::vector<Line> lines{Line(), plain("Go to:", Slot::fg_secondary)};
  for (const std::string& row : uri) lines.push_back(bold_accent(row));
  // The elements of an initializer list are const, so the loop takes each by value and the move
  // below empties only that copy.
  for (Line line : {Line(), plain("And enter this code:", Slot::fg_secondary), Line(),
                    bold_accent(dialog.user_code).aligned(Alignment::Center), Line(),
                    plain("Code expires in " + time_left(dialog, now), Slot::text_tertiary)}) {
    lines.push_back(std::move(line));
  }
  // A check that failed sends the user back here: say why.
  if (!error.empty()) {
    lines.emplace_back();
    for (const std::string& row : error) lines.push_back(plain(row, Slot::danger));
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), inner);
}

void draw_waiting(Frame& frame, const GitHubAuthDialog& dialog) {
  const auto error = dialog.error ? rows_of(*dialog.error, inner_width(kWaitingWidth)) : std::vector<std::string>{};
  const auto height = static_cast<std::uint16_t>(12 + (error.empty() ? 0 : extra_rows(error)));
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "Waiting for Authorization",
                                         .width = kWaitingWidth,
                                         .height = height,
                                         .hints = chrome::key_hints({{"Esc", "Cancel"}}),
                                         .border_style = fg(Slot::text_tertiary)});
  std::vector<Line> lines{Line(),
                          plain("Checking if you've authorized the app...", Slot::fg_primary).aligned(Alignment::Center),
                          Line()};
  // An error takes the place of the patience line and tells the user which key leads back.
  if (!error.empty()) {
    for (const std::string& row : error) lines.push_back(plain(row, Slot::danger));
    lines.emplace_back();
    lines.push_back(plain("Press Esc to try again.", Slot::text_tertiary));
  } else {
    lines.push_back(plain("This may take a moment...", Slot::fg_secondary).aligned(Alignment::Center));
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), inner);
}

}  // namespace

// Only the connect view uses the clock reading; the waiting view shows no countdown.
void draw(Frame& frame, const GitHubAuthDialog& dialog, platform::Clock::Instant now) {
  if (dialog.polling) {
    draw_waiting(frame, dialog);
  } else {
    draw_connect(frame, dialog, now);
  }
}

}  // namespace mw::tui::views::dialog::github_auth
