// The AI client set-up on real files under a temporary home directory.

#include "mcp/setup/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/special_files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::mcp::setup {
namespace {

// A missing or unopenable file reads as an empty string, not an error, so comparing the result
// with non-empty text also catches a file that was deleted.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The unnamed stream is destroyed at the end of the statement, so
// the text is flushed before the next call reads the file. The parent folders it creates matter
// too: status tells a client with a folder but no file from one with neither.
void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Gives each test an empty home of its own. Member order matters: home_env_ and paths_ are built
// from home_, so it must be declared before them, and it is destroyed after HOME has been
// restored.
class Setup : public ::testing::Test {
 protected:
  test::TempDir home_;
  test::ScopedEnv home_env_{"HOME", home_.path().string()};
  const platform::UserPaths paths_ = platform::UserPaths::at_home(home_.path());
  // Collects the messages of every call in a test. A check that some text is absent, or that the
  // output ends a certain way, needs err_.str("") first.
  std::ostringstream err_;
  // The quotes and the backslash make both the JSON and the TOML writer escape the path; a plain
  // path would pass even with no escaping.
  const std::filesystem::path binary_ = "/opt/mw \"x\"\\bin/marblewick";
};

TEST_F(Setup, JsonKeepsOtherMembersAndRunningTwiceLeavesOneEntry) {
  write_file(home_ / ".claude" / "keep", "");
  write_file(home_ / ".claude.json", R"({"zeta":1,"mcpServers":{"other":{"command":"x"},"marblewick":{"old":true}}})");
  ::chmod((home_ / ".claude.json").c_str(), 0600);
  ASSERT_TRUE(setup_with_binary(std::nullopt, binary_, paths_, err_));
  // The second run reads the first run's output, so an entry added twice or formatting that drifts
  // would show below.
  ASSERT_TRUE(setup_with_binary(std::nullopt, binary_, paths_, err_));
  const std::string text = read_file(home_ / ".claude.json");
  const auto document = nlohmann::json::parse(text);
  EXPECT_EQ(document["zeta"], 1);
  EXPECT_EQ(document["mcpServers"]["other"]["command"], "x");
  // The whole object is compared, so the earlier "old" member must be gone: our entry is replaced,
  // not merged, while its neighbour "other" stays.
  EXPECT_EQ(document["mcpServers"]["marblewick"], (nlohmann::json{{"args", {"mcp"}}, {"command", binary_.string()}}));
  // Pins the exact bytes: two-space indentation and no newline at the end. This JSON type sorts
  // its keys, so "mcpServers" comes before "zeta" in the file although the user had them the other
  // way round.
  EXPECT_EQ(text, document.dump(2));
  struct stat info {};
  ASSERT_EQ(::stat((home_ / ".claude.json").c_str(), &info), 0);
  // The mask drops the file-type bits. A rewrite that created the file with default permissions
  // would open a private configuration to other users.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(err_.str().find("  Configured Claude Code\n"), std::string::npos);
  EXPECT_NE(err_.str().find("Restart your editor for changes to take effect.\n"), std::string::npos);
}

TEST_F(Setup, NamedClientIsConfiguredEvenWhenNotInstalled) {
  // The home is empty here, so set-up has to create the .cursor folder as well as the file.
  ASSERT_TRUE(setup_with_binary(McpClient::Cursor, binary_, paths_, err_));
  const auto document = nlohmann::json::parse(read_file(home_ / ".cursor" / "mcp.json"));
  EXPECT_TRUE(document["mcpServers"].contains("marblewick"));
}

// A client left unconfigured fails the command; the user is told to restart
// only when an editor was configured.
TEST_F(Setup, InvalidJsonConfigIsLeftAloneAndFailsTheCommand) {
  // Valid JSON of the wrong kind, broken JSON, and an object with a comment. The last is refused
  // too, since parsing and writing it back would lose the user's note.
  for (const char* text : {"[1,2]", "{oops", "{\n  // the user's note\n  \"mcpServers\": {}\n}\n"}) {
    SCOPED_TRACE(text);
    write_file(home_ / ".cursor" / "mcp.json", text);
    err_.str("");
    const SetupResult result = setup_with_binary(McpClient::Cursor, binary_, paths_, err_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "could not configure Cursor");
    EXPECT_EQ(read_file(home_ / ".cursor" / "mcp.json"), text);
    EXPECT_NE(err_.str().find("  Failed to configure Cursor: "), std::string::npos);
    EXPECT_EQ(err_.str().find("Restart"), std::string::npos) << err_.str();
  }
  // The others are still configured.
  write_file(home_ / ".codex" / "config.toml", "");
  err_.str("");
  // Cursor's file still holds the last refused text from the loop, so one run has both a failure
  // and a success: the result is false, yet Codex is configured and the restart line closes the
  // output.
  EXPECT_FALSE(setup_with_binary(std::nullopt, binary_, paths_, err_));
  EXPECT_NE(err_.str().find("  Configured OpenAI Codex\n"), std::string::npos) << err_.str();
  EXPECT_TRUE(err_.str().ends_with("\nRestart your editor for changes to take effect.\n")) << err_.str();
  EXPECT_EQ(edit_json_config("[1]", "c", "p").error().text(), "Config is not a JSON object");
  EXPECT_EQ(edit_json_config(R"({"mcpServers":3})", "c", "p").error().text(), "mcpServers is not a JSON object");
  // Blank text counts as an empty configuration, not as a parse error.
  EXPECT_TRUE(edit_json_config(" \n ", "c", "p"));
}

TEST_F(Setup, TomlTableKeepsTheUsersOtherKeys) {
  // The header inside the comment must not be taken for the table, and the env sub-table belongs
  // to the user and has to survive.
  const std::string original =
      "# [mcp_servers.marblewick] in a comment\nmodel = \"o3\"\n\n[mcp_servers.marblewick]\ncommand = \"old\"\n"
      "args = []\n\n[mcp_servers.marblewick.env]\nA = \"1\"\n";
  auto once = edit_toml_config(original, binary_.string());
  ASSERT_TRUE(once) << once.error().text();
  auto twice = edit_toml_config(*once, binary_.string());
  ASSERT_TRUE(twice);
  // The path's "x"\bin comes out as \"x\"\\bin, and the empty args becomes ["mcp"]. Comparing the
  // second edit's result shows that editing again adds nothing.
  EXPECT_EQ(*twice,
            "# [mcp_servers.marblewick] in a comment\nmodel = \"o3\"\n\n[mcp_servers.marblewick]\n"
            "command = \"/opt/mw \\\"x\\\"\\\\bin/marblewick\"\nargs = [\"mcp\"]\n\n[mcp_servers.marblewick.env]\nA = \"1\"\n");
  // The old command and the args array, which spans several lines, are removed whole, and the new
  // pair goes directly under the header. The other keys keep their order, and the next table is
  // untouched.
  EXPECT_EQ(*edit_toml_config("[mcp_servers.marblewick]\nenv = { TOKEN = \"t\" }\nargs = [\n  \"x\",\n]\n"
                              "command = \"old\"\nstartup_timeout_sec = 20\n\n[other]\nk = 1\n",
                              "b"),
            "[mcp_servers.marblewick]\ncommand = \"b\"\nargs = [\"mcp\"]\nenv = { TOKEN = \"t\" }\n"
            "startup_timeout_sec = 20\n\n[other]\nk = 1\n");
  // The input has no final newline, so one is added to end the user's line before the blank line
  // and the new table.
  EXPECT_EQ(*edit_toml_config("x = 1", "b"), "x = 1\n\n[mcp_servers.marblewick]\ncommand = \"b\"\nargs = [\"mcp\"]\n");
  EXPECT_EQ(*edit_toml_config("[mcp_servers.marblewick]\ncommand = \"a\"\n", "b"),
            "[mcp_servers.marblewick]\ncommand = \"b\"\nargs = [\"mcp\"]\n");
  EXPECT_FALSE(edit_toml_config("this is = = not toml\n", "b"));
}

// Characters of the three ranges the TOML library's white-space table
// misses (U+00A1-U+0499, U+2C5E-U+3057, U+FB26-U+FEFE) where the library
// asks whether they are white space: in a quoted key, as a project's path
// is, after a line-ending backslash, and out of place. The file is edited
// or refused as any other, never misread.
TEST_F(Setup, TomlWithCharactersTheLibrarysTableMissesIsEditedOrRefused) {
  // The leading newline is the blank line before the table; each original already ends its own
  // last line, so the expected text is a plain concatenation.
  const std::string server = "\n[mcp_servers.marblewick]\ncommand = \"b\"\nargs = [\"mcp\"]\n";
  // In UTF-8, C3 BC is U+00FC and D0 AF is U+042F, both in the first range; E3 80 81 is U+3001 in
  // the second, and EF B9 90 is U+FE50 in the third. A hex escape runs on through any hex digits
  // after it, so take care when changing the letter that follows one.
  for (const std::string& original : {std::string("[projects.\"/home/j\xC3\xBCrgen/notes\"]\ntrust_level = \"trusted\"\n"),
                                     std::string("\"\xE3\x80\x81\" = 1\n\"\xEF\xB9\x90\" = 2\n"),
                                     std::string("a = \"\"\"x\\\n\xD0\xAF\"\"\"\n")}) {
    SCOPED_TRACE(original);
    auto edited = edit_toml_config(original, "b");
    ASSERT_TRUE(edited) << edited.error().text();
    EXPECT_EQ(*edited, original + server);
  }
  // Outside quotes such characters are not valid TOML, whether after a value, as a bare key or
  // directly against a number.
  for (const std::string& refused : {std::string("a = 1 \xC3\xBC\n"), std::string("\xEF\xBC\x81 = 1\n"),
                                    std::string("a = 1\xE3\x80\x81\n")}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(edit_toml_config(refused, "b"));
  }
}

TEST_F(Setup, ConfigReachedThroughALinkIsUpdatedAtItsTarget) {
  write_file(home_ / "real" / "mcp.json", "{}");
  std::filesystem::create_directories(home_ / ".cursor");
  std::filesystem::create_symlink(home_ / "real" / "mcp.json", home_ / ".cursor" / "mcp.json");
  ASSERT_TRUE(setup_with_binary(McpClient::Cursor, binary_, paths_, err_));
  // Writing a new file over the configured path would replace the link and leave the real file
  // stale, so both the link and its target are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(home_ / ".cursor" / "mcp.json"));
  EXPECT_TRUE(nlohmann::json::parse(read_file(home_ / "real" / "mcp.json"))["mcpServers"].contains("marblewick"));
}

// A FIFO at a client's configuration path would block the read for ever:
// set-up reports the client as failed and leaves the FIFO, status says it
// cannot read it, and neither waits.
TEST_F(Setup, AFifoAtAConfigurationPathIsNeverWaitedOn) {
  std::filesystem::create_directories(home_ / ".cursor");
  std::filesystem::create_directories(home_ / ".codex");
  const std::vector<std::filesystem::path> fifos = {home_ / ".cursor" / "mcp.json", home_ / ".codex" / "config.toml"};
  for (const auto& fifo : fifos) test::make_fifo(fifo);
  // Both calls write to err_, which is examined only after they return. Status succeeds even
  // though it can read neither file; only set-up treats that as failure.
  ASSERT_TRUE(test::returns_before_deadline(fifos, [&] {
    EXPECT_FALSE(setup_with_binary(std::nullopt, binary_, paths_, err_));
    EXPECT_TRUE(status(paths_, err_));
  }));
  for (const auto& fifo : fifos) {
    // Status puts its reason in parentheses, so the leading colon ties this match to set-up's
    // message.
    EXPECT_NE(err_.str().find(": file read failed: not a regular file: " + fifo.string() + "\n"), std::string::npos)
        << err_.str();
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  }
  EXPECT_NE(err_.str().find("  Cursor: unreadable (file read failed: not a regular file: "), std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("  OpenAI Codex: unreadable (file read failed: not a regular file: "), std::string::npos)
      << err_.str();
}

// A configuration file that is there but cannot be parsed is not one
// without our entry: status says it is unreadable, naming it and why, and
// leaves it as it was.
TEST_F(Setup, StatusSaysAFileItCannotParseIsUnreadable) {
  const struct {
    std::filesystem::path file;
    std::string text;
    std::string said;
  } cases[] = {
      {
          home_ / ".cursor" / "mcp.json",
          R"({"mcpServers": {"marblewick": )",
          "  Cursor: unreadable (",
      },
      {home_ / ".codeium" / "windsurf" / "mcp_config.json", "[1, 2]", "  Windsurf: unreadable ("},
      {home_ / ".codex" / "config.toml", "[mcp_servers.marblewick\ncommand = \"x\"\n", "  OpenAI Codex: unreadable ("},
  };
  // Matched to cases by index, so the two arrays must stay in step. The TOML entry stops after the
  // colon because further detail follows it.
  const std::string why[] = {": not valid JSON)\n", ": not a JSON object)\n", ": not valid TOML: "};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].file.string());
    write_file(cases[i].file, cases[i].text);
    err_.str("");
    ASSERT_TRUE(status(paths_, err_));
    EXPECT_NE(err_.str().find(cases[i].said + cases[i].file.string() + why[i]), std::string::npos) << err_.str();
    EXPECT_EQ(read_file(cases[i].file), cases[i].text);
  }
  // One that parses, without our entry, is still not configured.
  write_file(home_ / ".cursor" / "mcp.json", R"({"mcpServers": {}})");
  err_.str("");
  ASSERT_TRUE(status(paths_, err_));
  EXPECT_NE(err_.str().find("  Cursor: not configured\n"), std::string::npos) << err_.str();
}

