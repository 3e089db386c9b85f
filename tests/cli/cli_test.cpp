// The marblewick command line, in process (the parsed record) and as the
// built executable (exit statuses and streams).

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "tests/cli/child_process.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::cli {
namespace {

using test::run_marblewick;

// An empty part is found in any text, since find returns 0 for it. Table rows below rely on this:
// a row whose error part is "" leaves standard error unchecked.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Makes a trace label from a command line: {"server", "memory"} becomes "server memory". The space
// goes before each word but the first, so none trails.
std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// Runs the parser as main would, with the program's name as the first argument. The vector is
// taken by value, so the insertion leaves the caller's table row as it was. Text meant for
// standard output is dropped here; tests that read help call parse_command_line themselves.
std::variant<Cli, ParseExit> parse(std::vector<std::string> args, std::string* err_text = nullptr) {
  args.insert(args.begin(), "marblewick");
  std::ostringstream out;
  std::ostringstream err;
  auto parsed = parse_command_line(args, out, err);
  // Filled on success too, so a row that was wrongly accepted or refused can print what the parser
  // said.
  if (err_text) *err_text = err.str();
  return parsed;
}

// For command lines that must parse. ASSERT macros need a function returning void, so this one
// records the failure with EXPECT and returns an empty Cli, which keeps std::get from throwing on
// a ParseExit.
Cli parsed_cli(std::vector<std::string> args) {
  auto parsed = parse(args);
  EXPECT_TRUE(std::holds_alternative<Cli>(parsed));
  return std::holds_alternative<Cli>(parsed) ? std::move(std::get<Cli>(parsed)) : Cli{};
}

// Precondition: the command is set and is `server`; std::get throws for any other. The result
// refers into `cli`, so the Cli must outlive it: tests either keep it in a named variable or read
// the field within the same expression.
const server::ServerArgs& server_args(const Cli& cli) {
  return std::get<CliCommand::Server>(cli.command->command).args;
}

// Clears both variables before each test body, since gtest builds a new fixture per test. Without
// this, a token or HSTS setting in the developer's shell would change the defaults the tests
// expect. A test that needs a value declares its own guard on top.
class CommandLine : public ::testing::Test {
 protected:
  test::ScopedEnv token_{"MARBLEWICK_SERVER_TOKEN", std::nullopt};
  test::ScopedEnv hsts_{"MARBLEWICK_ENABLE_HSTS", std::nullopt};
};

TEST_F(CommandLine, FlagsAndCommandsFillTheRecord) {
  const Cli serve = parsed_cli({"--serve", "mcp"});
  EXPECT_TRUE(serve.serve);
  EXPECT_FALSE(serve.status);
  // ASSERT, because the next line dereferences the command.
  ASSERT_TRUE(serve.command);
  // Plain `mcp` is a complete command line: its inner command stays empty, and the program then
  // runs as the MCP server.
  EXPECT_FALSE(std::get<CliCommand::Mcp>(serve.command->command).command);
  EXPECT_TRUE(parsed_cli({"--status"}).status);

  // Asked whether the daemon runs, the program never starts one.
  std::string err;
  // Uses parse, not parsed_cli, because a refusal is the expected result and its message is read.
  const auto both = parse({"--serve", "--status"}, &err);
  ASSERT_TRUE(std::holds_alternative<ParseExit>(both));
  EXPECT_EQ(std::get<ParseExit>(both).status, 2);
  EXPECT_TRUE(contains(err, "--serve excludes --status")) << err;

  // No arguments is not a parse error; the record just has nothing set.
  const Cli none = parsed_cli({});
  EXPECT_FALSE(none.serve || none.status || none.command);

  EXPECT_TRUE(std::get<CliCommand::Update>(parsed_cli({"update", "--check"}).command->command).check);
  EXPECT_FALSE(std::get<CliCommand::Update>(parsed_cli({"update"}).command->command).check);
}

// Checks the defaults first, then every option at once, then storage values that look like
// commands.
TEST_F(CommandLine, ServerArgumentsAndStorages) {
  const Cli memory = parsed_cli({"server", "memory"});
  EXPECT_EQ(server_args(memory).listen.to_string(), "127.0.0.1:4000");
  EXPECT_FALSE(server_args(memory).enable_hsts);
  EXPECT_FALSE(server_args(memory).auth_token);

  const Cli v6 = parsed_cli({"server", "--listen", "[::1]:8080", "--auth-token", "t0k", "--enable-hsts", "memory"});
  // The brackets have to survive the trip through SocketAddress and back to text, as they divide
  // the IPv6 address from the port.
  EXPECT_EQ(server_args(v6).listen.to_string(), "[::1]:8080");
  EXPECT_EQ(server_args(v6).auth_token->expose(), "t0k");
  EXPECT_TRUE(server_args(v6).enable_hsts);

  // A word equal to a sibling command is the positional value.
  const Cli file = parsed_cli({"server", "single-file", "git"});
  EXPECT_EQ(std::get<server::StorageCommand::SingleFile>(server_args(file).storage.storage).path, "git");
  // `memory` is a storage name, yet here it must fill the path: after `git` the three words go to
  // path, remote and branch in that order.
  const Cli git = parsed_cli({"server", "git", "memory", "origin", "main"});
  const auto& storage = std::get<server::StorageCommand::Git>(server_args(git).storage.storage);
  EXPECT_EQ(storage.path, "memory");
  EXPECT_EQ(storage.remote, "origin");
  EXPECT_EQ(storage.branch, "main");
}

// The server's command lines as a user writes them: the storage's values
// as options (in any order) or in their places, and the server's options
// before the storage or after it.
TEST_F(CommandLine, ServerCommandLinesParseWhereverTheirOptionsStand) {
  using server::StorageCommand;
  // The three expected storages are shared by the rows below, so the option form, the positional
  // form and the alias are all held to the same record.
  const StorageCommand memory{StorageCommand::Memory{}};
  const StorageCommand file{StorageCommand::SingleFile{.path = "notes.db"}};
  const StorageCommand git{StorageCommand::Git{.path = "repo", .remote = "origin", .branch = "main"}};
  // One accepted command line and the whole record it must give. Each row states every field, so
  // an option that is parsed but disturbs another field fails too.
  struct Case {
    std::vector<std::string> args;
    std::string listen;
    std::optional<std::string> token;
    bool hsts;
    StorageCommand storage;
  };
  // Rows vary one thing at a time: options before or after the storage, `--listen X` against
  // `--listen=X`, and values named or in place. `git --branch main --remote origin --path repo`
  // must give the same record as `git repo origin main`.
  const std::vector<Case> cases = {
      {{"server", "memory"}, "127.0.0.1:4000", std::nullopt, false, memory},
      {{"server", "--listen", "0.0.0.0:8080", "memory"}, "0.0.0.0:8080", std::nullopt, false, memory},
      {{"server", "memory", "--listen", "0.0.0.0:4000"}, "0.0.0.0:4000", std::nullopt, false, memory},
      {{"server", "memory", "--auth-token", "t0k", "--enable-hsts"}, "127.0.0.1:4000", "t0k", true, memory},
      {{"server", "--enable-hsts", "memory", "--listen=[::1]:9000"}, "[::1]:9000", std::nullopt, true, memory},
      {{"server", "single-file", "--path", "notes.db"}, "127.0.0.1:4000", std::nullopt, false, file},
      {{"server", "single-file", "--path=notes.db", "--listen", "127.0.0.1:5000"}, "127.0.0.1:5000", std::nullopt,
       false, file},
      {{"server", "--auth-token", "t0k", "single-file", "notes.db"}, "127.0.0.1:4000", "t0k", false, file},
      {{"server", "single-file", "notes.db", "--enable-hsts"}, "127.0.0.1:4000", std::nullopt, true, file},
      // The single-file storage under the name of its engine in older builds.
      {{"server", "redb", "--path", "notes.db"}, "127.0.0.1:4000", std::nullopt, false, file},
      {{"server", "--listen", "127.0.0.1:5000", "redb", "notes.db"}, "127.0.0.1:5000", std::nullopt, false, file},
      {{"server", "git", "--path", "repo", "--remote", "origin", "--branch", "main"}, "127.0.0.1:4000", std::nullopt,
       false, git},
      {{"server", "git", "--branch", "main", "--remote", "origin", "--path", "repo"}, "127.0.0.1:4000", std::nullopt,
       false, git},
      {{"server", "--listen", "127.0.0.1:5000", "git", "--path", "repo", "--remote", "origin", "--branch", "main",
        "--auth-token", "t0k"},
       "127.0.0.1:5000", "t0k", false, git},
      {{"server", "git", "repo", "origin", "main"}, "127.0.0.1:4000", std::nullopt, false, git},
      {{"server", "git", "repo", "origin", "main", "--listen", "127.0.0.1:5000", "--enable-hsts"}, "127.0.0.1:5000",
       std::nullopt, true, git},
  };
  for (const Case& c : cases) {
    // Adds the command line to each failure message, as the line number alone would not tell which
    // row failed.
    SCOPED_TRACE(joined(c.args));
    std::string err;
    const auto parsed = parse(c.args, &err);
    // Stops the test before std::get could throw on a ParseExit. An ASSERT in the loop ends the
    // whole test, so later rows are not run.
    ASSERT_TRUE(std::holds_alternative<Cli>(parsed)) << err;
    const server::ServerArgs& args = server_args(std::get<Cli>(parsed));
    EXPECT_EQ(args.listen.to_string(), c.listen);
    // Turns the secret into an optional string, so one comparison covers a token that is absent,
    // unexpected or wrong.
    EXPECT_EQ(args.auth_token ? std::optional<std::string>(std::string(args.auth_token->expose())) : std::nullopt,
              c.token);
    EXPECT_EQ(args.enable_hsts, c.hsts);
    // Compares the chosen alternative as well as its fields, so a file storage can't pass for a
    // git one with the same path.
    EXPECT_EQ(args.storage, c.storage);
  }

  // A command line that must be refused, with a fragment the message has to contain. The fragment
  // names the offending word or the value still needed.
  struct Refusal {
    std::vector<std::string> args;
    std::string err_part;
  };
  // "ubcommand" lacks its first letter so that either capitalisation matches. In `git repo origin`
  // the two words fill path and remote, so the message must ask for --branch. `--bogus help` must
  // still report the option, although a request for help follows it.
  const std::vector<Refusal> refusals = {
      {{"server", "nosuch"}, "'nosuch' is not a storage: expected memory, single-file or git"},
      {{"server", "--listen", "127.0.0.1:5000", "nosuch", "--enable-hsts"}, "'nosuch' is not a storage"},
      {{"server", "--auth-token", "t0k"}, "ubcommand"},
      {{"server", "single-file"}, "--path is required"},
      {{"server", "redb"}, "--path is required"},
      {{"server", "git", "--path", "repo", "--remote", "origin"}, "--branch is required"},
      {{"server", "git", "repo", "origin"}, "--branch is required"},
      {{"server", "git", "repo", "origin", "main", "extra"}, "extra"},
      {{"server", "memory", "--path", "notes.db"}, "--path"},
      {{"server", "memory", "--listen", "nowhere"}, "nowhere"},
      {{"server", "memory", "--serve"}, "--serve"},
      {{"server", "--bogus", "memory"}, "--bogus"},
      {{"server", "--bogus", "help"}, "--bogus"},
      {{"server", "memory", "mcp"}, "mcp"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(joined(r.args));
    std::string err;
    const auto parsed = parse(r.args, &err);
    ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed));
    // Status 2 marks a command line that was refused; a command that parses and then fails exits
    // with 1, as the executable's table below shows.
    EXPECT_EQ(std::get<ParseExit>(parsed).status, 2);
    EXPECT_TRUE(contains(err, r.err_part)) << err;
  }
}

