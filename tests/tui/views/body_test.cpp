/*
 * Checks what appears below the status bar: the entry screen with its emblem, the update banner,
 * and the choice between entry and notebook screen. Most drawings are compared with goldens, while
 * the area left under the banner and the emblem's colour are checked by value. The dispatch test
 * draws once through draw_body and once directly, and expects equal buffers.
 */
#include "tui/views/body/body.hpp"

#include <gtest/gtest.h>

#include "tests/tui/support/fitted_draw.hpp"

#include "tests/tui/support/golden.hpp"
#include "tui/views/logo.hpp"

namespace mw::tui::views::body {
namespace {

using tui::testing::ScreenCase;

// The body below the status bar row.
Rect body_of(const Frame& f) { return {0, 1, f.area().width, static_cast<std::uint16_t>(f.area().height - 1)}; }

TEST(Logo, FourteenLinesOfThirtySixColumns) {
  tui::testing::GoldenScene scene;
  const auto lines = logo::lines();
  // Stops here when the count is wrong; the widths below are then not worth reading.
  ASSERT_EQ(lines.size(), 14U);
  for (const Line& line : lines) EXPECT_EQ(line.width(), 36U);
  for (const std::string_view row : logo::kBitmap) EXPECT_EQ(row.size(), logo::kSize);
}

TEST(BodyScreens, Goldens) {
  tui::testing::GoldenScene scene;
  const ScreenCase cases[] = {
      {"entry_screen", 100, 30,
       [](Frame& f) {
         ListState menu{.selected = 0};
         draw_entry(f, body_of(f), menu);
       }},
      {"entry_48x23_filled_exactly", 48, 23,
       [](Frame& f) {
         // Uses the whole frame and not body_of, so all 23 rows belong to the entry screen.
         ListState menu{.selected = 4};
         draw_entry(f, f.area(), menu);
       }},
      {"entry_40x9_body_cut", 40, 10,
       [](Frame& f) {
         // body_of takes one row off, so the frame of 10 rows gives the 9 that the name states.
         ListState menu{.selected = 1};
         draw_entry(f, body_of(f), menu);
       }},
      {"banner_1_4_0", 100, 6,
       [](Frame& f) {
         // The body starts at row 1 with 5 rows and the banner takes 3 of them, so the rest starts
         // at row 4 with 2 rows. The expectation runs when the case is drawn.
         const Rect rest = draw_update_banner(f, body_of(f), {.version = "1.4.0", .download_url = {}, .critical = false});
         EXPECT_EQ(rest, (Rect{0, 4, 100, 2}));
       }},
      {"banner_critical", 60, 4,
       [](Frame& f) {
         const Rect rest = draw_update_banner(f, f.area(), {.version = "2.0.0", .download_url = {}, .critical = true});
         // A 4-row body leaves the notebook screen 1 row.
         EXPECT_EQ(rest, (Rect{0, 3, 60, 1}));
       }},
  };
  tui::testing::expect_goldens(cases);
}

// The emblem takes the accent of whichever theme is active.
TEST(BodyScreens, EntryInLightAndDark) {
  for (const theme::ThemeId id : {theme::ThemeId::Light, theme::ThemeId::Dark}) {
    const theme::Palette& palette = *theme::theme_of(id).palette;
    // The scope is made before drawing and lasts for one iteration, so each theme is drawn and
    // compared under its own palette.
    tui::testing::PaletteScope scope(palette);
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    ListState menu{.selected = 0};
    draw_entry(frame, body_of(frame), menu);
    // Without this flag the loop would also pass on a screen that has no emblem cell at all.
    bool found = false;
    for (const Cell& cell : buffer.content()) {
      if (cell.symbol == "█") {
        EXPECT_EQ(cell.fg, palette[theme::Slot::accent]);
        found = true;
      }
    }
    EXPECT_TRUE(found);
    tui::testing::expect_golden(frame, id == theme::ThemeId::Light ? "entry_light" : "entry_dark", palette);
  }
}

TEST(BodyScreens, DispatchByScreen) {
  tui::testing::GoldenScene scene;
  Context context;
  Buffer drawn = Buffer::empty({0, 0, 100, 30});
  Frame frame(drawn);
  // A default context is expected to lead to the entry screen. Comparing whole buffers covers the
  // styles as well as the text.
  tui::testing::draw_body(frame, body_of(frame), context);
  Buffer direct = Buffer::empty({0, 0, 100, 30});
  Frame direct_frame(direct);
  draw_entry(direct_frame, body_of(direct_frame), context.entry.list);
  EXPECT_EQ(drawn, direct);

  context.screen = Screen::Notebook;
  // The body starts at row 1 and the banner takes 3 rows, so the notebook screen begins at row 4.
  context.update_notification = UpdateNotification{.version = "1.4.0", .download_url = {}, .critical = false};
  // The same buffer is used again, so it is cleared first; otherwise cells left from the entry
  // screen could take part in the checks.
  drawn.reset();
  tui::testing::draw_body(frame, body_of(frame), context);
  EXPECT_NE(tui::testing::text_layer(frame).find(" Update available: v1.4.0 | [u] Update  [Esc] Dismiss "),
            std::string::npos);
  // The notebook screen takes the rows below the banner.
  EXPECT_EQ(drawn.cell({0, 4}).symbol, "[");
  EXPECT_EQ(drawn.cell({1, 4}).symbol, "B");
}

}  // namespace
}  // namespace mw::tui::views::body
