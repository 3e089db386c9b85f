/*
 * Checks the version history and mirrors dialogs, mostly by drawing prepared contexts and
 * comparing the screens with goldens. The builders `history` and `mirrors_of` derive their times
 * from a `now` that is also passed to the draw call, so relative times come out the same on each
 * run. Selections past the end of a list, missing names and texts of limit length are set on top
 * of them. Two tests work without goldens: one on the size format and one on how many rows the
 * history dialog fills.
 */
#include <gtest/gtest.h>

#include "core/data/timestamp.hpp"
#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/mirrors.hpp"
#include "tui/views/dialog/version_history.hpp"

namespace mw::tui::views::dialog {
namespace {

using namespace std::chrono_literals;

std::string timestamp_text(platform::Clock::Time at) {
  return format_timestamp(std::chrono::time_point_cast<UtcTime::duration>(at));
}

// Versions run from newest to oldest: for n = 3 they are 3, 2 and 1, created at `now`, three hours
// and six hours before. Sizes go by position and sit at the unit borders, so the three rows show
// bytes, KB and MB. Nothing is selected; the caller does that.
VersionHistoryContext history(std::size_t n, platform::Clock::Time now) {
  VersionHistoryContext d{.note_id = "n1", .note_name = "plan.md"};
  const std::array<std::uint64_t, 3> sizes{1023, 1024, 1048576};
  for (std::size_t i = 0; i < n; ++i) {
    d.versions.push_back({.version_number = static_cast<std::int64_t>(n - i),
                          .created_at = timestamp_text(now - std::chrono::hours(3 * i)),
                          .content_size = sizes[i % sizes.size()]});
  }
  return d;
}

TEST(VersionHistoryDialog, SizesHaveNoBlankBeforeTheUnit) {
  EXPECT_EQ(version_history::format_size(0), "0B");
  EXPECT_EQ(version_history::format_size(1023), "1023B");
  EXPECT_EQ(version_history::format_size(1024), "1.0KB");
  // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
  // KB, and 1023.999 rounds to "1024.0KB". The next byte switches to "1.0MB".
  EXPECT_EQ(version_history::format_size(1048575), "1024.0KB");
  EXPECT_EQ(version_history::format_size(1048576), "1.0MB");
}

TEST(VersionHistoryDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  VersionHistoryContext first = history(3, now);
  first.list.select(0);
  VersionHistoryContext last = history(3, now);
  last.list.select(2);
  last.note_name = std::string(48, 'n');
  VersionHistoryContext past_end = history(3, now);
  // Index 9 does not exist among three versions; the golden fixes how such a selection is drawn.
  past_end.list.select(9);
  // One character longer than the 48 above, so the two goldens show the title on both sides of
  // that length.
  past_end.note_name = std::string(49, 'n');
  VersionHistoryContext preview_over_diff = history(3, now);
  preview_over_diff.list.select(1);
  // Has both kinds of line ending and an empty line, so the golden also covers how the text is
  // split into lines.
  preview_over_diff.preview_text = "# Plan\r\n\nship it\n";
  preview_over_diff.diff_text = "@@ -1 +1 @@\n-old\n+new\n";
  // Both texts were set in the copied context; with the preview gone only the diff is left to
  // show.
  VersionHistoryContext diff = preview_over_diff;
  diff.preview_text.reset();
  const std::vector<std::tuple<std::string_view, std::uint16_t, VersionHistoryContext>> cases{
      {"version_history_none", 40, history(0, now)},
      {"version_history_no_selection", 40, history(3, now)},
      {"version_history_first_selected", 40, first},
      {"version_history_last_selected_48_character_name", 40, last},
      {"version_history_past_the_end_49_character_name", 40, past_end},
      {"version_history_preview_over_diff", 40, preview_over_diff},
      {"version_history_diff", 40, diff},
      // 24 % of 30 rows: one list row inside the borders and padding.
      {"version_history_30_rows", 30, first},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (auto [name, height, d] : cases) {
    // The context is captured by value because `d` is a copy that ends with each turn of the loop,
    // while the screens are drawn later. `mutable` lets draw work on the lambda's own copy.
    screens.push_back({name, 100, height, [d, now](Frame& f) mutable { version_history::draw(f, d, now); }});
  }
  // Wide enough for the sizes in full: 1023B, 1.0KB, 1.0MB.
  screens.push_back({"version_history_sizes_on_160_columns", 160, 40, [d = first, now](Frame& f) mutable {
                       version_history::draw(f, d, now);
                     }});
  tui::testing::expect_goldens(screens);
}

// The dialog keeps a quarter of the screen's height and four fifths of its
// width, whatever the list holds.
// The dialog takes most of the height, so a diff beside the list shows
// more than its first lines.
TEST(VersionHistoryDialog, TakesMostOfTheHeight) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  // The expected rows are four fifths of the screen: 32 of 40, 24 of 30 and 8 of 10.
  for (const auto& [height, expected] : std::vector<std::pair<std::uint16_t, int>>{{40, 32}, {30, 24}, {10, 8}}) {
    VersionHistoryContext d = history(3, now);
    d.list.select(0);
    const std::string screen = tui::testing::drawn_text(100, height, [&](Frame& f) { version_history::draw(f, d, now); });
    int drawn = 0;
    // Counts the lines that hold something other than blanks. On a blank line the first other
    // character is the line break at `end` or lies beyond it, so the test against `end` fails. A
    // last line without a break gives npos, which std::min turns into the text's size, and `end +
    // 1` then ends the loop.
    for (std::size_t at = 0; at < screen.size();) {
      const std::size_t end = std::min(screen.find('\n', at), screen.size());
      if (screen.find_first_not_of(' ', at) < end) ++drawn;
      at = end + 1;
    }
    EXPECT_EQ(drawn, expected) << "on " << height << " rows";
  }
}

// Mirror i was last synced 10 * (i + 1) minutes before `now`: 10, 20, 30 and so on. Display names
// are looked up by the source path as text, so `source_names` needs the same string as the
// mirror's source.
MirrorsDialogContext mirrors_of(std::size_t n, platform::Clock::Time now) {
  MirrorsDialogContext d;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string source = "/home/u/notes/note-" + std::to_string(i) + ".md";
    d.mirrors.push_back({.mirror_id = "m" + std::to_string(i),
                         .target = "/home/u/mirrors/note-" + std::to_string(i) + ".md",
                         .source = source,
                         .last_synced = timestamp_text(now - std::chrono::minutes(10 * (i + 1)))});
    d.source_names[source] = "note-" + std::to_string(i);
  }
  if (n > 0) d.list.select(0);
  return d;
}

TEST(MirrorsDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  MirrorsDialogContext states = mirrors_of(3, now);
  states.mirrors[0].enabled = false;  // keeps its last copy time, shows none
  // This mirror stays enabled but has no sync time, unlike the disabled one above, which has a
  // time.
  states.mirrors[1].last_synced.reset();
  // The mirror stays and only its entry in the name map goes, so the dialog has a source it knows
  // no name for.
  states.source_names.erase(states.mirrors[2].source.string());
  // The path has 76 characters: the slash, 70 letters and "/x.md".
  states.mirrors[2].target = "/" + std::string(70, 't') + "/x.md";
  states.list.select(1);
  MirrorsDialogContext six = mirrors_of(6, now);
  // Far past the last index, 5, so drawing has to cope with a selection that matches no mirror.
  six.list.select(20);
  const std::vector<std::pair<std::string_view, MirrorsDialogContext>> cases{
      {"mirrors_none", mirrors_of(0, now)},
      {"mirrors_one", mirrors_of(1, now)},
      {"mirrors_two", mirrors_of(2, now)},
      {"mirrors_disabled_never_synced_unknown_source", states},
      {"mirrors_four", mirrors_of(4, now)},
      {"mirrors_five", mirrors_of(5, now)},
      {"mirrors_six_past_the_end", six},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (auto [name, d] : cases) {
    // Captured by value for the same reason as in the history test: the loop's copy is gone when
    // the screen is drawn.
    screens.push_back({name, 100, 30, [d, now](Frame& f) mutable { mirrors::draw(f, d, now); }});
  }
  tui::testing::expect_goldens(screens);
}

}  // namespace
}  // namespace mw::tui::views::dialog
