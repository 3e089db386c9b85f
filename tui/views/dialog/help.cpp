#include "tui/views/dialog/help.hpp"

#include <array>

#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::help {
namespace {

constexpr std::array kLines{
    HelpLine{"Marblewick indexes Markdown files where they are - no vault required."},
    HelpLine{""},
    HelpLine{"Getting Started", true},
    HelpLine{"1. Press `/` or go to Settings > General to find files"},
    HelpLine{"2. Search for Markdown files (e.g., \"CLAUDE\", \"README\")"},
    HelpLine{"3. Select files and press Enter to add them to Marblewick"},
    HelpLine{""},
    HelpLine{"Keyboard Shortcuts", true},
    HelpLine{"j/k or arrows  Navigate lists and notes"},
    HelpLine{"Enter          Open/select item"},
    HelpLine{"Esc            Go back / close dialog"},
    HelpLine{"/              Open file discovery search"},
    HelpLine{",              Open settings"},
    HelpLine{"?              Show this help"},
    HelpLine{"q              Quit"},
    HelpLine{""},
    HelpLine{"File Discovery", true},
    HelpLine{"Search your machine for Markdown files to track."},
    HelpLine{"Files get a stable UUID so they survive renames and moves."},
    HelpLine{"Press Space to select multiple files, 'a' to select all."},
    HelpLine{""},
    HelpLine{"Marblewick Cloud", true},
    HelpLine{"Sign in via Settings > Account for Marblewick Cloud."},
    HelpLine{"Notes you encrypt (Settings > Security) leave your device encrypted."},
    HelpLine{""},
};

}  // namespace

std::span<const HelpLine> lines() noexcept { return kLines; }

void draw(Frame& frame) {
  using tui::theme::Slot;
  const Rect inner = chrome::draw_frame(frame, frame.area(), {.title = "Help", .width = 80, .height = 30});
  const auto [body, footer] = chrome::body_and_footer(inner, 24);
  std::vector<Line> text;
  for (const HelpLine& line : kLines) {
    text.emplace_back(std::string(line.text), line.heading ? chrome::on(Slot::fg_on_accent, Slot::accent) : Style{});
  }
  frame.render_widget(Paragraph(Text(std::move(text))).wrap({.trim = true}), body);
  chrome::draw_footer(frame, footer, "Press any key to close");
}

}  // namespace mw::tui::views::dialog::help