TEST_F(CommandLine, EnvironmentSuppliesTokenAndHsts) {
  // These guards are built after the fixture's, so their values replace the cleared ones. As
  // locals they are also destroyed before the fixture's members, which undoes the changes in
  // reverse order.
  test::ScopedEnv token("MARBLEWICK_SERVER_TOKEN", "from-env");
  test::ScopedEnv hsts("MARBLEWICK_ENABLE_HSTS", "true");
  const Cli cli = parsed_cli({"server", "memory"});
  EXPECT_EQ(server_args(cli).auth_token->expose(), "from-env");
  EXPECT_TRUE(server_args(cli).enable_hsts);
  // The variable still holds "from-env" here, so this shows that the option beats it.
  const Cli option_wins = parsed_cli({"server", "--auth-token", "given", "memory"});
  EXPECT_EQ(server_args(option_wins).auth_token->expose(), "given");
}

// MARBLEWICK_ENABLE_HSTS as users write a yes or a no; any other word is
// refused, naming the words taken, and the flag wins over the environment.
TEST_F(CommandLine, HstsFromTheEnvironmentTakesTheYesAndNoUsersWrite) {
  // `enabled` has three states: true and false are the parsed setting, and none means the program
  // must refuse to go on rather than pick one.
  struct Case {
    std::string value;
    std::optional<bool> enabled;  // none: refused
  };
  // Letter case is ignored, but nothing else is: " true" fails for its space and "truee" for its
  // extra letter. A variable set to "" is refused as well, unlike one that is not set, which
  // leaves HSTS off.
  const std::vector<Case> cases = {
      {"1", true},
      {"yes", true},
      {"true", true},
      {"TRUE", true},
      {"Yes", true},
      {"0", false},
      {"no", false},
      {"false", false},
      {"NO", false},
      {"False", false},
      {"", std::nullopt},
      {"2", std::nullopt},
      {"y", std::nullopt},
      {"enabled", std::nullopt},
      {" true", std::nullopt},
      {"truee", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("MARBLEWICK_ENABLE_HSTS=" + c.value);
    // Lives for one pass of the loop, so no row sees the value of the row before.
    test::ScopedEnv hsts("MARBLEWICK_ENABLE_HSTS", c.value);
    std::string err;
    const auto parsed = parse({"server", "memory"}, &err);
    if (!c.enabled) {
      ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed));
      EXPECT_EQ(std::get<ParseExit>(parsed).status, 2);
      // Checks the whole sentence, so the user is told the option, the value, where it came from
      // and what is accepted. For the empty row the quotes stand with nothing between them.
      EXPECT_TRUE(contains(err, "--enable-hsts: invalid value '" + c.value +
                                    "' from MARBLEWICK_ENABLE_HSTS (expected 1, 0, yes, no, true or false)"))
          << err;
      // A refused value has no record to look at, so the checks below are for accepted ones only.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Cli>(parsed)) << err;
    EXPECT_EQ(server_args(std::get<Cli>(parsed)).enable_hsts, *c.enabled);
    // Matters most for the rows that say no: with "0" in the environment the flag must still
    // switch HSTS on.
    EXPECT_TRUE(server_args(parsed_cli({"server", "--enable-hsts", "memory"})).enable_hsts);
  }
}

