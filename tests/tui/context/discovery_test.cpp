/*
 * Drives the discovery screen's state without a terminal or a real search. Most tests build a
 * context through `discovering`, which feeds a fixed list of paths through `apply_search_results`,
 * then press keys with `press` or call the `DiscoveryContext` methods directly, and read the
 * focus, filter text, highlight and ticks back. Keys that need outside work only return an action,
 * which nothing here carries out, so a test supplies the answer itself with calls such as
 * `set_mirror_status`. State builds up from one `press` to the next within a test, so the order of
 * the steps matters.
 */
#include <gtest/gtest.h>

#include "tests/tui/context/context_fixture.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace mw::tui {
namespace {

using namespace testing;  // the context tests' helpers

// Sets only the path of each file and leaves the other fields at their defaults.
std::vector<discovery::DiscoveredFile> files(std::initializer_list<const char*> paths) {
  std::vector<discovery::DiscoveredFile> out;
  for (const auto* p : paths) out.push_back(discovery::DiscoveredFile{.path = p});
  return out;
}

// Goes through `apply_search_results` rather than filling `results` by hand, so the highlight is
// on the first row, as it is after a real search. `home` is set before `starting_in` reads it.
Context discovering(std::initializer_list<const char*> paths) {
  Context c;
  c.screen = Screen::Discovery;
  c.home = "/home/ann";
  c.discovery = DiscoveryContext::starting_in(c.home);
  c.discovery.apply_search_results(files(paths), std::nullopt);
  return c;
}

TEST(Discovery, StartsInTheHomeDirectoryOrHere) {
  const auto home = DiscoveryContext::starting_in(std::filesystem::path("/home/ann"));
  EXPECT_EQ(home.search_path, "/home/ann");
  // The cursor starts at the end of the path: "/home/ann" has 9 characters, and "." below has 1.
  EXPECT_EQ(home.path_cursor, 9u);
  const auto here = DiscoveryContext::starting_in(std::nullopt);
  EXPECT_EQ(here.search_path, ".");
  EXPECT_EQ(here.path_cursor, 1u);
  EXPECT_EQ(here.focus, DiscoveryFocus::Results);
}

TEST(Discovery, FocusMovesBetweenTheFieldsResultsAndPreview) {
  auto c = discovering({"/n/a.md", "/n/b.md"});
  auto& d = c.discovery;
  press(c, {{kind(KeyKind::Up), "None"}});
  EXPECT_EQ(d.focus, DiscoveryFocus::FilterInput) << "Up on the first row goes up to the filter";
  press(c, {{ch(U'x'), "None"}, {kind(KeyKind::Up), "None"}});
  EXPECT_EQ(d.filter_text, "x");
  EXPECT_EQ(d.focus, DiscoveryFocus::PathInput);
  // The cursor starts after "/home/ann", so '/' gives "/home/ann/"; Left steps back over that
  // slash, and Backspace then removes the second 'n'.
  press(c, {{ch(U'/'), "None"}, {kind(KeyKind::Left), "None"}, {kind(KeyKind::Backspace), "None"}});
  EXPECT_EQ(d.search_path, "/home/an/");
  press(c, {{enter(), "Tui(ExecuteDiscoverySearch)"}});
  EXPECT_EQ(d.focus, DiscoveryFocus::FilterInput);
  press(c, {{kind(KeyKind::Tab), "None"}});
  EXPECT_EQ(d.focus, DiscoveryFocus::Results);
  EXPECT_EQ(d.results_state.selected, 0u);
  press(c, {{ch(U'y'), "None"}});
  EXPECT_EQ(d.focus, DiscoveryFocus::FilterInput) << "typing in the results types into the filter";
  EXPECT_EQ(d.filter_text, "xy");
  press(c, {{enter(), "Tui(ExecuteDiscoverySearch)"}, {kind(KeyKind::Tab), "None"}});
  EXPECT_EQ(d.focus, DiscoveryFocus::Preview);
  // Up at scroll 0 stays at 0, so the two Downs end at 2; a scroll that went negative would end at
  // 1.
  press(c, {{kind(KeyKind::Up), "None"}, {kind(KeyKind::Down), "None"}, {kind(KeyKind::Down), "None"}});
  EXPECT_EQ(d.preview_scroll, 2);
  press(c, {{esc(), "None"}});
  EXPECT_EQ(d.focus, DiscoveryFocus::Results);
  press(c, {{kind(KeyKind::Backspace), "None"}});
  EXPECT_EQ(d.filter_text, "x");
  press(c, {{esc(), "Tui(CloseDiscovery)"}});
}

// After a search the results have the keys, and every letter typed there
// (or on the preview) goes on into the search: none of them tracks,
// closes, searches again or ticks.
TEST(Discovery, EveryLetterTypedAfterASearchGoesIntoTheSearch) {
  for (const bool preview : {false, true}) {
    // Only the first letter of each word reaches the results or the preview, since it moves the
    // focus to the filter. The words therefore differ in their first letter, and each one gets a
    // fresh context.
    for (const std::string_view typed : {"docs", "query", "readme", "abc", "DAGjkgp"}) {
      SCOPED_TRACE(std::string(preview ? "preview: " : "results: ") + std::string(typed));
      auto c = discovering({"/n/a.md", "/n/b.md"});
      auto& d = c.discovery;
      d.focus = DiscoveryFocus::FilterInput;
      d.filter_text = "todo";
      d.filter_cursor = 4;
      press(c, {{enter(), "Tui(ExecuteDiscoverySearch)"}});
      ASSERT_EQ(d.focus, DiscoveryFocus::Results);
      if (preview) press(c, {{kind(KeyKind::Tab), "None"}});
      for (const char letter : typed) press(c, {{ch(static_cast<char32_t>(letter)), "None"}});
      EXPECT_EQ(d.focus, DiscoveryFocus::FilterInput);
      EXPECT_EQ(d.filter_text, "todo" + std::string(typed));
      EXPECT_TRUE(d.selected_paths.empty());
    }
  }
}

TEST(Discovery, ResultKeys) {
  auto c = discovering({"/n/a.md", "/n/b.md", "/n/c.md"});
  auto& d = c.discovery;
  // The `~` is expanded with the context's home: "~/notes" comes out as '/home/ann/notes' in the
  // tracking actions below.
  d.search_path = "~/notes";
  press(c, {{ch(U' '), "None"}, {kind(KeyKind::End), "Tui(FetchDiscoveryMirrorStatus)"}, {ch(U' '), "None"}});
  EXPECT_EQ(d.selected_paths, (std::set<std::filesystem::path>{"/n/a.md", "/n/c.md"}));
  // Down has no row left to move to, yet it asks for the status again because none has arrived for
  // c.md.
  press(c, {{kind(KeyKind::Down), "Tui(FetchDiscoveryMirrorStatus)"}});
  EXPECT_EQ(d.results_state.selected, 2u) << "at most the last row";
  // Even an empty status counts as an answer for this path, so the next Down asks for nothing,
  // while Up reaches b.md and asks again.
  d.set_mirror_status("/n/c.md", std::nullopt);
  press(c, {{kind(KeyKind::Down), "None"}, {kind(KeyKind::Up), "Tui(FetchDiscoveryMirrorStatus)"}});
  press(c, {{kind(KeyKind::Home), "Tui(FetchDiscoveryMirrorStatus)"}});
  EXPECT_EQ(d.results_state.selected, 0u);
  // Two of the three rows are ticked by now. Ctrl+A fills in the missing one instead of flipping
  // each row, and clears the ticks only when all are set.
  press(c, {{KeyInput::ctrl(U'a'), "None"}});
  EXPECT_EQ(d.selected_paths.size(), 3u);
  press(c, {{KeyInput::ctrl(U'a'), "None"}});
  EXPECT_TRUE(d.selected_paths.empty()) << "Ctrl+A again ticks none";
  // Tracking the folder asks first: the key only asks for the count.
  press(c, {{enter(), "Tui(OpenAddMethodDialog)"},
            {KeyInput::ctrl(U'd'), "Tui(AskTrackDirectory) '/home/ann/notes'"},
            {KeyInput::ctrl(U'p'), "Tui(AskTrackDirectory) '/home/ann/notes' +flag"},
            {KeyInput::ctrl(U'r'), "Tui(ExecuteDiscoverySearch)"}});
  EXPECT_EQ(d.focus, DiscoveryFocus::Results);
  EXPECT_TRUE(d.filter_text.empty()) << "a Ctrl key types nothing";
}

TEST(Discovery, AnEmptyResultListStillSearchesAgainAndRegisters) {
  auto c = discovering({});
  press(c, {{enter(), "None"},
            {kind(KeyKind::Down), "None"},
            {kind(KeyKind::Tab), "None"},
            {ch(U' '), "None"},
            {KeyInput::ctrl(U'd'), "Tui(AskTrackDirectory) '/home/ann'"},
            {KeyInput::ctrl(U'r'), "Tui(ExecuteDiscoverySearch)"}});
  EXPECT_EQ(c.discovery.focus, DiscoveryFocus::Results);
  // The filter holds "x" alone, so the Space pressed earlier on the empty list was not typed into
  // it.
  press(c, {{ch(U'x'), "None"}});
  EXPECT_EQ(c.discovery.filter_text, "x");
}

TEST(Discovery, NewResultsKeepTheSelectionByPathAndDropTicksOnFilesGone) {
  auto c = discovering({"/n/a.md", "/n/b.md", "/n/c.md"});
  auto& d = c.discovery;
  d.set_results_selection(true, 1);
  d.set_mirror_status("/n/b.md", std::nullopt);
  d.select_all();
  d.searching = true;
  // "/n//b.md" and "/n/b.md" are equal as filesystem paths, which compare by element, so the
  // doubled slash does not make b.md a new file. The newly found new.md arrives without a tick.
  d.apply_search_results(files({"/n/new.md", "/n//b.md", "/n/c.md"}), std::nullopt);
  EXPECT_EQ(d.results_state.selected, 1u);
  EXPECT_EQ(d.mirror_status_path, std::filesystem::path("/n/b.md")) << "the same file keeps its status";
  EXPECT_EQ(d.selected_paths, (std::set<std::filesystem::path>{"/n/b.md", "/n/c.md"})) << "a.md is gone";
  EXPECT_FALSE(d.searching);

  // The highlighted file is gone, so the highlight falls back to the first row and the status of
  // the old file is dropped; an empty list leaves no highlight at all.
  d.apply_search_results(files({"/n/z.md"}), std::nullopt);
  EXPECT_EQ(d.results_state.selected, 0u);
  EXPECT_FALSE(d.mirror_status_path);
  d.apply_search_results({}, std::nullopt);
  EXPECT_FALSE(d.results_state.selected);
}

TEST(Discovery, ALateMirrorStatusIsIgnored) {
  auto c = discovering({"/n/a.md", "/n/b.md"});
  auto& d = c.discovery;
  d.set_results_selection(true, 1);
  // A status is accepted only for the file highlighted when it arrives. The return value tells
  // whether it was taken, and a refused one leaves the state as it was.
  EXPECT_FALSE(d.offer_mirror_status("/n/a.md", MirrorPathStatus{}));
  EXPECT_FALSE(d.mirror_status_path);
  EXPECT_TRUE(d.offer_mirror_status("/n/b.md", MirrorPathStatus{}));
  EXPECT_EQ(d.mirror_status_path, std::filesystem::path("/n/b.md"));
  EXPECT_FALSE(d.needs_mirror_status_fetch());
  d.set_results_selection(true, 0);
  EXPECT_FALSE(d.mirror_status_path) << "another file: its status is not known";
}

TEST(Discovery, ResetKeepsOnlyTheSearchPath) {
  auto c = discovering({"/n/a.md"});
  auto& d = c.discovery;
  d.filter_text = "x";
  d.focus = DiscoveryFocus::Preview;
  d.select_all();
  // The focus goes to the filter here, whereas `starting_in` puts it on the results.
  d.reset_with_source(DiscoverySource::Settings);
  EXPECT_EQ(d.search_path, "/home/ann");
  EXPECT_EQ(d.source, DiscoverySource::Settings);
  EXPECT_EQ(d.focus, DiscoveryFocus::FilterInput) << "a new visit types into the search";
  EXPECT_TRUE(d.results.empty() && d.selected_paths.empty() && d.filter_text.empty());
}

}  // namespace
}  // namespace mw::tui
