// `marblewick mcp` as a child process over pipes: what a client sees on
// standard output and standard error, and how the process ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/store/db_lock.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/unique_fd.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/server_state.hpp"
#include "nlohmann/json.hpp"
#include "tests/mcp/support/tool_call.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/special_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::mcp {
namespace {

class ServerProcess : public ::testing::Test {
 protected:
  // Each run has a deadline: a server that waits for ever is killed, and the
  // test fails instead of hanging.
  platform::Completed run(std::string input, std::map<std::string, std::string, std::less<>> extra = {},
                          std::vector<std::string> arguments = {"mcp"}) {
    platform::Command command{.program = MW_BINARY, .arguments = std::move(arguments)};
    command.standard_input = std::move(input);
    command.environment = {{"HOME", home_.path().string()},
                           {"MARBLEWICK_CONFIG_DIR", (home_.path() / ".marblewick").string()}};
    command.environment.merge(extra);
    command.timeout = std::chrono::seconds(20);
    auto completed = platform::SystemProcessRunner().run(command);
    if (!completed) {
      // No exit code: every check of the run fails, and none reads on.
      ADD_FAILURE() << "the server did not run: " << completed.error().display();
      return platform::Completed{};
    }
    EXPECT_FALSE(completed->timed_out) << completed->standard_error;
    return std::move(*completed);
  }

  static std::string read_text(const std::filesystem::path& path) {
    std::ostringstream out;
    out << std::ifstream(path).rdbuf();
    return out.str();
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  test::TempDir home_;
};

// The answers are parsed into JSON that is not const: a member an answer
// lacks then reads as null and fails its check (or throws, which stops the
// test), where a const read of it would read past the end.

TEST_F(ServerProcess, HandshakeListAndCallThenEndOfInputEndsCleanly) {
  const auto done =
      run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
          "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/"
          "call\",\"params\":{\"name\":\"list_notes\",\"arguments\":{}}}\n",
          {{"SPDLOG_LEVEL", "debug"}});
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  const auto answers = lines(done.standard_output);
  ASSERT_EQ(answers.size(), 3u) << done.standard_output;
  EXPECT_TRUE(answers[0].starts_with(R"({"jsonrpc":"2.0","id":1,"result":{"capabilities")"));
  auto tools = nlohmann::json::parse(answers[1])["result"]["tools"];
  ASSERT_EQ(tools.size(), 43u);
  EXPECT_EQ(tools.front()["name"], "list_notes");
  EXPECT_EQ(tools.back()["name"], "list_devices");
  EXPECT_EQ(answers[2],
            R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"text":"[]","type":"text"}],"isError":false}})");
  // Debug logging goes to standard error only.
  EXPECT_NE(done.standard_error.find("Received: "), std::string::npos);
  EXPECT_NE(done.standard_error.find("MCP server shutting down"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home_ / ".marblewick" / "data.redb"));
}

// tests/fixtures/mcp/tools_list.jsonl holds the catalogue as agents have
// always been sent it, one tool per line: a change to a name, a text, a
// hint or a schema shows there, not only as a different answer.
TEST_F(ServerProcess, ToolsListAnswersTheCatalogueByteForByte) {
  const auto done =
      run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
          "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n");
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  const auto answers = lines(done.standard_output);
  ASSERT_EQ(answers.size(), 2u) << done.standard_output;
  const auto tools = lines(read_text(std::filesystem::path(MW_SOURCE_DIR) / "tests/fixtures/mcp/tools_list.jsonl"));
  ASSERT_EQ(tools.size(), 43u);
  std::string expected = R"({"jsonrpc":"2.0","id":2,"result":{"tools":[)";
  for (std::size_t i = 0; i < tools.size(); ++i) expected += (i == 0 ? "" : ",") + tools[i];
  expected += "]}}";
  EXPECT_EQ(answers[1], expected);
}

