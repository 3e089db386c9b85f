/*
 * Builds the help text from constant tables and draws it as one paragraph with a footer. The text
 * is an introduction, the key table of the given screen and a guide shared by every screen, in
 * that order. The tables are plain text with no link to the key handling, so a changed key needs
 * its line changed here as well. The views in each line point at literals, so the lines stay valid
 * after the vector is gone.
 */
#include "tui/views/dialog/help.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::help {
namespace {

// The blank last line sets the introduction apart from the heading of the key table that follows.
constexpr std::array kIntro{
    HelpLine{"Marblewick indexes Markdown files where they are - no vault required."},
    HelpLine{""},
};

// The keys of each screen as its key handling reads them.
constexpr std::array kEntryKeys{
    HelpLine{"Keys on this screen", true},
    HelpLine{"j/k or arrows  Move in the menu"},
    HelpLine{"Enter          Open the selected entry"},
    HelpLine{"f              Files: this machine's notebook"},
    HelpLine{"s or c         Settings"},
    HelpLine{"m              Mirrors"},
    HelpLine{"p              Ping"},
    HelpLine{"t              Theme"},
    HelpLine{"Ctrl+A         Log in, or the account"},
    HelpLine{"? or h         Show this help"},
    HelpLine{"q              Quit"},
};
// Also the table for any screen value without a case of its own. As in the other key tables, the
// key names are padded to 15 columns so that the descriptions line up.
constexpr std::array kNotebookKeys{
    HelpLine{"Keys on this screen", true},
    HelpLine{"j/k or arrows  Navigate lists and notes"},
    HelpLine{"Enter          Open/select item"},
    HelpLine{"Esc            Go back / close dialog"},
    HelpLine{"/              Open file discovery search"},
    HelpLine{",              Open settings"},
    HelpLine{"?              Show this help"},
    HelpLine{"q              Quit"},
};
constexpr std::array kSettingsKeys{
    HelpLine{"Keys on this screen", true},
    HelpLine{"j/k or arrows  Move in the sections or the rows"},
    HelpLine{"l, Enter       Open the section, or change the row"},
    HelpLine{"h, Esc, Tab    Back to the sections"},
    HelpLine{"g g / G        First / last row"},
    HelpLine{"+ / -          Longer or shorter (autosave, terminal size)"},
    HelpLine{"?              Show this help"},
    HelpLine{"q              Close the settings"},
};
// Tab is listed twice because its effect depends on the focus: from the search fields it leads to
// the results, and from a result to the preview.
constexpr std::array kDiscoveryKeys{
    HelpLine{"Keys on this screen", true},
    HelpLine{"a letter       Types into the search, wherever you are"},
    HelpLine{"Tab, Down      From the search fields to the results"},
    HelpLine{"Enter          Search; on a result: add the selected files"},
    HelpLine{"Up/Down        Move in the results (Home/End: first/last)"},
    HelpLine{"Space / Ctrl+A Select one / all (again: none)"},
    HelpLine{"Tab            Preview the file (Up/Down scroll, Tab back)"},
    HelpLine{"Esc            Back to the search; there: close discovery"},
    HelpLine{"Ctrl+R         Search again"},
    HelpLine{"Ctrl+D/Ctrl+P  Track the folder (your / its own file)"},
    HelpLine{"?              Show this help (not in a search field)"},
};

// Starts with a blank line because the key tables end without one.
constexpr std::array kGuide{
    HelpLine{""},
    HelpLine{"Getting Started", true},
    HelpLine{"1. Press `/` or go to Settings > General to find files"},
    HelpLine{"2. Search for Markdown files (e.g., \"CLAUDE\", \"README\")"},
    HelpLine{"3. Select files (Space, Ctrl+A for all) and press Enter to add them"},
    HelpLine{""},
    HelpLine{"Marblewick Cloud", true},
    HelpLine{"Sign in via Settings > Account for Marblewick Cloud."},
    HelpLine{"Notes you encrypt (Settings > Security) leave your device encrypted."},
};

// The span refers to constants with static lifetime, so it never dangles. The switch has no
// default label, which lets a compiler warn when a new Screen value is not handled; until then
// such a value gets the notebook keys.
std::span<const HelpLine> keys_of(Screen screen) noexcept {
  switch (screen) {
    case Screen::Entry:
      return kEntryKeys;
    case Screen::Settings:
      return kSettingsKeys;
    case Screen::Discovery:
      return kDiscoveryKeys;
    case Screen::Notebook:
      break;
  }
  return kNotebookKeys;
}

}  // namespace

// The notebook gets 2 + 8 + 9 = 19 lines and discovery 2 + 11 + 9 = 22, before any wrapping.
std::vector<HelpLine> lines(Screen screen) {
  std::vector<HelpLine> all(kIntro.begin(), kIntro.end());
  const auto keys = keys_of(screen);
  all.insert(all.end(), keys.begin(), keys.end());
  all.insert(all.end(), kGuide.begin(), kGuide.end());
  return all;
}

void draw(Frame& frame, Screen screen) {
  using tui::theme::Slot;
  const Rect area = frame.area();
  // At most 30 rows, and never more than the screen has.
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(area.height, 30));
  const Rect inner = chrome::draw_frame(frame, area, {.title = "Help", .width = 80, .height = height});
  // The last inner row is kept for the footer: 10 rows give a body of 9. Zero is handled apart
  // because the unsigned subtraction would wrap.
  const auto [body, footer] = chrome::body_and_footer(inner, inner.height > 0 ? inner.height - 1U : 0U);
  std::vector<Line> text;
  // The loop keeps the returned vector alive until it ends, so the references into it are valid
  // throughout.
  for (const HelpLine& line : lines(screen)) {
    text.emplace_back(std::string(line.text), line.heading ? chrome::on(Slot::fg_on_accent, Slot::accent) : Style{});
  }
  // Long lines wrap on a narrow screen. No scroll offset is set, so lines beyond the body's height
  // are not shown.
  frame.render_widget(Paragraph(Text(std::move(text))).wrap({.trim = true}), body);
  chrome::draw_footer(frame, footer, "Press any key to close");
}

}  // namespace mw::tui::views::dialog::help
