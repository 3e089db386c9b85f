#include "tui/views/dialog/github_auth.hpp"

#include <cstdio>

#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::github_auth {
namespace {

using chrome::fg;
using tui::theme::Slot;

Line plain(std::string text, Slot slot) { return Line(std::move(text), fg(slot)); }

Line bold_accent(std::string text) { return Line(std::move(text), chrome::bold(Slot::accent)); }

// "M:SS" of the code's time left, never below zero.
std::string time_left(const GitHubAuthDialog& dialog, platform::Clock::Instant now) {
  std::uint64_t left = dialog.expires_in;
  if (now >= dialog.started_at) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - dialog.started_at).count();
    const auto spent = static_cast<std::uint64_t>(elapsed);
    left = spent < left ? left - spent : 0;
  }
  char seconds[3];
  std::snprintf(seconds, sizeof seconds, "%02u", static_cast<unsigned>(left % 60));
  return std::to_string(left / 60) + ":" + seconds;
}

void draw_connect(Frame& frame, const GitHubAuthDialog& dialog, platform::Clock::Instant now) {
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "Connect to GitHub",
                                         .width = 60,
                                         .height = 16,
                                         .hints = chrome::key_hints({{"Enter", "I've Authorized"}, {"Esc", "Cancel"}}),
                                         .border_style = fg(Slot::text_tertiary)});
  std::vector<Line> lines{Line(),
                          plain("Go to:", Slot::fg_secondary),
                          bold_accent(dialog.verification_uri),
                          Line(),
                          plain("And enter this code:", Slot::fg_secondary),
                          Line(),
                          bold_accent(dialog.user_code).aligned(Alignment::Center),
                          Line(),
                          plain("Code expires in " + time_left(dialog, now), Slot::text_tertiary)};
  // A check that failed sends the user back here: say why.
  if (dialog.error) {
    lines.emplace_back();
    lines.push_back(plain(*dialog.error, Slot::danger));
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), inner);
}

void draw_waiting(Frame& frame, const GitHubAuthDialog& dialog) {
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "Waiting for Authorization",
                                         .width = 55,
                                         .height = 12,
                                         .hints = chrome::key_hints({{"Esc", "Cancel"}}),
                                         .border_style = fg(Slot::text_tertiary)});
  std::vector<Line> lines{Line(),
                          plain("Checking if you've authorized the app...", Slot::fg_primary).aligned(Alignment::Center),
                          Line()};
  if (dialog.error) {
    lines.push_back(plain(*dialog.error, Slot::danger));
    lines.emplace_back();
    lines.push_back(plain("Press Esc to try again.", Slot::text_tertiary));
  } else {
    lines.push_back(plain("This may take a moment...", Slot::fg_secondary).aligned(Alignment::Center));
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), inner);
}

}  // namespace

void draw(Frame& frame, const GitHubAuthDialog& dialog, platform::Clock::Instant now) {
  if (dialog.polling) {
    draw_waiting(frame, dialog);
  } else {
    draw_connect(frame, dialog, now);
  }
}

}  // namespace mw::tui::views::dialog::github_auth