// Each value of a storage is listed once in its help, with the option that
// may name it: not once as a place and again as a required option.
TEST_F(CommandLine, StorageHelpListsEachValueOnce) {
  // `values` holds the names as the help prints them, in capitals; the matching options are
  // derived from them below.
  struct Case {
    std::string storage;
    std::vector<std::string> values;
  };
  for (const Case& c :
       {Case{"single-file", {"PATH"}}, Case{"redb", {"PATH"}}, Case{"git", {"PATH", "REMOTE", "BRANCH"}}}) {
    SCOPED_TRACE(c.storage);
    std::vector<std::string> args = {"marblewick", "server", c.storage, "--help"};
    std::ostringstream out;
    std::ostringstream err;
    // Called directly, because parse() drops the standard output that carries the help.
    const auto parsed = parse_command_line(args, out, err);
    ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed));
    // Help ends parsing without a Cli, so it comes back as a ParseExit too, told from a refusal by
    // its status 0.
    EXPECT_EQ(std::get<ParseExit>(parsed).status, 0);
    const std::string help = out.str();
    std::size_t required = 0;
    // Counts every "REQUIRED" by searching again one character past the last hit. For git the
    // count must be 3, one for each value; a value listed once by place and again as a required
    // option would raise it.
    for (std::size_t at = help.find("REQUIRED"); at != std::string::npos; at = help.find("REQUIRED", at + 1)) {
      ++required;
    }
    EXPECT_EQ(required, c.values.size()) << help;
    for (const std::string& value : c.values) {
      std::string option = "--";
      // Builds the option from the value's name: "PATH" gives "--path". The cast to unsigned char
      // is needed because std::tolower is undefined for negative values, which a plain char may
      // hold.
      for (const char letter : value) option += static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
      // For PATH this looks for "  [--path] PATH REQUIRED", so the option's name and the value
      // must share one entry.
      EXPECT_TRUE(contains(help, "  [" + option + "] " + value + " REQUIRED")) << help;
      // The first and last hits are the same only when the option occurs once. The check above has
      // already shown that it occurs at all; alone, this one would also pass with no hit.
      EXPECT_EQ(help.find(option), help.rfind(option)) << help;
    }
    EXPECT_TRUE(contains(help, "Usage: marblewick server ")) << help;
  }
}

