#include "tui/actions/settings/exclusions.hpp"

#include <gtest/gtest.h>

#include "tests/support/files.hpp"
#include "tests/tui/actions/actions_fixture.hpp"

namespace mw::tui::actions::settings {
namespace {

using namespace std::chrono_literals;

class ExclusionActions : public ::testing::Test, public tui::testing::ActionsFixture {
 protected:
  void reload() {
    load_exclusion_counts(env(), {}, clock, [this](std::string line) { logged.push_back(std::move(line)); });
  }
  std::vector<std::string> logged;
};

TEST_F(ExclusionActions, ReadingTheStoredList) {
  EXPECT_EQ(split_items(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(split_items(" a , b,,\t, c d ,"), (std::vector<std::string>{"a", "b", "c d"}));
  EXPECT_EQ(split_items("x,x"), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(count_items(""), 0U);
  ASSERT_TRUE(store->update("excluded_patterns", " **/*.tmp ,, build/** "));
  open_exclusion_dialog(env(), ExclusionKind::Patterns);
  ASSERT_TRUE(context.exclusion_dialog);
  EXPECT_EQ(context.exclusion_dialog->patterns, (std::vector<std::string>{"**/*.tmp", "build/**"}));
  EXPECT_EQ(context.exclusion_dialog->kind, ExclusionKind::Patterns);
  EXPECT_EQ(context.exclusion_dialog->list.selected, 0U);
}

TEST_F(ExclusionActions, EditingAndSaving) {
  ASSERT_TRUE(store->update("excluded_directories", ""));
  open_exclusion_dialog(env(), ExclusionKind::Directories);
  EXPECT_FALSE(context.exclusion_dialog->list.selected);
  add_exclusion(context, "  node_modules  ");
  add_exclusion(context, "target");
  add_exclusion(context, "dist");
  EXPECT_EQ(context.exclusion_dialog->patterns, (std::vector<std::string>{"node_modules", "target", "dist"}));
  EXPECT_EQ(context.exclusion_dialog->list.selected, 2U);
  add_exclusion(context, "target");
  EXPECT_EQ(context.alert_message, "Item already exists");
  add_exclusion(context, "   ");
  EXPECT_EQ(context.alert_message, "Item cannot be empty");
  // It would come back as two items.
  add_exclusion(context, "a,b");
  EXPECT_EQ(context.alert_message, "Item cannot contain a comma");
  EXPECT_EQ(context.exclusion_dialog->patterns.size(), 3U);

  remove_exclusion(context);  // the selected last of three
  EXPECT_EQ(context.exclusion_dialog->list.selected, 1U);
  close_exclusion_dialog(env(), [this] { reload(); });
  EXPECT_FALSE(context.exclusion_dialog);
  EXPECT_EQ(context.alert_message, "Exclusions saved");
  EXPECT_EQ(stored("excluded_directories"), "node_modules,target");
  EXPECT_EQ(context.excluded_directories_count, 2U);

  open_exclusion_dialog(env(), ExclusionKind::Directories);
  remove_exclusion(context);
  remove_exclusion(context);
  EXPECT_TRUE(context.exclusion_dialog->patterns.empty());
  EXPECT_FALSE(context.exclusion_dialog->list.selected);
  remove_exclusion(context);  // nothing left: nothing happens
  close_exclusion_dialog(env(), [this] { reload(); });
  EXPECT_EQ(stored("excluded_directories"), "");
  EXPECT_EQ(context.excluded_directories_count, 0U);
}

TEST_F(ExclusionActions, AFailedSaveIsReportedAndTheCountsReloaded) {
  open_exclusion_dialog(env(true), ExclusionKind::Extensions);
  add_exclusion(context, ".log");
  int reloads = 0;
  close_exclusion_dialog(env(true), [&] { ++reloads; });
  ASSERT_TRUE(context.alert_message);
  EXPECT_TRUE(context.alert_message->starts_with("Failed to save exclusions: ")) << *context.alert_message;
  EXPECT_FALSE(context.exclusion_dialog);
  EXPECT_EQ(reloads, 1);
}

TEST_F(ExclusionActions, CountsFromTheBackEnd) {
  context.mirrors_count = 9;
  context.pending_invitations_count = 9;
  // Signed out: no invitations are asked for.
  load_exclusion_counts(
      env(),
      {.mirrors = [] { return Result<std::uint64_t>(3); },
       .unresolved_conflicts = [] { return Result<std::uint64_t>(std::unexpected(Error::config("gone"))); },
       .pending_invitations = {}},
      clock, [this](std::string line) { logged.push_back(std::move(line)); });
  EXPECT_EQ(context.mirrors_count, 3U);
  EXPECT_EQ(context.unresolved_conflicts_count, 0U);
  EXPECT_EQ(context.pending_invitations_count, 0U);
  EXPECT_EQ(logged, std::vector<std::string>{"Settings: Failed to fetch unresolved conflicts count: config: gone"});
}

// The three reads share one bound: a back end that takes it all on the
// first read costs the other two nothing.
TEST_F(ExclusionActions, ASlowBackEndUsesTheOneBound) {
  int asked = 0;
  const auto slow = [&] {
    ++asked;
    clock.advance(std::chrono::milliseconds(2001));
    return Result<std::uint64_t>(5);
  };
  const auto quick = [&] {
    ++asked;
    return Result<std::uint64_t>(7);
  };
  load_exclusion_counts(env(), {.mirrors = slow, .unresolved_conflicts = quick, .pending_invitations = quick}, clock,
                        [this](std::string line) { logged.push_back(std::move(line)); });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(context.mirrors_count, 0U);
  EXPECT_EQ(context.unresolved_conflicts_count, 0U);
  EXPECT_EQ(logged, (std::vector<std::string>{"Settings: Timed out fetching mirrors count (using 0)",
                                              "Settings: Timed out fetching unresolved conflicts count (using 0)",
                                              "Settings: Timed out fetching pending invitations count (using 0)"}));
  // Within the bound every read answers.
  logged.clear();
  const auto steady = [&] {
    clock.advance(std::chrono::milliseconds(600));
    return Result<std::uint64_t>(2);
  };
  load_exclusion_counts(env(), {.mirrors = steady, .unresolved_conflicts = steady, .pending_invitations = steady},
                        clock, [this](std::string line) { logged.push_back(std::move(line)); });
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(context.pending_invitations_count, 2U);
}

TEST_F(ExclusionActions, RemovingAnOrphanedEntry) {
  const auto dir = home() / "project";
  std::filesystem::create_directories(dir);
  const auto config = dir / "marblewick.toml";
  test::write_file(config, "version = 1\n\n[settings]\n# kept as written\nroots = [\"gone.md\", \"kept.md\"]\n");
  const auto other = home() / "other.toml";
  context.orphaned_paths_dialog = OrphanedPathsDialogContext{};
  auto& dialog = *context.orphaned_paths_dialog;
  const std::string gone = (dir / "gone.md").string();
  dialog.entries = {{gone, config.string()},
                    {gone, other.string()},
                    {gone, config.string()},
                    {(dir / "x.md").string(), config.string()}};
  dialog.list.select(3);
  dialog.ignore_focused = true;
  remove_orphaned_path(context, dir / "gone.md", config, clock.wall_now());
  ASSERT_TRUE(context.status_message);
  EXPECT_EQ(context.status_message->first, "Removed orphaned entry from " + config.string());
  EXPECT_EQ(test::read_file(config), "version = 1\n\n[settings]\n# kept as written\nroots = [\"kept.md\"]\n");
  ASSERT_TRUE(context.orphaned_paths_dialog);
  ASSERT_EQ(dialog.entries.size(), 2U) << "both rows of that file went, the other file's stayed";
  EXPECT_EQ(dialog.entries[0].config_file, other.string());
  EXPECT_EQ(dialog.list.selected, 1U);
  EXPECT_FALSE(dialog.ignore_focused);

  remove_orphaned_path(context, dir / "gone.md", home() / "missing.toml", clock.wall_now());
  ASSERT_TRUE(context.alert_message);
  EXPECT_TRUE(context.alert_message->starts_with("Failed to remove orphaned entry: ")) << *context.alert_message;
  EXPECT_EQ(dialog.entries.size(), 2U);

  dialog.entries = {{gone, config.string()}};
  remove_orphaned_path(context, dir / "gone.md", config, clock.wall_now());
  EXPECT_FALSE(context.orphaned_paths_dialog) << "closed with its last entry";
}

TEST_F(ExclusionActions, RepairingFrontMatter) {
  struct Case {
    std::string text;
    std::string body;  // what follows the new block
    std::string_view opening = "---\n";
  };
  const Case cases[] = {
      {"---\n---\n", ""},
      {"---\ntitle: [broken\n---\nBody\n", "Body\n"},
      {"---\ntitle: x\n----\nstill front matter\n---\n\nBody\n", "\nBody\n"},
      {"---\nbad: [\n---\ntext\n\n---\n\nmore\n", "text\n\n---\n\nmore\n"},
      {"\xEF\xBB\xBF---\r\nbad: [\r\n---\r\nBody\r\n", "Body\r\n", "\xEF\xBB\xBF---\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto fixed = repair_frontmatter_text(c.text);
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_TRUE(fixed->starts_with(c.opening)) << *fixed;
    EXPECT_TRUE(fixed->ends_with(c.body)) << *fixed;
    EXPECT_NE(fixed->find("id: "), std::string::npos) << *fixed;
    // With their colons: a fresh id's hex digits may spell "bad".
    EXPECT_EQ(fixed->find("title:"), std::string::npos);
    EXPECT_EQ(fixed->find("bad:"), std::string::npos);
    if (c.opening.ends_with("\r\n")) {
      const std::string block = fixed->substr(0, fixed->size() - c.body.size());
      for (std::size_t at = block.find('\n'); at != std::string::npos; at = block.find('\n', at + 1)) {
        EXPECT_EQ(block[at - 1], '\r') << "every line of the block ends as the file's do";
      }
    }
  }
  for (const std::string_view broken : {"no front matter\n", "----\nx\n---\n", "---\nnever closed\n----\n", ""}) {
    const auto failed = repair_frontmatter_text(broken);
    ASSERT_FALSE(failed) << broken;
    EXPECT_EQ(failed.error().display(), "frontmatter: no frontmatter delimiters found");
  }

  const auto note = home() / "note.md";
  test::write_file(note, "plain text\n");
  context.parse_error_dialog = ParseErrorDialogContext{.path = note, .message = "bad", .ignore_focused = false};
  repair_frontmatter(context, note, clock.wall_now());
  EXPECT_EQ(context.alert_message, "Failed to repair frontmatter: frontmatter: no frontmatter delimiters found");
  EXPECT_EQ(test::read_file(note), "plain text\n");
  EXPECT_FALSE(context.parse_error_dialog) << "closed after every attempt";

  test::write_file(note, "---\n: :\n---\nBody\n");
  repair_frontmatter(context, note, clock.wall_now());
  ASSERT_TRUE(context.status_message);
  EXPECT_EQ(context.status_message->first, "Repaired frontmatter in " + note.string());
  EXPECT_TRUE(test::read_file(note).ends_with("---\nBody\n"));
}

TEST_F(ExclusionActions, UserConfigPath) {
  platform::UserPaths paths{.home = home(), .config_dir = {}, .xdg_config_home = {}, .xdg_cache_home = {}};
  EXPECT_EQ(user_config_path(paths), home() / ".marblewick" / "marblewick.toml");
  paths.home.reset();
  const auto none = user_config_path(paths);
  ASSERT_FALSE(none) << "never the working directory";
  EXPECT_EQ(none.error().display(), "config: could not find home directory");
}

}  // namespace
}  // namespace mw::tui::actions::settings
