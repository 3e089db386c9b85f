// The add method dialog and the vault import wizard, drawn at 100 x 30.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/add_method.hpp"
#include "tui/views/dialog/obsidian_import.hpp"

namespace mw::tui::views::dialog {
namespace {

// The project path is always filled in; a case without a project has to reset it. The default path
// has 33 characters, fewer than the 35 that a shortened path takes.
AddMethodDialogContext add(std::vector<std::filesystem::path> files, std::uint8_t selected = 0) {
  return AddMethodDialogContext{std::move(files), std::filesystem::path("/home/ada/project/marblewick.toml"), selected};
}

TEST(AddMethodDialog, Goldens) {
  tui::testing::GoldenScene scene;
  std::vector<std::pair<std::string_view, AddMethodDialogContext>> cases;
  cases.emplace_back("add_method_one_file", add({"/home/ada/a.md"}));
  cases.emplace_back("add_method_several_files", add({"/home/ada/a.md", "/home/ada/b.md"}, 2));
  {
    // The block keeps `d` local to one case, and emplace_back stores a copy of it.
    auto d = add({"/home/ada/a.md", "/home/ada/b.md"});
    d.is_update = true;
    cases.emplace_back("add_method_update", d);
  }
  {
    auto d = add({"/home/ada/a.md"}, 3);
    // 36 characters: shown as "…" and the last 34.
    d.project_config = "/home/ada/projects/x/marblewick.toml";
    cases.emplace_back("add_method_long_project_path", d);
  }
  cases.emplace_back("add_method_selected_4_several_files", add({"/a.md", "/b.md", "/c.md"}, 4));
  {
    auto d = add({"/a.md"});
    d.project_config.reset();
    cases.emplace_back("add_method_no_project", d);
  }
  std::vector<tui::testing::ScreenCase> screens;
  for (auto& [name, d] : cases) {
    // `d` is captured by copy, so each lambda owns the state it draws, whatever happens to the
    // table afterwards.
    screens.push_back({name, 100, 30, [d](Frame& f) { add_method::draw(f, f.area(), d); }});
  }
  tui::testing::expect_goldens(screens);
}

// Builds `path` from the same relative path, so the two fields agree. The preview can be passed as
// empty to get a file without preview text.
obsidian::ObsidianFile vault_file(std::string relative, std::uint64_t size, std::string preview = "Some text") {
  obsidian::ObsidianFile f;
  f.relative_path = relative;
  f.path = "/home/ada/vault/" + relative;
  f.size_bytes = size;
  f.preview = std::move(preview);
  return f;
}

// A common state for each wizard step: path, files, selection and highlight are filled in even
// where the step may not need them, so a case changes just what it is about.
ObsidianImportContext at_step(std::uint8_t step) {
  ObsidianImportContext d = ObsidianImportContext::make();
  d.step = step;
  d.vault_path = "/home/ada/vault";
  // The path has 15 characters, so the cursor stands right after its end. A test that replaces the
  // path has to move the cursor as well.
  d.cursor = 15;
  // The sizes sit at the edges of the units: format_size gives 1 KB for both 1024 and 2047, 1023 B
  // for 1023 and 1 MB for 1048576.
  d.files = {vault_file("Daily/2024-01-01.md", 1024), vault_file("Ideas.md", 2047, ""),
             vault_file("Projects/Big/Plan.md", 1023), vault_file("Huge.md", 1048576)};
  // These are indexes into `files`. The highlight below is on index 1, which is not selected, so
  // highlight and selection can be told apart in the drawing.
  d.selected_files = {0, 2};
  d.list.select(1);
  return d;
}

TEST(ObsidianImportDialog, Goldens) {
  tui::testing::GoldenScene scene;
  std::vector<std::pair<std::string_view, ObsidianImportContext>> cases;
  cases.emplace_back("obsidian_step0_hint", at_step(0));
  {
    auto d = at_step(0);
    d.vault = obsidian::VaultInfo{.path = d.vault_path, .is_valid = true, .file_count = 4, .folder_count = 2};
    // The error is set together with a valid vault on purpose: the golden fixes which of the two
    // is shown.
    d.error = "Please enter a valid Obsidian vault path";
    cases.emplace_back("obsidian_step0_valid_hides_error", d);
    // Continues with the same `d`, so the scan error is drawn with the valid vault and the earlier
    // error still set. The case stored before is a copy and does not change.
    d.scan_error = "Failed to scan vault: permission denied";
    cases.emplace_back("obsidian_step0_scan_failed", d);
  }
  {
    auto d = at_step(0);
    d.vault = obsidian::VaultInfo{.path = d.vault_path, .error = "No .obsidian folder found - not an Obsidian vault"};
    cases.emplace_back("obsidian_step0_not_a_vault", d);
  }
  {
    auto d = at_step(0);
    d.vault_path = "/home/ada/" + std::string(80, 'v');
    // Ten characters of prefix and 80 of name make 90, so the cursor is again at the end.
    d.cursor = 90;
    cases.emplace_back("obsidian_step0_long_path", d);
  }
  cases.emplace_back("obsidian_step1_files", at_step(1));
  {
    // The preview keeps the file's line breaks.
    auto d = at_step(1);
    // Index 1 is the file that at_step highlights, and its preview is empty there.
    d.files[1].preview = "# Ideas\n- first\n- second";
    cases.emplace_back("obsidian_step1_preview_lines", d);
  }
  {
    auto d = at_step(1);
    d.selected_files.clear();
    d.error = "Please select at least one file to import";
    cases.emplace_back("obsidian_step1_nothing_selected", d);
  }
  cases.emplace_back("obsidian_step2_method", at_step(2));
  {
    auto d = at_step(3);
    d.option = 2;
    d.import_in_place = false;
    cases.emplace_back("obsidian_step3_options", d);
  }
  cases.emplace_back("obsidian_step4_importing", at_step(4));
  cases.emplace_back("obsidian_step5_no_result", at_step(5));
  {
    auto d = at_step(5);
    // The counters are set by hand and not derived from the lists: warning_count is 2 although
    // four warnings are listed, so a number taken from the list's size would show up as a
    // difference.
    obsidian::ImportResult r;
    r.success_count = 7;
    r.warning_count = 2;
    r.links_converted = 12;
    r.embeds_converted = 3;
    r.errors = {{"/v/x.md", "Failed to read: gone"}};
    r.warnings = {{"/home/ada/vault/Daily/2024-01-01.md", "Broken link: [[Somewhere far away]]"},
                  {"/v/b.md", "Broken link: [[b]]"},
                  {"/v/c.md", "Skipping symlink - symlinks may point outside the vault"},
                  {"/v/d.md", "Broken link: [[d]]"}};
    d.result = r;
    cases.emplace_back("obsidian_step5_four_warnings", d);
    // A result with nothing in it is not the same as no result: the optional is set here, unlike
    // in the step 5 case above.
    d.result = obsidian::ImportResult{};
    cases.emplace_back("obsidian_step5_all_zero", d);
  }
  std::vector<tui::testing::ScreenCase> screens;
  for (auto& [name, d] : cases) {
    screens.push_back({name, 100, 30, [d](Frame& f) { obsidian_import::draw(f, f.area(), d); }});
  }
  tui::testing::expect_goldens(screens);
}

TEST(ObsidianImportDialog, SizesInWholeUnits) {
  // Sizes are divided without rounding up: 2047 / 1024 gives 1 and 1048575 / 1024 gives 1023. The
  // unit changes exactly at 1024 and 1048576.
  EXPECT_EQ(obsidian_import::format_size(1023), "1023 B");
  EXPECT_EQ(obsidian_import::format_size(1024), "1 KB");
  EXPECT_EQ(obsidian_import::format_size(2047), "1 KB");
  EXPECT_EQ(obsidian_import::format_size(1048575), "1023 KB");
  EXPECT_EQ(obsidian_import::format_size(1048576), "1 MB");
}

// The path's cursor stands at display columns and stops at the box's edge.
TEST(ObsidianImportDialog, PathCursorAtDisplayColumns) {
  tui::testing::GoldenScene scene;
  // Each row holds the path, the cursor as a count of characters and the expected column. Two of
  // the wide characters take 4 columns, and 100 letters stop at column 61.
  for (const auto& [typed, cursor, expected] : std::vector<std::tuple<std::string, std::size_t, std::uint16_t>>{
           {"abc", 3, 3}, {"日本語", 2, 4}, {std::string(100, 'a'), 100, 61}}) {
    auto d = at_step(0);
    d.vault_path = typed;
    d.cursor = cursor;
    Buffer buffer = Buffer::empty(Rect{0, 0, 100, 30});
    Frame frame(buffer);
    obsidian_import::draw(frame, frame.area(), d);
    // An assertion, because the optional position is dereferenced next.
    ASSERT_TRUE(frame.cursor_position());
    // The box's text starts 15 + 1 (border) + 2 (margin) + 1 (the box's
    // border) columns in; its last column is 61 further.
    EXPECT_EQ(frame.cursor_position()->x, 19 + expected) << typed;
  }
}

}  // namespace
}  // namespace mw::tui::views::dialog