// A storage takes the server's options after its own words, so its help
// lists them too.
TEST_F(CommandLine, StorageHelpListsTheServersOptions) {
  // The list holds C strings, and each is converted to a std::string so that it can go into the
  // argument vector.
  for (const std::string storage : {"memory", "single-file", "git"}) {
    SCOPED_TRACE(storage);
    std::vector<std::string> args = {"marblewick", "server", storage, "--help"};
    std::ostringstream out;
    std::ostringstream err;
    const auto parsed = parse_command_line(args, out, err);
    ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed));
    EXPECT_EQ(std::get<ParseExit>(parsed).status, 0);
    const std::string help = out.str();
    // The variable's name is looked for along with the options, since a user may give the token
    // that way instead.
    for (const char* option : {"--listen", "--auth-token", "--enable-hsts", "MARBLEWICK_SERVER_TOKEN"}) {
      EXPECT_TRUE(contains(help, option)) << option << "\n" << help;
    }
    // Joining the server's options to the storage's own must not list --help twice.
    EXPECT_EQ(help.find("--help"), help.rfind("--help")) << help;
  }
}

TEST_F(CommandLine, SetupClientNamesIgnoreCase) {
  struct Case {
    std::string word;
    mcp::McpClient client;
  };
  // Two things are checked: letter case is ignored, and the longer names "claude-code" and
  // "openai-codex" lead to the same clients as the short ones.
  for (const Case& c : {Case{"CURSOR", mcp::McpClient::Cursor}, Case{"claude-code", mcp::McpClient::Claude},
                        Case{"openai-codex", mcp::McpClient::Codex}, Case{"WindSurf", mcp::McpClient::Windsurf}}) {
    SCOPED_TRACE(c.word);
    const Cli cli = parsed_cli({"mcp", "setup", c.word});
    // Goes down two levels of commands: the program's command must be `mcp`, and the command
    // inside it `setup`. Either std::get throws if another alternative is held.
    const auto& setup = std::get<McpCommand::Setup>(std::get<CliCommand::Mcp>(cli.command->command).command->command);
    EXPECT_EQ(setup.client, c.client);
  }
  // Without a name the client stays empty instead of falling back to one of the four.
  const Cli bare = parsed_cli({"mcp", "setup"});
  EXPECT_FALSE(std::get<McpCommand::Setup>(std::get<CliCommand::Mcp>(bare.command->command).command->command).client);
}

