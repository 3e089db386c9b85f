// The README's shell lines that run `marblewick` are commands a user copies:
// each must still parse as the program reads it, and its `--help` must be the
// help of the command the line names. A renamed command, flag or client
// fails here. Its `marblewick-desktop` commands, in shell blocks or inline,
// may pass only what the application reads.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "desktop/app/launch_arguments.hpp"
#include "tests/cli/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::cli {
namespace {

struct ReadmeCommand {
  std::string line;
  std::vector<std::string> words;  // without the program's name
};

bool is_assignment(const std::string& word) {
  const auto equals = word.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  for (std::size_t i = 0; i < equals; ++i) {
    const char c = word[i];
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i > 0 && c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// The words of one shell line up to its comment, `~/` as the test's home.
// The README's commands use no quoting, so none is read.
std::vector<std::string> shell_words(const std::string& line, const std::string& home) {
  std::istringstream in(line.substr(0, line.find(" #")));
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    if (word.starts_with("~/")) word = home + word.substr(1);
    words.push_back(word);
  }
  return words;
}

// Every line of a ```sh block whose command, after any VAR=value words, is
// `marblewick`.
std::vector<ReadmeCommand> readme_commands(const std::string& home) {
  std::ifstream in(std::string(MW_SOURCE_DIR) + "/README.md");
  std::vector<ReadmeCommand> commands;
  bool in_shell = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      in_shell = !in_shell && (line == "```sh" || line == "```bash" || line == "```shell");
      continue;
    }
    if (!in_shell) continue;
    std::vector<std::string> words = shell_words(line, home);
    std::size_t first = 0;
    while (first < words.size() && is_assignment(words[first])) ++first;
    if (first == words.size() || words[first] != "marblewick") continue;
    commands.push_back({line, std::vector<std::string>(words.begin() + static_cast<long>(first) + 1, words.end())});
  }
  return commands;
}

// "Usage: marblewick server single-file [OPTIONS] PATH" -> "server single-file".
std::string usage_path(const std::string& help) {
  const std::string prefix = "Usage: marblewick";
  const auto at = help.find(prefix);
  if (at == std::string::npos) return "<no usage line>";
  std::istringstream in(help.substr(at + prefix.size(), help.find('\n', at) - at - prefix.size()));
  std::string path;
  for (std::string word; in >> word && !word.starts_with('[') && word != "SUBCOMMAND";) {
    bool upper = true;
    for (const char c : word) upper = upper && !(c >= 'a' && c <= 'z');
    if (upper) break;  // a positional's name
    path += (path.empty() ? "" : " ") + word;
  }
  return path;
}

// The command path a parsed line names: its words that are neither options
// nor their values nor positionals, i.e. those the help's usage line lists.
bool names_prefix_of(const std::string& path, const std::vector<std::string>& words) {
  std::istringstream in(path);
  std::size_t next = 0;
  for (std::string name; in >> name;) {
    while (next < words.size() && words[next] != name) ++next;
    if (next == words.size()) return false;
    ++next;
  }
  return true;
}

TEST(Readme, ItsMarblewickCommandsParseAndShowTheirOwnHelp) {
  test::TempDir home;
  const std::vector<ReadmeCommand> commands = readme_commands(home.path().string());
  // The tour has the terminal UI, agents, the server, sync and updates.
  ASSERT_GE(commands.size(), 10U);
  for (const ReadmeCommand& command : commands) {
    SCOPED_TRACE(command.line);
    std::vector<std::string> args = {"marblewick"};
    args.insert(args.end(), command.words.begin(), command.words.end());
    std::ostringstream out, err;
    const auto parsed = parse_command_line(args, out, err);
    EXPECT_TRUE(std::holds_alternative<Cli>(parsed)) << err.str();

    std::vector<std::string> with_help = command.words;
    with_help.emplace_back("--help");
    const test::ChildOutcome shown = test::run_marblewick(
        with_help, {.env = {{"HOME", home.path().string()},
                            {"MARBLEWICK_CONFIG_DIR", (home.path() / ".marblewick").string()}}});
    EXPECT_EQ(shown.status, 0) << shown.err;
    const std::string path = usage_path(shown.out);
    EXPECT_TRUE(names_prefix_of(path, command.words)) << "help shown for '" << path << "'";
    int subcommands = 0;
    for (const std::string& word : command.words) {
      if (word == "mcp" || word == "server" || word == "update") ++subcommands;
    }
    if (subcommands > 0) {
      EXPECT_FALSE(path.empty()) << "the root's help, not the command's";
    }
  }
}

// Every `marblewick-desktop` command of the README, as its words after the
// program's name: the lines of its shell blocks and its inline code spans
// (a span may wrap onto the next line of its paragraph).
std::vector<ReadmeCommand> readme_desktop_commands() {
  std::ifstream in(std::string(MW_SOURCE_DIR) + "/README.md");
  std::vector<ReadmeCommand> commands;
  const auto take = [&commands](const std::string& text) {
    std::vector<std::string> words = shell_words(text, "~");
    std::size_t first = 0;
    while (first < words.size() && is_assignment(words[first])) ++first;
    if (first == words.size() || words[first] != "marblewick-desktop") return;
    commands.push_back({text, std::vector<std::string>(words.begin() + static_cast<long>(first) + 1, words.end())});
  };
  bool in_fence = false;
  bool in_shell = false;
  std::string prose;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      in_shell = !in_fence && (line == "```sh" || line == "```bash" || line == "```shell");
      in_fence = !in_fence;
      continue;
    }
    if (in_shell) {
      take(line);
    } else if (!in_fence) {
      prose += line + ' ';
    }
  }
  for (std::size_t open = prose.find('`'); open != std::string::npos; open = prose.find('`', open)) {
    const std::size_t close = prose.find('`', open + 1);
    if (close == std::string::npos) break;
    take(prose.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return commands;
}

// Whether the application reads `word`: the kit gallery's flag, or one of
// its note links with an id (the README's `<id>` stands for one).
bool desktop_reads(const std::string& word) {
  using shell::kit_gallery_flag;
  using shell::note_url_host;
  using shell::note_url_scheme;
  if (word == kit_gallery_flag) return true;
  const std::string link = std::string(note_url_scheme) + "://" + std::string(note_url_host) + "/";
  return word.starts_with(link) && word.size() > link.size();
}

TEST(Readme, ARenamedDesktopFlagOrLinkIsNotRead) {
  struct Case {
    const char* word;
    bool read;
  } const cases[] = {
      {"--kit-gallery", true},
      {"marblewick://note/<id>", true},
      {"--kit-galery", false},
      {"marblewick://notes/<id>", false},
      {"marblewick://note/", false},
      {"--help", false},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_reads(c.word), c.read) << c.word;
}

TEST(Readme, ItsDesktopCommandsPassOnlyWhatTheApplicationReads) {
  const std::vector<ReadmeCommand> commands = readme_desktop_commands();
  // The desktop tour opens a note by its link and names the kit gallery.
  ASSERT_FALSE(commands.empty());
  for (const ReadmeCommand& command : commands) {
    SCOPED_TRACE(command.line);
    for (const std::string& word : command.words) {
      EXPECT_TRUE(desktop_reads(word)) << "'" << word << "' is not read by marblewick-desktop";
    }
  }
}

}  // namespace
}  // namespace mw::cli
