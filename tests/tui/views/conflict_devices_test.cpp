/*
 * Draws the conflict and devices dialogs from contexts built by hand and checks the resulting
 * buffers. conflict_of and devices_of supply ordinary contexts, and the tests change the fields
 * their case is about before drawing. Whole screens are compared with goldens at 100 by 30, while
 * the other tests read the buffer back to check the 500-character cut and that escape sequences
 * stay inert. Device ages rest on a single instant, which goes both into the last-seen stamps and
 * into the draw call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/data/timestamp.hpp"
#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/conflict.hpp"
#include "tui/views/dialog/devices.hpp"

namespace mw::tui::views::dialog {
namespace {

using namespace std::chrono_literals;

// The two sides share their first lines and differ at the end, and the local one has a line too
// long for its panel, so wrapping is exercised too. Without `metadata` the field stays empty,
// which for a GitHub conflict is a case of its own.
ConflictDialogContext conflict_of(ConflictSource source, std::optional<GitHubConflictMetadata> metadata = std::nullopt) {
  ConflictDialogContext d;
  d.conflict_id = "c1";
  d.note_name = "release-notes.md";
  d.conflict.source = source;
  d.conflict.local_version = 7;
  d.conflict.remote_version = 8;
  d.conflict.local_content = "# Release\n\n- faster sync\n- a much longer line that has to wrap inside the panel at a word";
  d.conflict.remote_content = "# Release\n\n- faster sync\n- fixed the crash";
  d.conflict.github_metadata = std::move(metadata);
  return d;
}

TEST(ConflictDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const GitHubConflictMetadata full{.base_commit = "a1b2c3d4e5f6",
                                    .remote_commit = "0f9e8d7c6b5a",
                                    .base_content_hash = "h1",
                                    .remote_content_hash = "h2"};
  // Six characters against the twelve in `full`, so the golden records how a commit id that short
  // is drawn.
  GitHubConflictMetadata short_commit = full;
  short_commit.remote_commit = "abc123";
  ConflictDialogContext sizes = conflict_of(ConflictSource::Supabase);
  // 500 characters here and 501 on the remote side, one on each side of the cut. The capital sets
  // the final character apart from the run before it.
  sizes.conflict.local_content = std::string(499, 'l') + "L";
  sizes.conflict.remote_content = std::string(500, 'r') + "R";
  const std::vector<std::pair<std::string_view, ConflictDialogContext>> cases{
      {"conflict_cloud", conflict_of(ConflictSource::Supabase)},
      {"conflict_github_with_metadata", conflict_of(ConflictSource::GitHub, full)},
      {"conflict_github_without_metadata", conflict_of(ConflictSource::GitHub)},
      {"conflict_github_6_character_commit", conflict_of(ConflictSource::GitHub, short_commit)},
      {"conflict_500_and_501_characters", sizes},
  };
  std::vector<tui::testing::ScreenCase> screens;
  // The closure refers to the context inside `cases` instead of copying it, so `cases` has to
  // outlive the expect_goldens call.
  for (const auto& [name, d] : cases) screens.push_back({name, 100, 30, [&](Frame& f) { conflict::draw(f, d); }});
  tui::testing::expect_goldens(screens);
}

// A side of 500 characters is shown whole; one more and it ends in "…"
// after its 499th.
TEST(ConflictDialog, PanelsCutAt500Characters) {
  tui::testing::GoldenScene scene;
  // Wrapping spreads the text over several rows, so the result is rebuilt by counting every 'x' on
  // the screen. That works only while the panel's title and frame contain no 'x'. The 60 by 40
  // buffer has ample room for 501 characters, so none are lost to the panel's height.
  const auto shown = [](std::string text) {
    Buffer buffer = Buffer::empty({0, 0, 60, 40});
    Frame frame(buffer);
    conflict::draw_version_panel(frame, buffer.area(), "Local", text);
    const std::string screen = tui::testing::text_layer(frame);
    return std::string(static_cast<std::size_t>(std::ranges::count(screen, 'x')), 'x') +
           (screen.find("…") == std::string::npos ? "" : "…");
  };
  EXPECT_EQ(shown(std::string(500, 'x')), std::string(500, 'x'));
  EXPECT_EQ(shown(std::string(501, 'x')), std::string(499, 'x') + "…");
}

// The note name and both contents each carry terminal sequences: setting the title, clearing the
// screen, writing the clipboard and changing colour. The check covers the whole buffer, so a
// sequence leaking from any of the three fields fails it.
TEST(ConflictDialog, ContentsDrawInert) {
  tui::testing::GoldenScene scene;
  ConflictDialogContext d = conflict_of(ConflictSource::Supabase);
  d.note_name = "\x1b]0;title\x07";
  d.conflict.local_content = "a\x1b[2Jb\x1b]52;c;aGk=\x07";
  d.conflict.remote_content = "\x1b[31mred";
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  conflict::draw(frame, d);
  tui::testing::expect_inert(buffer);
}

// The cast drops whatever part of the wall time is finer than UtcTime can hold.
std::string stamp(platform::Clock::Time at) { return format_timestamp(std::chrono::time_point_cast<UtcTime::duration>(at)); }

// Device i has id "d<i>" but name "laptop-<i+1>", and was last seen 5 × i minutes before `now`: i
// = 3 gives "d3", "laptop-4", macos, 15 minutes ago. `here` defaults to the first device; nullopt
// means that no device is known as the current one.
DevicesDialogContext devices_of(std::size_t n, platform::Clock::Time now, std::optional<std::string> here = "d0") {
  DevicesDialogContext d;
  for (std::size_t i = 0; i < n; ++i) {
    d.devices.push_back({.device_id = "d" + std::to_string(i),
                         .name = "laptop-" + std::to_string(i + 1),
                         .platform = i % 2 == 0 ? "linux" : "macos",
                         .last_seen = stamp(now - std::chrono::minutes(5 * i))});
  }
  d.this_device_id = std::move(here);
  // With two or more devices the second is selected, so by default the highlight is not on this
  // device. An empty list gets no selection.
  if (n > 0) d.list.select(n > 1 ? 1 : 0);
  return d;
}

TEST(DevicesDialog, Goldens) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  DevicesDialogContext this_selected = devices_of(2, now);
  this_selected.list.select(0);
  DevicesDialogContext long_name = devices_of(1, now);
  long_name.devices[0].name = std::string(30, 'n');
  long_name.devices[0].platform = std::string(17, 'p');
  DevicesDialogContext seven = devices_of(7, now);
  // The last of the seven, so that the list has to scroll to show it.
  seven.list.select(6);
  DevicesDialogContext this_notebook = devices_of(2, now);
  this_notebook.this_notebook_only = true;
  const std::vector<std::pair<std::string_view, DevicesDialogContext>> cases{
      {"devices_none", devices_of(0, now)},
      {"devices_one_this_device", devices_of(1, now)},
      {"devices_five", devices_of(5, now)},
      {"devices_seven_scrolled", seven},
      {"devices_this_device_selected", this_selected},
      {"devices_no_current_id", devices_of(2, now, std::nullopt)},
      {"devices_30_character_name_17_character_platform", long_name},
      {"devices_of_this_notebook", this_notebook},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (auto [name, d] : cases) {
    // Each closure owns its copy of the context, and `mutable` lets devices::draw receive it as
    // non-const. A list state changed while drawing therefore cannot reach another case.
    screens.push_back({name, 100, 30, [d, now](Frame& f) mutable { devices::draw(f, d, now); }});
  }
  tui::testing::expect_goldens(screens);
}

TEST(DevicesDialog, DeviceNamesDrawInert) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().wall_now();
  DevicesDialogContext d = devices_of(1, now);
  d.devices[0].name = "pc\x1b]52;c;aGk=\x07";
  d.devices[0].platform = "\x1b[2J";
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  devices::draw(frame, d, now);
  tui::testing::expect_inert(buffer);
}

}  // namespace
}  // namespace mw::tui::views::dialog