// One run of the executable. The two text fields treat "" differently: an empty `out_part` demands
// that standard output be empty, while an empty `err_part` checks nothing.
struct ExitCase {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int status;
  std::string out_part;  // expected on standard output ("" : output empty)
  std::string err_part;  // expected on standard error
};

// Gives the runs of one test a temporary home, so they don't touch the notes and settings of
// whoever runs the tests. The home is shared by all runs within a test, so a later run can see
// what an earlier one left there.
class Executable : public ::testing::Test {
 protected:
  test::TempDir home_;
  // emplace does not overwrite, so a HOME or MARBLEWICK_CONFIG_DIR passed in `extra` wins over the
  // fixture's.
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    extra.emplace("HOME", home_.path().string());
    extra.emplace("MARBLEWICK_CONFIG_DIR", (home_ / ".marblewick").string());
    return extra;
  }
};

TEST_F(Executable, ExitStatusesAndStreams) {
  const std::vector<ExitCase> cases = {
      {{"--help"}, {}, 0, "Unified entry point for Marblewick", ""},
      {{"help"}, {}, 0, "Unified entry point for Marblewick", ""},
      {{"help", "server"}, {}, 0, "Run the Marblewick proxy server", ""},
      {{"server", "help", "git"}, {}, 0, "Git storage backend", ""},
      {{"mcp", "--help"}, {}, 0, "Auto-configure MCP for installed editors", ""},
      {{"--version"}, {}, 0, "marblewick 0.1.3\n", ""},
      {{"mcp", "--version"}, {}, 0, "marblewick 0.1.3\n", ""},
      {{"server", "memory", "-V"}, {}, 0, "marblewick 0.1.3\n", ""},
      {{"mcp", "setup", "-V"}, {}, 0, "marblewick 0.1.3\n", ""},
      {{"help", "bogus"}, {}, 2, "", "bogus"},
      {{"bogus"}, {}, 2, "", "bogus"},
      // Parsed whole before any mode starts.
      {{"--serve", "server"}, {{"MARBLEWICK_ENABLE_HSTS", "false"}}, 2, "", ""},
      {{"--status", "server", "memory"}, {}, 1, "", "Error: daemon error: daemon not running\n"},
      // The terminal UI needs a terminal; standard input here is none.
      {{}, {}, 1, "", "Error: failed to initialize terminal: "},
      // The MCP server: standard input ends at once, so it stops cleanly.
      {{"mcp"}, {}, 0, "", ""},
      // The server refuses an open address without a token before it logs.
      {{"server", "--listen", "0.0.0.0:4000", "memory"},
       {},
       1,
       "",
       "Error: config: refusing to listen on 0.0.0.0:4000 without an access token"},
      // An empty update server stays empty, whatever the build has built in.
      {{"update", "--check"},
       {{"MARBLEWICK_UPDATE_SERVER", ""}},
       1,
       "Marblewick v",
       "Error: no update server is configured in this build"},
      // Grammar failures.
      {{"mcp", "setup", "status"}, {}, 2, "", "Unknown client: status. Supported: claude, cursor, windsurf, codex"},
      {{"mcp", "setup", "claude code"}, {}, 2, "", "Unknown client: claude code."},
      {{"server", "memory", "--listen", "0.0.0.0:80"}, {}, 1, "", "refusing to listen on 0.0.0.0:80"},
      {{"server", "nosuch"}, {}, 2, "", "'nosuch' is not a storage"},
      {{"server", "--listen", "localhost:4000", "memory"}, {}, 2, "", "localhost:4000"},
      {{"server", "--listen", "1.2.3.4:99999", "memory"}, {}, 2, "", ""},
      {{"server", "git", "./notes.git", "origin"}, {}, 2, "", "--branch is required"},
      {{"server", "single-file"}, {}, 2, "", "--path is required"},
      {{"server", "memory", "mcp"}, {}, 2, "", ""},
      {{"mcp", "--serve"}, {}, 2, "", ""},
      {{"mcp", "status", "auth"}, {}, 2, "", ""},
      // `server` alone shows its help, unless the environment gives an argument.
      {{"server"}, {}, 2, "", "Run the Marblewick proxy server"},
      {{"server"}, {{"MARBLEWICK_SERVER_TOKEN", "x"}}, 2, "", "ubcommand"},
      {{"server", "memory"}, {{"MARBLEWICK_ENABLE_HSTS", "maybe"}}, 2, "", "--enable-hsts"},
      {{"server", "memory"}, {{"MARBLEWICK_ENABLE_HSTS", ""}}, 2, "", "--enable-hsts"},
      {{"server", "--listen", "0.0.0.0:4000", "memory"}, {{"MARBLEWICK_ENABLE_HSTS", "false"}}, 1, "", "refusing"},
  };
  for (const ExitCase& c : cases) {
    std::string shown;
    for (const auto& word : c.args) shown += word + " ";
    SCOPED_TRACE(shown);
    const auto outcome = run_marblewick(c.args, {.env = env(c.env)});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Keeps failure reports off standard output, where a script would take them for results.
    if (c.out_part.empty()) {
      EXPECT_EQ(outcome.out, "");
    } else {
      EXPECT_TRUE(contains(outcome.out, c.out_part)) << outcome.out;
    }
    EXPECT_TRUE(contains(outcome.err, c.err_part)) << outcome.err;
    // A failure must be reported once, not again by each layer it passes. "Error: daemon error:
    // daemon not running" counts as one, since the search minds the capital letter.
    if (c.status == 1) {
      EXPECT_EQ(outcome.err.find("Error: "), outcome.err.rfind("Error: ")) << "exactly one report";
    }
  }
}