// The notebook and its notes folder are the configuration directory's, as
// for the daemon and the terminal UI; without MARBLEWICK_CONFIG_DIR that is
// ".marblewick" in the home.
TEST(NotebookPlace, TheConfigurationDirectoryHoldsTheNotebookAndItsNotes) {
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "MARBLEWICK_CONFIG_DIR set" : "unset");
    test::TempDir dir;
    const std::filesystem::path home = dir.path() / "home";
    const std::filesystem::path config = dir.path() / "config";
    const std::filesystem::path expected = moved ? config : home / ".marblewick";
    const std::filesystem::path unused = moved ? home / ".marblewick" : config;
    const test::ScopedEnv home_env("HOME", home.string());
    const test::ScopedEnv config_env("MARBLEWICK_CONFIG_DIR", moved ? std::optional(config.string()) : std::nullopt);
    auto state = ServerState::open(platform::UserPaths::from_environment());
    ASSERT_TRUE(state) << state.error().user_message();
    const auto created = test::call_tool_text(**state, "create_note", R"({"name":"placed","content":"# Here\n"})");
    ASSERT_FALSE(created.is_error) << created.text;
    EXPECT_TRUE(std::filesystem::exists(expected / "data.redb"));
    EXPECT_TRUE(std::filesystem::exists(expected / "notes" / "placed.md"));
    EXPECT_FALSE(std::filesystem::exists(unused / "data.redb"));
    EXPECT_FALSE(std::filesystem::exists(unused / "notes"));
  }
}

TEST_F(ServerProcess, TheLineLimitHoldsOverAPipe) {
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
  const std::string tail = "\"}\n";
  // The message at most the limit, its line feed on top.
  const std::string over = head + std::string(max_message_size + 2 - head.size() - tail.size(), 'x') + tail;
  const std::string at = head + std::string(max_message_size + 1 - head.size() - tail.size(), 'y') + tail;
  const auto done = run(over + at + "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  EXPECT_EQ(
      lines(done.standard_output),
      (std::vector<std::string>{
          R"x({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Message too large: 10485761 bytes (max 10485760 bytes)"}})x",
          R"({"jsonrpc":"2.0","id":1,"result":{}})", R"({"jsonrpc":"2.0","id":2,"result":{}})"}));
}

TEST_F(ServerProcess, ALineThatIsNotUtf8IsAnsweredAndTheSessionGoesOn) {
  const auto done =
      run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"x\":\"\xff\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  EXPECT_EQ(lines(done.standard_output),
            (std::vector<std::string>{
                R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: the message is not valid UTF-8"}})",
                R"({"jsonrpc":"2.0","id":2,"result":{}})"}));
  EXPECT_NE(done.standard_error.find("is not valid UTF-8"), std::string::npos) << done.standard_error;
}

