/*
 * Draws the file discovery screen from hand-built contexts and checks both whole screens and
 * single details of them. searched() is the common starting point, a finished search with three
 * results, and with_mirror adds a mirror status to it; the cases then change focus, selection or
 * scroll. The tests that draw create a GoldenScene first, then compare goldens or look for text,
 * cursor position and inert cells in the result. format_size is tested directly at its unit
 * boundaries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/support/golden.hpp"
#include "tui/views/body/discovery/discovery.hpp"

namespace mw::tui::views::body::discovery {
namespace {

using ::mw::discovery::DiscoveredFile;
using ::mw::discovery::DiscoveryStats;

DiscoveredFile file(std::string path, std::uint64_t size = 10, std::string preview = "First line\nSecond line\n") {
  DiscoveredFile f;
  f.path = std::move(path);
  f.size = size;
  f.preview = std::move(preview);
  return f;
}

// Three results, the second highlighted, one ticked, searched with a filter.
DiscoveryContext searched() {
  DiscoveryContext c;
  c.search_path = "/home/ada/projects";
  // The length of the search path, which puts the cursor just after its last character; the
  // filter's 5 does the same for "notes".
  c.path_cursor = 18;
  c.filter_text = "notes";
  c.filter_cursor = 5;
  // The sizes sit on the unit boundaries: 1023 is the last value shown in bytes, 1024 the first in
  // KB and 1048576 the first in MB. The three files also differ in their metadata flags, and the
  // middle one has none.
  DiscoveredFile tracked = file("/home/ada/projects/alpha/notes.md", 1023);
  tracked.is_tracked = true;
  tracked.has_frontmatter = true;
  tracked.has_frontmatter_metadata = true;
  DiscoveredFile plain = file("/home/ada/projects/beta/notes-draft.md", 1024);
  DiscoveredFile commented = file("/home/ada/projects/gamma/meeting notes.md", 1048576);
  commented.has_comment_metadata = true;
  c.results = {tracked, plain, commented};
  DiscoveryStats stats;
  // These counts are set by hand and are not derived from `results`, so they must be changed
  // together with the list above.
  stats.files_found = 3;
  stats.files_tracked = 1;
  c.stats = stats;
  // Ticks are kept by path and the highlight by index; here both fall on the second result.
  c.selected_paths = {plain.path};
  c.results_state.select(1);
  return c;
}

// The status belongs to mirror_status_path. By default that is the highlighted second result; with
// `same_path` false it is the first, as if the status had been fetched for another row.
DiscoveryContext with_mirror(MirrorPathStatus status, bool same_path = true) {
  DiscoveryContext c = searched();
  c.mirror_status_path = same_path ? c.results[1].path : c.results[0].path;
  c.mirror_status = std::move(status);
  return c;
}

MirrorPathStatus source_of(std::uint64_t count) { return {MirrorPathStatus::IsSource{count}}; }

TEST(DiscoveryScreen, Goldens) {
  tui::testing::GoldenScene scene;
  std::vector<std::pair<std::string_view, DiscoveryContext>> cases;

  DiscoveryContext before;
  before.search_path = "/home/ada";
  cases.emplace_back("discovery_before_search", before);

  cases.emplace_back("discovery_results", searched());
  {
    DiscoveryContext c = searched();
    c.results_state.select(0);
    c.focus = DiscoveryFocus::PathInput;
    cases.emplace_back("discovery_tracked_path_focus", c);
  }
  {
    DiscoveryContext c = searched();
    c.results_state.select(2);
    c.focus = DiscoveryFocus::Preview;
    cases.emplace_back("discovery_megabyte_preview_focus", c);
  }
  cases.emplace_back("discovery_zero_mirrors", with_mirror(source_of(0)));
  cases.emplace_back("discovery_one_mirror", with_mirror(source_of(1)));
  cases.emplace_back("discovery_two_mirrors", with_mirror(source_of(2)));
  {
    DiscoveryContext c = searched();
    c.mirror_status_path = c.results[1].path;
    c.mirror_status = MirrorPathStatus{MirrorPathStatus::IsTarget{"/home/ada/source.md"}};
    cases.emplace_back("discovery_mirror_target", c);
  }
  {
    DiscoveryContext c = searched();
    // Only indices 0 to 2 exist, so drawing has to cope with a selection that points at no result.
    c.results_state.select(7);
    cases.emplace_back("discovery_index_past_the_end", c);
  }
  {
    DiscoveryContext c;
    // Neither path ends in an ordinary file name, so the list has to find something else to show
    // for them.
    c.results = {file("/home/ada/.."), file("/")};
    c.results_state.select(0);
    c.focus = DiscoveryFocus::FilterInput;
    c.filter_text = "x";
    c.filter_cursor = 1;
    cases.emplace_back("discovery_unnamed_paths", c);
  }
  {
    DiscoveryContext c = searched();
    // The preview has two lines, far fewer than the offset asks for.
    c.preview_scroll = 50;
    cases.emplace_back("discovery_preview_scrolled_too_far", c);
  }
  {
    DiscoveryContext c;
    c.filter_text = "x";
    c.searching = true;
    cases.emplace_back("discovery_loading", c);
  }
  {
    DiscoveryContext c;
    c.filter_text = "zzz";
    DiscoveryStats stats;
    // Statistics are assigned although there are no results: the search has run and found nothing.
    // discovery_before_search assigns none.
    c.stats = stats;
    cases.emplace_back("discovery_no_files_found", c);
  }

  std::vector<tui::testing::ScreenCase> screens;
  for (auto& [name, c] : cases) {
    // The context is copied into the closure, and `mutable` lets draw take it as non-const.
    screens.push_back({name, 100, 30, [c](Frame& f) mutable { draw(f, f.area(), c); }});
  }
  tui::testing::expect_goldens(screens);
}

TEST(DiscoveryScreen, SizesInBytesKilobytesAndMegabytes) {
  EXPECT_EQ(format_size(0), "0 B");
  EXPECT_EQ(format_size(1023), "1023 B");
  EXPECT_EQ(format_size(1024), "1.0 KB");
  // The unit is chosen from the byte count before rounding: 1048575 / 1024 is 1023.999, which
  // prints as 1024.0 and yet stays in KB.
  EXPECT_EQ(format_size(1048575), "1024.0 KB");
  EXPECT_EQ(format_size(1048576), "1.0 MB");
}

TEST(DiscoveryScreen, StatisticsLineCountsTheTicks) {
  tui::testing::GoldenScene scene;
  DiscoveryContext c = searched();
  // searched() ticks one file. Clearing the ticks while the statistics stay at 3 and 1 shows that
  // the last number follows selected_paths.
  c.selected_paths.clear();
  const std::string text = tui::testing::drawn_text(100, 30, [&](Frame& f) { draw(f, f.area(), c); });
  EXPECT_NE(text.find("3 found, 1 tracked, 0 selected"), std::string::npos) << text;
}

// A mirror status fetched for another file, or NotMirrored, adds no line.
TEST(DiscoveryScreen, MirrorLineOnlyForTheHighlightedFile) {
  tui::testing::GoldenScene scene;
  for (auto c : {with_mirror(source_of(2), false), with_mirror({MirrorPathStatus::NotMirrored{}})}) {
    const std::string text = tui::testing::drawn_text(100, 30, [&](Frame& f) { draw(f, f.area(), c); });
    EXPECT_EQ(text.find("Source for"), std::string::npos) << text;
    // This searches the whole screen, so the sample paths and previews must not contain the word
    // "mirror" themselves.
    EXPECT_EQ(text.find("mirror"), std::string::npos) << text;
  }
}

// The cursor stands at display columns: a wide character before it takes
// two; past the row's end it stays on the last column.
TEST(DiscoveryScreen, InputCursorAtDisplayColumns) {
  tui::testing::GoldenScene scene;
  struct Case {
    std::string text;
    std::size_t cursor;
    std::uint16_t width;
    std::uint16_t expected_x;
  };
  // The text starts at column 9 in both rows, and `cursor` counts characters, not bytes. "日本" with
  // cursor 2 gives 9 + 2 + 2 = 13, "é日x" with cursor 2 gives 9 + 1 + 2 = 12, and 200 letters would
  // give 209 but are held at 99.
  for (const auto& [typed, cursor, width, expected_x] : std::vector<Case>{
           {"abc", 3, 100, 12}, {"日本", 2, 100, 13}, {"é日x", 2, 100, 12}, {std::string(200, 'a'), 200, 100, 99}}) {
    for (const bool path : {true, false}) {
      DiscoveryContext c;
      c.focus = path ? DiscoveryFocus::PathInput : DiscoveryFocus::FilterInput;
      (path ? c.search_path : c.filter_text) = typed;
      (path ? c.path_cursor : c.filter_cursor) = cursor;
      Buffer buffer = Buffer::empty(Rect{0, 0, width, 30});
      Frame frame(buffer);
      draw(frame, frame.area(), c);
      // Has to stop the test on failure, because the next lines dereference the position.
      ASSERT_TRUE(frame.cursor_position()) << typed;
      EXPECT_EQ(frame.cursor_position()->x, expected_x) << typed;
      EXPECT_EQ(frame.cursor_position()->y, path ? 0 : 1) << typed;
    }
  }
  // With the focus left as constructed, no input row is being edited and no cursor may be set.
  DiscoveryContext results;
  Buffer buffer = Buffer::empty(Rect{0, 0, 100, 30});
  Frame frame(buffer);
  draw(frame, frame.area(), results);
  EXPECT_FALSE(frame.cursor_position());
}

TEST(DiscoveryScreen, PreviewEscapeSequencesDrawnInert) {
  tui::testing::GoldenScene scene;
  DiscoveryContext c;
  // "\x9b" is the one-byte form of ESC [. The literal is split after it because a hex escape takes
  // in every hex digit that follows, and would otherwise swallow the "31".
  c.results = {file("/tmp/evil.md", 40, "\x1b]52;c;aGk=\x07 title\r\n\x1b[2J cleared\x9b" "31m")};
  c.results_state.select(0);
  Buffer buffer = Buffer::empty(Rect{0, 0, 100, 30});
  Frame frame(buffer);
  draw(frame, frame.area(), c);
  tui::testing::expect_inert(buffer);
}

}  // namespace
}  // namespace mw::tui::views::body::discovery