// What a user sees first, and the status a script sees, for the command
// lines whose answer once misled: a failure that exited 0, help whose usage
// line lacked the command, a daemon started when only its status was asked.
struct FirstLineCase {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::vector<std::pair<std::string, std::string>> files;  // below the home, before the run
  int status;
  std::string first_line;  // how standard output (or error, when there is no output) starts
  std::string also;        // a line that appears too ("" for none)
  std::string never;       // a text that appears nowhere ("" for none)
};

// Without a line break find returns npos, and substr then takes the whole text; an empty text
// gives an empty line.
std::string first_line_of(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLines, ExitStatusAndFirstLine) {
  // A row has room for only one further line, so bare `mcp setup` with one broken and one good
  // config stands twice: once for the client that was configured and once for the advice to
  // restart. Both expect status 1, because one failure decides the status even when another client
  // succeeded.
  const std::vector<FirstLineCase> cases = {
      {{"--serve", "--status"}, {}, {}, 2, "--serve excludes --status", "Run with --help for more information.", ""},
      {{"--status", "--serve"}, {}, {}, 2, "--serve excludes --status", "", ""},
      {{"help", "server"}, {}, {}, 0, "Run the Marblewick proxy server",
       "Usage: marblewick server [OPTIONS] SUBCOMMAND", ""},
      {{"help", "mcp", "setup"}, {}, {}, 0, "Auto-configure MCP for installed editors",
       "Usage: marblewick mcp setup [OPTIONS] [CLIENT]", ""},
      {{"help", "mcp"}, {}, {}, 0, "MCP server for AI tool integration", "Usage: marblewick mcp [OPTIONS] [SUBCOMMAND]",
       ""},
      {{"update", "--check"}, {{"MARBLEWICK_UPDATE_SERVER", ""}}, {}, 1, "Marblewick v0.1.3", "",
       "Checking for updates"},
      {{"mcp", "setup", "cursor"}, {}, {{".cursor/mcp.json", "{\n  // mine\n}\n"}}, 1,
       "  Failed to configure Cursor: Config file contains invalid JSON: ",
       "Error: could not configure Cursor", "Restart"},
      {{"mcp", "setup"}, {}, {{".cursor/mcp.json", "{oops"}, {".codex/config.toml", ""}}, 1,
       "  Failed to configure Cursor: Config file contains invalid JSON: ", "  Configured OpenAI Codex", ""},
      // The editor that was configured is to be restarted, the other's failure still the exit status.
      {{"mcp", "setup"}, {}, {{".cursor/mcp.json", "{oops"}, {".codex/config.toml", ""}}, 1,
       "  Failed to configure Cursor: Config file contains invalid JSON: ",
       "Restart your editor for changes to take effect.", ""},
      {{"mcp", "setup", "claude"}, {}, {}, 0, "  Configured Claude Code",
       "Restart your editor for changes to take effect.", ""},
  };
  for (const FirstLineCase& c : cases) {
    std::string shown;
    for (const auto& word : c.args) shown += word + " ";
    SCOPED_TRACE(shown);
    // A new home for each row, since the config files planted for one would be found by the setup
    // commands of the next.
    test::TempDir home;
    for (const auto& [name, text] : c.files) {
      // An ofstream does not create folders, so the file's parent has to exist first.
      std::filesystem::create_directories((home / name).parent_path());
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // child starts. An empty text still leaves an empty file.
      std::ofstream(home / name) << text;
    }
    std::map<std::string, std::string> env = c.env;
    env.emplace("HOME", home.path().string());
    env.emplace("MARBLEWICK_CONFIG_DIR", (home / ".marblewick").string());
    const auto outcome = run_marblewick(c.args, {.env = env});
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    // Only the start is compared, because some messages go on with the parser's own account of the
    // error. Standard error is used only when standard output is empty.
    EXPECT_TRUE(first_line_of(outcome.out.empty() ? outcome.err : outcome.out).starts_with(c.first_line))
        << outcome.out << outcome.err;
    // The line breaks put in front of each stream let a search for "\n" plus a text match at the
    // start of any line, the first line of either stream included.
    const std::string both = "\n" + outcome.out + "\n" + outcome.err;
    if (!c.also.empty()) {
      EXPECT_TRUE(contains(both, "\n" + c.also)) << both;
    }
    // Searched without a line break in front, so the text is forbidden anywhere in a line.
    if (!c.never.empty()) {
      EXPECT_FALSE(contains(both, c.never)) << both;
    }
  }
}