TEST_F(ServerProcess, HostileFilesAndNumbersAreAnsweredAndServingGoesOn) {
  // A front matter that once made the YAML reader loop for ever, beside an
  // ordinary note.
  const std::filesystem::path folder = home_.path() / "notes";
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "comma.md") << "---\n,\n---\n# Body\n"; }
  { std::ofstream(folder / "fine.md") << "# Fine\n"; }
  const auto done = run(
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
      std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":0e-23,"y":[0e41,0.0e-30]}})") + "\n" +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"discover_files","arguments":{"path":")" +
      folder.string() + "\"}}}\n" +
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"track_file","arguments":{"path":")" +
      (folder / "comma.md").string() + "\"}}}\n" +
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"track_file","arguments":{"path":")" +
      (folder / "fine.md").string() + "\"}}}\n" +
      R"({"jsonrpc":"2.0","id":5,"method":"ping"})" "\n");
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  const std::vector<std::string> answers = lines(done.standard_output);
  ASSERT_EQ(answers.size(), 5u) << done.standard_output;
  EXPECT_EQ(answers[0], R"({"jsonrpc":"2.0","id":1,"result":{}})");
  auto discovered = nlohmann::json::parse(answers[1]);
  EXPECT_EQ(discovered["result"]["isError"], false) << answers[1];
  const auto report = [&](std::size_t at) {
    auto answer = nlohmann::json::parse(answers[at]);
    EXPECT_EQ(answer["result"]["isError"], false) << answers[at];
    return nlohmann::json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  };
  auto refused = report(2);
  EXPECT_EQ(refused["success_count"], 0) << refused.dump();
  ASSERT_EQ(refused["errors"].size(), 1u) << refused.dump();
  EXPECT_NE(refused["errors"][0]["error"].get<std::string>().find("invalid YAML"), std::string::npos);
  EXPECT_EQ(report(3)["success_count"], 1);
  EXPECT_EQ(answers[4], R"({"jsonrpc":"2.0","id":5,"result":{}})");
  EXPECT_EQ(read_text(folder / "comma.md"), "---\n,\n---\n# Body\n");
}

// A note's file that another program filled with bytes that are no text is
// refused by read_note with the reason, as a write of them is; its text
// otherwise comes back byte for byte.
TEST_F(ServerProcess, ReadNoteSaysWhyANoteFileIsNotText) {
  struct Case {
    const char* label;
    std::string body;
    const char* fault;  // nothing: read as it is
  };
  const std::vector<Case> cases = {
      {"text", "caf\xC3\xA9 \x01 \xE6\xBC\xA2", nullptr},
      {"NUL", std::string("a\0b", 3), "holds a NUL byte at offset "},
      {"Latin-1", "caf\xE9", "is not valid UTF-8 at byte "},
      {"a surrogate", "\xED\xA0\x80", "is not valid UTF-8 at byte "},
  };
  const std::string start = R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
  std::string creations = start;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    creations += R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 1) +
                 R"(,"method":"tools/call","params":{"name":"create_note","arguments":{"name":"n)" +
                 std::to_string(i) + R"(","content":"BODY"}}})" "\n";
  }
  // A NUL sent as a text is refused before any file is written.
  creations += R"({"jsonrpc":"2.0","id":99,"method":"tools/call","params":{"name":"create_note","arguments":)"
               R"({"name":"nul","content":"a\u0000b"}}})" "\n";
  const auto created = run(creations);
  const std::vector<std::string> made = lines(created.standard_output);
  ASSERT_EQ(made.size(), cases.size() + 1) << created.standard_output << created.standard_error;
  auto refused = nlohmann::json::parse(made.back())["result"];
  EXPECT_EQ(refused["isError"], true);
  EXPECT_NE(refused["content"][0]["text"].get<std::string>().find("holds a NUL byte at offset 1"), std::string::npos) << refused.dump();

  std::string reads = start;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto note = nlohmann::json::parse(
        nlohmann::json::parse(made[i])["result"]["content"][0]["text"].get<std::string>());
    const std::filesystem::path file = home_.path() / ".marblewick" / "notes" / ("n" + std::to_string(i) + ".md");
    std::string text = read_text(file);
    const std::size_t body = text.rfind("BODY");
    ASSERT_NE(body, std::string::npos) << text;
    text.replace(body, 4, cases[i].body);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    reads += R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 1) +
             R"(,"method":"tools/call","params":{"name":"read_note","arguments":{"note_id":")" +
             note["id"].get<std::string>() + "\"}}}\n";
  }
  const auto read = run(reads);
  const std::vector<std::string> answers = lines(read.standard_output);
  ASSERT_EQ(answers.size(), cases.size()) << read.standard_output << read.standard_error;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    auto result = nlohmann::json::parse(answers[i])["result"];
    const std::string text = result["content"][0]["text"].get<std::string>();
    if (cases[i].fault == nullptr) {
      ASSERT_EQ(result["isError"], false) << text;
      EXPECT_TRUE(nlohmann::json::parse(text)["content"].get<std::string>().ends_with(cases[i].body)) << text;
      continue;
    }
    EXPECT_EQ(result["isError"], true);
    EXPECT_NE(text.find("the note's file is not text: it " + std::string(cases[i].fault)), std::string::npos)
        << text;
  }
}

