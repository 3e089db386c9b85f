#pragma once

// A small Obsidian vault, built in a fresh directory by the tests: notes
// with wiki links, embeds, comments, highlights, callouts and code, a
// subfolder, an attachment, the app's own folder and a trash.

#include <filesystem>
#include <string>

#include "tests/support/files.hpp"

namespace mw::obsidian::test {

inline constexpr const char* sample_welcome =
    "---\n"
    "title: Welcome\n"
    "---\n"
    "\n"
    "# Welcome to the vault\n"
    "\n"
    "See [[Projects/Plan|the plan]] and [[Daily Notes#Morning routine]].\n"
    "![[diagram.png|300]]\n"
    "%%remember to tidy up%%\n"
    "This is ==important==.\n"
    "\n"
    "> [!note] A callout\n"
    "> stays as it is\n";

inline constexpr const char* sample_plan =
    "# Plan\n"
    "\n"
    "Back to [[Welcome]]. Status: [[100% done]].\n"
    "\n"
    "```markdown\n"
    "[[not a link inside a fence]] ==nor a highlight==\n"
    "```\n"
    "\n"
    "Inline `[[code]]` stays, ![[Welcome#^intro]] embeds a block.\n";

inline constexpr const char* sample_daily =
    "## Morning routine\n"
    "\n"
    "Coffee, then [[#Evening]] and [[Caf\xC3\xA9]].\n"
    "\n"
    "~~~\n"
    "[[in tildes]]\n"
    "~~~ and [[Welcome]] after it.\n"
    "```\n"
    "an opening fence that never closes: [[Plan]]\n";

// Builds the vault at `root` (which must exist).
inline void build_sample_vault(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  using mw::test::write_file;
  fs::create_directories(root / ".obsidian");
  write_file(root / ".obsidian" / "app.json", "{}");
  fs::create_directories(root / ".trash");
  write_file(root / ".trash" / "Old.md", "[[gone]]");
  fs::create_directories(root / "Projects");
  fs::create_directories(root / "attachments");
  write_file(root / "Welcome.md", sample_welcome);
  write_file(root / "Projects" / "Plan.md", sample_plan);
  write_file(root / "Daily Notes.md", sample_daily);
  write_file(root / "attachments" / "diagram.png", "\x89PNG\r\n");
}

}  // namespace mw::obsidian::test