// After `mcp setup` a client is found configured, its file alone being
// enough for Claude Code.
TEST(CommandLines, StatusAfterSetupFindsEachClientConfigured) {
  for (const auto& [word, line] : std::vector<std::pair<std::string, std::string>>{
           {"claude", "  Claude Code: configured"},
           {"cursor", "  Cursor: configured"},
           {"windsurf", "  Windsurf: configured"},
           {"codex", "  OpenAI Codex: configured"}}) {
    SCOPED_TRACE(word);
    // A home of its own for each client, so the result can't come from an earlier setup.
    test::TempDir home;
    const std::map<std::string, std::string> env = {{"HOME", home.path().string()},
                                                    {"MARBLEWICK_CONFIG_DIR", (home / ".marblewick").string()}};
    // ASSERT, as the status report would prove nothing after a failed setup.
    ASSERT_EQ(run_marblewick({"mcp", "setup", word}, {.env = env}).status, 0);
    const auto status = run_marblewick({"mcp", "status"}, {.env = env});
    // The breaks on both sides demand the whole line, so words added after "configured" would
    // fail. The report is read from standard error.
    EXPECT_TRUE(contains(status.err, "\n" + line + "\n")) << status.err;
  }
}

// Whichever help a user reaches, it says where the notes and settings are.
TEST_F(Executable, EveryHelpSaysWhereTheDataLives) {
  // Covers the top level, each command and some nested ones, by `help` as well as by --help.
  const std::vector<std::vector<std::string>> helps = {
      {"--help"},         {"help"},          {"help", "server"},   {"server", "--help"},
      {"server", "git", "--help"}, {"mcp", "--help"}, {"mcp", "setup", "--help"}, {"mcp", "status", "--help"},
      {"update", "--help"}};
  for (const auto& args : helps) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto shown = run_marblewick(args, {.env = env()});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(contains(shown.out, "Notes and settings live in ~/.marblewick; README.md shows each mode and "
                                    "what MARBLEWICK_CONFIG_DIR moves.\n"))
        << shown.out;
  }
}