// Twelve lines of aliases, each naming the line above ten times: valid YAML
// whose last value expands to 10^12 leaves. Writing a note of it is kept
// or refused at once, and the session goes on.
TEST_F(ServerProcess, ANoteOfAliasesExpandingToATrillionLeavesIsWrittenAtOnce) {
  std::string yaml = "l0: &l0 x\n";
  for (int i = 1; i <= 12; ++i) {
    yaml += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1);
    for (int k = 1; k < 10; ++k) yaml += ", *l" + std::to_string(i - 1);
    yaml += "]\n";
  }
  const std::string text = "---\n" + yaml + "---\n# Aliases\n";
  const std::filesystem::path folder = home_.path() / "notes";
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "aliases.md") << text; }
  const auto call = [](int id, const std::string& tool, const nlohmann::json& arguments) {
    return nlohmann::json{{"jsonrpc", "2.0"},
                          {"id", id},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", arguments}}}}
               .dump() +
           "\n";
  };
  const auto started = std::chrono::steady_clock::now();
  const auto done = run(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
                        call(1, "create_note", {{"name", "aliases"}, {"content", text}}) +
                        call(2, "track_file", {{"path", (folder / "aliases.md").string()}}) +
                        R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  const std::vector<std::string> answers = lines(done.standard_output);
  ASSERT_EQ(answers.size(), 3u) << done.standard_output;
  for (std::size_t at = 0; at < 2; ++at) {
    const auto answer = nlohmann::json::parse(answers[at]);
    EXPECT_TRUE(answer.contains("result")) << answers[at];
  }
  EXPECT_EQ(answers[2], R"({"jsonrpc":"2.0","id":3,"result":{}})");
  // Start-up and three answers; the writes once took days.
  EXPECT_LT(took, std::chrono::seconds(8)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  // The tracked file is its text with the note's block put in, or as it was.
  const std::string tracked = read_text(folder / "aliases.md");
  EXPECT_TRUE(tracked == text || tracked.find(yaml) != std::string::npos) << tracked;
}

// The holder named as its lock records it: here this process, as the
// terminal UI would take it.
TEST_F(ServerProcess, ASecondOwnerOfTheNotebookIsRefusedWithTheLockMessage) {
  test::ScopedEnv home_env("HOME", home_.path().string());
  local::set_lock_holder(local::LockHolder::TerminalUi);
  auto holder = local::Db::single_file((home_ / ".marblewick" / "data.redb").string());
  ASSERT_TRUE(holder.has_value());
  const auto done = run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_EQ(done.standard_output, "");
  const std::string message =
      "Initialization failed: Database is locked by another Marblewick process. Marblewick is already open in the "
      "terminal. Close it first or use that instance instead. Then restart the MCP server.";
  EXPECT_NE(done.standard_error.find("Failed to initialize: " + message), std::string::npos) << done.standard_error;
  EXPECT_NE(done.standard_error.find("Error: " + message), std::string::npos);
}

std::string tool_line(int id, const std::string& tool, const nlohmann::json& arguments) {
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump() +
         "\n";
}

// Notes whose files are a FIFO, a socket and a device, and a repository
// whose ignore and git files are FIFOs: every call is answered, nothing is
// waited on, and the server goes on serving.
TEST_F(ServerProcess, PathsThatAreNoRegularFilesAreAnsweredWithoutWaiting) {
  const std::filesystem::path notes = home_ / "notes";
  std::filesystem::create_directories(notes);
  test::make_fifo(notes / "pipe.md");
  const security::UniqueFd socket = test::bind_socket(notes / "socket.md");
  const std::vector<std::pair<std::string, std::string>> mapped = {
      {"0190a3c4-0000-7000-8000-0000000000e1", (notes / "pipe.md").string()},
      {"0190a3c4-0000-7000-8000-0000000000e2", (notes / "socket.md").string()},
      {"0190a3c4-0000-7000-8000-0000000000e3", "/dev/null"},
  };
  {
    const test::ScopedEnv home_env("HOME", home_.path().string());
    const test::ScopedEnv config_env("MARBLEWICK_CONFIG_DIR", (home_ / ".marblewick").string());
    auto state = ServerState::open(platform::UserPaths::at_home(home_.path()));
    ASSERT_TRUE(state) << state.error().user_message();
    auto guard = (*state)->lock();
    local::LocalBackend& notebook = guard.backend();
    for (const auto& [id, path] : mapped) {
      ASSERT_TRUE(notebook.add_note_with_id(
          {.note_id = id, .directory_id = notebook.root_id(), .name = "odd", .origin = NoteOrigin::Discovered}));
      ASSERT_TRUE(
          notebook.set_note_path({.device_id = *notebook.current_device_id(), .note_id = id, .local_path = path}));
    }
  }
  const std::filesystem::path repo = home_ / "repo";
  std::filesystem::create_directories(repo / ".git" / "info");
  std::ofstream(repo / "note.md") << "# Note\n";
  for (const char* fifo : {".gitignore", ".git/info/exclude", ".git/config", ".git/HEAD"}) test::make_fifo(repo / fifo);

  std::string input = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
                      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n";
  int id = 2;
  for (const auto& [note, path] : mapped) input += tool_line(id++, "read_note", {{"note_id", note}});
  // Written only in the temporary home: a write that went wrong must not
  // reach the device.
  for (std::size_t i = 0; i < 2; ++i) input += tool_line(id++, "edit_note", {{"note_id", mapped[i].first}, {"content", "x"}});
  input += tool_line(id++, "discover_files", {{"path", repo.string()}});
  input += tool_line(id++, "list_notes", nlohmann::json::object());
  const auto done = run(input);
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  const auto answers = lines(done.standard_output);
  ASSERT_EQ(answers.size(), 8u) << done.standard_output;
  for (std::size_t i = 1; i < 6; ++i) {
    auto result = nlohmann::json::parse(answers[i])["result"];
    EXPECT_EQ(result["isError"], true) << answers[i];
  }
  auto discovered =
      nlohmann::json::parse(nlohmann::json::parse(answers[6])["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(discovered["total_found"], 1) << answers[6];
  const auto listed =
      nlohmann::json::parse(nlohmann::json::parse(answers[7])["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(listed.size(), 3u);
  // The FIFO and the socket are still there: neither was replaced.
  EXPECT_TRUE(std::filesystem::is_fifo(notes / "pipe.md"));
  EXPECT_TRUE(std::filesystem::is_socket(notes / "socket.md"));
}

// The database engine would wait for ever reading a FIFO.
TEST_F(ServerProcess, ADatabaseFileThatIsNoRegularFileIsRefusedAtStartUp) {
  std::filesystem::create_directories(home_ / ".marblewick");
  test::make_fifo(home_ / ".marblewick" / "data.redb");
  const auto done = run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_EQ(done.standard_output, "");
  EXPECT_NE(done.standard_error.find("Error: Database operation failed"), std::string::npos) << done.standard_error;
  EXPECT_TRUE(std::filesystem::is_fifo(home_ / ".marblewick" / "data.redb"));
}

// A user who keeps the notes folder or the whole data folder in a synced
// folder behind a link set up beforehand: the server starts, and every
// note is created, read and edited where the link leads, in this run and
// the next; a link put below the folder later is still refused.
TEST_F(ServerProcess, ANotesFolderOrDataFolderBehindALinkSetUpBeforehandWorks) {
  struct Case {
    const char* name;
    std::filesystem::path link;    // below the home
    std::filesystem::path target;  // below the home
    std::filesystem::path notes;   // where the notes' files land, below the home
    std::optional<std::string> config_dir;
  };
  const std::vector<Case> cases = {
      {"notes folder", ".marblewick/notes", "synced/notes", "synced/notes", std::nullopt},
      {"data folder", ".marblewick", "synced/mw", "synced/mw/notes", std::nullopt},
      {"MARBLEWICK_CONFIG_DIR", "config", "synced/config", "synced/config/notes", "config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    std::filesystem::create_directories(home / c.target);
    std::filesystem::create_directories((home / c.link).parent_path());
    std::filesystem::create_directory_symlink(home / c.target, home / c.link);
    const std::filesystem::path config = home / (c.config_dir ? *c.config_dir : std::string(".marblewick"));
    const auto serve = [&](const std::string& calls) {
      platform::Command command{.program = MW_BINARY, .arguments = {"mcp"}};
      command.standard_input = "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n" + calls;
      command.environment = {{"HOME", home.path().string()}, {"MARBLEWICK_CONFIG_DIR", config.string()}};
      command.timeout = std::chrono::seconds(20);
      auto completed = platform::SystemProcessRunner().run(command);
      std::vector<nlohmann::json> answers;
      if (!completed) {
        ADD_FAILURE() << "the server did not run: " << completed.error().display();
        return answers;
      }
      EXPECT_FALSE(completed->timed_out) << completed->standard_error;
      EXPECT_EQ(completed->exit_code, 0) << completed->standard_error;
      for (const std::string& line : lines(completed->standard_output)) {
        answers.push_back(nlohmann::json::parse(line)["result"]);
      }
      return answers;
    };
    const auto call = [](int id, const std::string& tool, const nlohmann::json& arguments) {
      return nlohmann::json{{"jsonrpc", "2.0"},
                            {"id", id},
                            {"method", "tools/call"},
                            {"params", {{"name", tool}, {"arguments", arguments}}}}
                 .dump() +
             "\n";
    };
    const auto text_of = [](nlohmann::json result) {
      EXPECT_EQ(result["isError"], false) << result.dump();
      return nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
    };

    auto first = serve(call(1, "create_note", {{"name", "linked"}, {"content", "# Linked\n"}}));
    ASSERT_EQ(first.size(), 1u);
    const std::string id = text_of(first[0])["id"];
    EXPECT_NE(read_text(home / c.notes / "linked.md").find("# Linked\n"), std::string::npos);

    auto second = serve(call(2, "read_note", {{"note_id", id}}) +
                        call(3, "edit_note", {{"note_id", id}, {"content", "# Edited\n"}}) +
                        call(4, "read_note", {{"note_id", id}}) +
                        call(5, "create_note", {{"name", "second"}, {"content", "# Second\n"}}));
    ASSERT_EQ(second.size(), 4u);
    EXPECT_TRUE(text_of(second[0])["content"].get<std::string>().ends_with("\n# Linked\n")) << second[0].dump();
    EXPECT_EQ(text_of(second[1])["status"], "updated");
    EXPECT_TRUE(text_of(second[2])["content"].get<std::string>().ends_with("\n# Edited\n")) << second[2].dump();
    text_of(second[3]);
    EXPECT_NE(read_text(home / c.notes / "linked.md").find("# Edited\n"), std::string::npos);
    EXPECT_NE(read_text(home / c.notes / "second.md").find("# Second\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(home / c.link));

    // A link planted below the folder afterwards leads nowhere the server goes.
    std::filesystem::create_directories(home / "elsewhere");
    std::ofstream(home / "elsewhere" / "linked.md") << "---\nid: \"" << id << "\"\n---\nnot the note\n";
    std::filesystem::remove(home / c.notes / "linked.md");
    std::filesystem::create_symlink(home / "elsewhere" / "linked.md", home / c.notes / "linked.md");
    auto third = serve(call(6, "read_note", {{"note_id", id}}));
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0]["isError"], true) << third[0].dump();
  }
}

// `marblewick mcp` killed while it creates a note, once its file is there
// and before the row is committed: the next start sweeps what that left.
// A file holding only the note's block goes, so the name is free again; one
// already holding the text becomes its note again.
TEST_F(ServerProcess, ACreationKilledBeforeItsCommitIsSweptAtTheNextStart) {
  struct Case {
    const char* name;
    int writes_seen;  // the note file's renames into place before the kill
  };
  for (const Case c : {Case{"only the block written", 1}, Case{"the text written", 2}}) {
    SCOPED_TRACE(c.name);
    // A fresh home for each attempt: a creation that did commit stays.
    std::unique_ptr<test::TempDir> home_dir;
    std::filesystem::path home;
    std::filesystem::path notes;
    std::map<std::string, std::string, std::less<>> env;
    const auto run = [&](std::string input, const auto&) {
      platform::Command command{.program = MW_BINARY, .arguments = {"mcp"}};
      command.standard_input = std::move(input);
      command.environment = env;
      command.timeout = std::chrono::seconds(60);
      auto completed = platform::SystemProcessRunner().run(command);
      EXPECT_TRUE(completed.has_value());
      return completed ? std::move(*completed) : platform::Completed{};
    };

    // A kill that came after the commit proves nothing: tried again.
    bool killed_before_commit = false;
    for (int attempt = 0; attempt < 5 && !killed_before_commit; ++attempt) {
      home_dir = std::make_unique<test::TempDir>();
      home = home_dir->path();
      notes = home / ".marblewick" / "notes";
      std::filesystem::create_directories(notes);
      env = {{"HOME", home.string()}, {"MARBLEWICK_CONFIG_DIR", (home / ".marblewick").string()}};
      const security::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
      ASSERT_TRUE(watch.is_open());
      ASSERT_GE(::inotify_add_watch(watch.get(), notes.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE), 0);
      int input[2];
      int output[2];
      ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
      ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
      posix_spawn_file_actions_t actions;
      ::posix_spawn_file_actions_init(&actions);
      ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
      ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
      std::vector<std::string> environment_text;
      for (const auto& [key, value] : env) environment_text.push_back(key + "=" + value);
      std::vector<char*> environment;
      for (std::string& entry : environment_text) environment.push_back(entry.data());
      environment.push_back(nullptr);
      std::string program = MW_BINARY;
      std::string mode = "mcp";
      char* arguments[] = {program.data(), mode.data(), nullptr};
      pid_t child = 0;
      ASSERT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data()), 0);
      ::posix_spawn_file_actions_destroy(&actions);
      ::close(input[0]);
      ::close(output[1]);
      const std::string lines_sent =
          "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"create_note\","
          "\"arguments\":{\"name\":\"burst\",\"content\":\"# Burst text\\n\"}}}\n";
      ASSERT_EQ(::write(input[1], lines_sent.data(), lines_sent.size()), static_cast<ssize_t>(lines_sent.size()));
      // The kill follows the event that shows the file as the case wants it:
      // its block alone, or its text too.
      const auto holds_text = [&] { return read_text(notes / "burst.md").find("# Burst text") != std::string::npos; };
      const auto wanted = [&] {
        return std::filesystem::exists(notes / "burst.md") && (c.writes_seen == 1 || holds_text());
      };
      while (!wanted()) {
        pollfd ready{.fd = watch.get(), .events = POLLIN, .revents = 0};
        ASSERT_EQ(::poll(&ready, 1, 60'000), 1) << "no note file appeared";
        alignas(inotify_event) char events[4096];
        ASSERT_GT(::read(watch.get(), events, sizeof events), 0);
      }
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      ::close(input[1]);
      ::close(output[0]);
      // The commit comes after the text's write: a file still without its
      // text was killed before it. With the text the outcome is one note
      // either way.
      killed_before_commit = c.writes_seen == 2 || !holds_text();
    }
    ASSERT_TRUE(killed_before_commit);

    const auto done = run("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                          "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":"
                          "\"list_notes\",\"arguments\":{}}}\n",
                          env);
    const auto answers = lines(done.standard_output);
    ASSERT_EQ(answers.size(), 1u) << done.standard_error;
    auto listed =
        nlohmann::json::parse(nlohmann::json::parse(answers[0])["result"]["content"][0]["text"].get<std::string>());
    std::vector<std::filesystem::path> files;
    // A staged copy the kill left (hidden) is the temporaries' sweep's.
    for (const auto& entry : std::filesystem::directory_iterator(notes)) {
      if (!entry.path().filename().string().starts_with('.')) files.push_back(entry.path().filename());
    }
    if (c.writes_seen == 1) {
      EXPECT_TRUE(files.empty()) << files.front();
      EXPECT_TRUE(listed.empty()) << listed.dump();
      for (const auto& mark : std::filesystem::directory_iterator(home / ".marblewick" / "creating")) {
        ADD_FAILURE() << "a creation still marked: " << mark.path() << "\n" << done.standard_error;
      }
    } else {
      ASSERT_EQ(listed.size(), 1u) << listed.dump();
      EXPECT_EQ(listed[0]["name"], "burst");
      ASSERT_EQ(files, (std::vector<std::filesystem::path>{"burst.md"}));
      EXPECT_NE(read_text(notes / "burst.md").find("# Burst text\n"), std::string::npos);
    }
    // A retried creation gets the plain name when the swept file was empty.
    const auto again = run("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                           "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":"
                           "\"create_note\",\"arguments\":{\"name\":\"burst\"}}}\n",
                           env);
    ASSERT_EQ(lines(again.standard_output).size(), 1u) << again.standard_error;
    EXPECT_TRUE(std::filesystem::exists(notes / (c.writes_seen == 1 ? "burst.md" : "burst-2.md")));
  }
}

// A FIFO at an AI client's configuration path: set-up says it could not be
// configured, status that it cannot read it, and neither waits.
TEST_F(ServerProcess, ClientConfigurationsThatAreFifosAreReportedWithoutWaiting) {
  std::filesystem::create_directories(home_ / ".claude");
  std::filesystem::create_directories(home_ / ".cursor");
  test::make_fifo(home_ / ".claude.json");
  test::make_fifo(home_ / ".cursor" / "mcp.json");
  const auto status = run("", {}, {"mcp", "status"});
  EXPECT_EQ(status.exit_code, 0) << status.standard_error;
  EXPECT_NE(status.standard_error.find("  Claude Code: unreadable (file read failed: not a regular file: "),
            std::string::npos)
      << status.standard_error;
  EXPECT_NE(status.standard_error.find("  Cursor: unreadable (file read failed: not a regular file: "),
            std::string::npos)
      << status.standard_error;
  // Neither client could be configured: the command fails and asks for no
  // restart.
  const auto setup = run("", {}, {"mcp", "setup"});
  EXPECT_EQ(setup.exit_code, 1) << setup.standard_error;
  EXPECT_EQ(setup.standard_error.find("Restart"), std::string::npos) << setup.standard_error;
  EXPECT_NE(setup.standard_error.find("  Failed to configure Claude Code: file read failed: not a regular file: "),
            std::string::npos)
      << setup.standard_error;
  EXPECT_NE(setup.standard_error.find("  Failed to configure Cursor: file read failed: not a regular file: "),
            std::string::npos)
      << setup.standard_error;
  EXPECT_TRUE(std::filesystem::is_fifo(home_ / ".claude.json"));
}

}  // namespace
}  // namespace mw::mcp
