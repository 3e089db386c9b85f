// The README's shell lines that run `marblewick` are commands a user copies:
// each must still parse as the program reads it, and its `--help` must be the
// help of the command the line names. A renamed command, flag or client
// fails here. Its `marblewick-desktop` commands, in shell blocks or inline,
// may pass only what the application reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "desktop/app/launch_arguments.hpp"
#include "tests/cli/child_process.hpp"
#include "tests/support/files.hpp"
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

// What a README command does when run as written in a new home: the exit
// status and a text its output holds. A command that needs a terminal, a
// fixed port, the hosted backend or the network says so instead.
struct RunAsWritten {
  std::string words;  // the README line's words after the program's name
  int status = 0;
  std::string shows;  // in its standard output or error
  std::string needs;  // set: not run here, for this reason
};

const std::vector<RunAsWritten>& run_as_written() {
  static const std::vector<RunAsWritten> table = {
      {"", 0, "", "a terminal: the terminal UI"},
      {"mcp setup", 0, "No supported MCP clients detected."},
      {"mcp setup claude", 0, "Configured Claude Code"},
      {"mcp status", 0, "Claude Code: configured"},
      {"server single-file --path ~/.marblewick/data.redb", 0, "", "port 4000"},
      {"server memory", 0, "", "port 4000"},
      {"server git --path ./notes-repo --remote origin --branch main", 0, "", "port 4000 and a clone with a remote"},
      {"--serve", 0, "", "the hosted backend"},
      {"--status", 1, "Error: daemon error: daemon not running"},
      {"update --check", 1, "no update server is configured in this build"},
      {"update", 0, "", "the network"},
  };
  return table;
}

// In the README's order, in one home, as a newcomer types them: a command
// of the README that this table does not know fails, so a new one is run
// here or its need is said.
TEST(Readme, ItsCommandsThatNeedNoServerOrNetworkRunAsWritten) {
  test::TempDir home;
  const std::vector<ReadmeCommand> commands = readme_commands(home.path().string());
  for (const ReadmeCommand& command : commands) {
    std::string words;
    for (const std::string& word : shell_words(command.line, "~")) {
      if (word != "marblewick") words += (words.empty() ? "" : " ") + word;
    }
    SCOPED_TRACE(command.line);
    const auto known = std::ranges::find(run_as_written(), words, &RunAsWritten::words);
    ASSERT_NE(known, run_as_written().end()) << "a README command this test does not know: '" << words << "'";
    if (!known->needs.empty()) continue;
    const test::ChildOutcome ran = test::run_marblewick(
        command.words, {.env = {{"HOME", home.path().string()},
                                {"MARBLEWICK_CONFIG_DIR", (home.path() / ".marblewick").string()}}});
    EXPECT_EQ(ran.status, known->status) << ran.out << ran.err;
    EXPECT_NE((ran.out + ran.err).find(known->shows), std::string::npos) << ran.out << ran.err;
  }
  // `mcp setup claude` wrote the client's own file, which runs the server.
  const std::string written = test::read_file(home.path() / ".claude.json");
  EXPECT_NE(written.find("\"mcp\""), std::string::npos) << written;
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