TEST_F(Executable, StatusAnswersWhetherADaemonHoldsThePidFile) {
  const auto pid_file = home_ / ".marblewick/daemon.pid";
  // The folder must exist before the file can be written, and no run has made it yet.
  std::filesystem::create_directories(pid_file.parent_path());
  // A number left by a daemon that died, naming a live process.
  std::ofstream(pid_file) << ::getpid();
  // The file names this very test process, which is alive, yet the answer must be that no daemon
  // runs: a live number in the file is not enough.
  auto stale = run_marblewick({"--status"}, {.env = env()});
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.err, "Error: daemon error: daemon not running\n");

  // Clears the stale number, so the second half depends on the holder process alone.
  std::filesystem::remove(pid_file);
  // Plays the daemon's part by holding the PID file. As a local it lasts to the end of the test,
  // so it is still there while the status is asked.
  test::HolderProcess daemon({MW_PID_HOLDER, pid_file.string(), "cooperative"});
  auto running = run_marblewick({"--status"}, {.env = env()});
  EXPECT_EQ(running.status, 0) << running.err;
  // The number shown must be the holder's own, not that of the test process written earlier.
  EXPECT_EQ(running.out, "Daemon running (PID: " + std::to_string(daemon.pid()) + ")\n");
  EXPECT_EQ(running.err, "");
}

TEST_F(Executable, TokenNeverShownInHelpOrErrors) {
  // A distinctive text that the program would not print by itself, so finding it in either stream
  // means the token was shown.
  const std::string canary = "CANARY-7f3e9b21";
  // Each line takes another way out: help, a command left incomplete, a word too many, the option
  // ahead of `server`, and a bad address beside the `=` form.
  const std::vector<std::vector<std::string>> lines = {
      {"server", "--help"},
      {"server", "--auth-token", canary},
      {"server", "--auth-token", canary, "memory", "extra"},
      {"--auth-token", canary, "server", "memory"},
      {"server", "--auth-token=" + canary, "--listen", "nowhere", "memory"},
      // Starts, and fails at once: the store cannot be opened.
      {"server", "--auth-token", canary, "single-file", "/dev/null/notes.redb"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args.back());
    // The token is in the environment of every run as well, so help or an error that printed the
    // variable's value would also be caught. The exit status is not checked here.
    const auto outcome = run_marblewick(args, {.env = env({{"MARBLEWICK_SERVER_TOKEN", canary}})});
    EXPECT_FALSE(contains(outcome.out, canary)) << outcome.out;
    EXPECT_FALSE(contains(outcome.err, canary)) << outcome.err;
  }
  const auto help = run_marblewick({"server", "--help"}, {.env = env({{"MARBLEWICK_SERVER_TOKEN", canary}})});
  // The variable's name has to appear even though its value must not, or users could not learn of
  // it.
  EXPECT_TRUE(contains(help.out, "MARBLEWICK_SERVER_TOKEN"));
  // A token given as an option is in the process list for every local user.
  EXPECT_TRUE(contains(help.out, "every local user sees it in the process list, so prefer setting "
                                 "MARBLEWICK_SERVER_TOKEN"))
      << help.out;
}

// Only `mcp logout` is run. With standard error closed its messages have nowhere to go; the
// command must still exit 0, and must not send them to standard output instead.
TEST_F(Executable, SignInCommandsRunWithStandardErrorClosed) {
  const auto outcome = run_marblewick({"mcp", "logout"}, {.env = env(), .close_stderr = true});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
}  // namespace mw::cli