TEST_F(Setup, StatusReportsEachClient) {
  // A bare table header is enough to count as configured, and so is the value 1 in the JSON below:
  // status looks for the entry, not at its contents.
  write_file(home_ / ".codex" / "config.toml", "[mcp_servers.marblewick]\n");
  std::filesystem::create_directories(home_ / ".cursor");
  write_file(home_ / ".claude.json", R"({"mcpServers":{"marblewick":1}})");  // its file, no folder
  ASSERT_TRUE(status(paths_, err_));
  // The full text is compared, which also fixes the order of the clients and the blank lines
  // around them.
  EXPECT_EQ(err_.str(),
            "Marblewick MCP status:\n\n  Claude Code: configured\n  Cursor: not configured\n"
            "  Windsurf: not installed\n  OpenAI Codex: configured\n\n");
}

TEST(SetupThenStatus, EachClientSetUpIsFoundConfigured) {
  const std::pair<McpClient, const char*> clients[] = {{McpClient::Claude, "  Claude Code: configured\n"},
                                                       {McpClient::Cursor, "  Cursor: configured\n"},
                                                       {McpClient::Windsurf, "  Windsurf: configured\n"},
                                                       {McpClient::Codex, "  OpenAI Codex: configured\n"}};
  for (const auto& [client, line] : clients) {
    SCOPED_TRACE(line);
    // A fresh home for each client, so files left by one cannot make another look configured.
    test::TempDir home;
    const platform::UserPaths paths = platform::UserPaths::at_home(home.path());
    std::ostringstream err;
    ASSERT_TRUE(setup_with_binary(client, "/opt/marblewick", paths, err)) << err.str();
    err.str("");
    ASSERT_TRUE(status(paths, err));
    EXPECT_NE(err.str().find(line), std::string::npos) << err.str();
    // A plain set-up finds it again.
    err.str("");
    // With no client named, set-up has to find the client from what the first call left on disk.
    ASSERT_TRUE(setup_with_binary(std::nullopt, "/opt/marblewick", paths, err));
    EXPECT_NE(err.str().find("  Configured "), std::string::npos) << err.str();
  }
}

TEST(McpClientNames, UnknownNameIsQuotedAsTyped) {
  // The display name is not an accepted name, and the message keeps the capitals as typed.
  EXPECT_EQ(mcp_client_from_str("Claude Code").error().text(),
            "Unknown client: Claude Code. Supported: claude, cursor, windsurf, codex");
  // Case is ignored, and this longer name is accepted although the message above lists only codex.
  EXPECT_EQ(mcp_client_from_str("OPENAI-CODEX"), McpClient::Codex);
  EXPECT_EQ(escape_toml_string("a\\b\"c\nd\re\tf"), "a\\\\b\\\"c\\nd\\re\\tf");
}

}  // namespace
}  // namespace mw::mcp::setup
