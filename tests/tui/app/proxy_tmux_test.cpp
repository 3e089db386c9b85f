// `marblewick` under tmux opening a notebook on `marblewick server` at
// 127.0.0.1 through the settings screen's "Proxy Connect", both in
// temporary homes, and adding a note there.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/metadata/frontmatter.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tui/support/tmux_pane.hpp"

#define MW_BINARY MW_MARBLEWICK_BINARY
#include "tests/server/server_process.hpp"
#undef MW_BINARY

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class ProxyUnderTmux : public TmuxPaneTest {
 protected:
  // Starts the terminal UI and opens the notebook `server` serves.
  void open_on(test::ServerProcess& server) {
    start_in_home(MW_MARBLEWICK_BINARY, dir_.path() / "home", dir_.path() / "config");
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
    ASSERT_NO_FATAL_FAILURE(proxy_connect(server, "s"));
  }

  // Opens the settings with `settings_key`, then Proxy Connect to `server`.
  void proxy_connect(test::ServerProcess& server, const std::string& settings_key) {
    // Settings, General, its last rows: "Proxy Connect" is the fifth from the end.
    send_keys(settings_key);
    ASSERT_TRUE(wait_for_text("Sections")) << capture();
    send_keys("jlG");
    ASSERT_TRUE(wait_for_text("> Daemon Status")) << capture();
    send_keys("kkkk");
    ASSERT_TRUE(wait_for_text("> Proxy Connect")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter the proxy server URL:")) << capture();
    send_keys("http://127.0.0.1:" + std::to_string(server.port()));
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter the authentication token (optional):")) << capture();
    send_key("Enter");
    // The server's notebook: its root directory in the tree.
    ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
    EXPECT_TRUE(wait_for_text("Notes")) << capture();
  }

  // A note named `name` made from the directory menu, its message closed.
  void add_note(const std::string& name) {
    send_keys("m");
    ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
    send_keys(name);
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Created note: " + name)) << capture();
    send_key("Escape");
    ASSERT_TRUE(wait_for_screen([](const std::string& screen) {
      return screen.find("Created note") == std::string::npos;
    })) << capture();
  }
};

TEST_F(ProxyUnderTmux, OpensANotebookOnAServerOnThisMachine) {
  test::ServerProcess server({});
  ASSERT_TRUE(server.serving()) << server.err();
  ASSERT_NO_FATAL_FAILURE(open_on(server));

  // Esc asks whether to leave the notebook; q quits.
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

// The server's notes live in its own notes folder: a note added here gets
// its file there, from its name alone, and what is typed is saved into it.
TEST_F(ProxyUnderTmux, AddsANoteOnTheServerAndSavesItsText) {
  test::TempDir served;
  test::ServerProcess server({.storage = {"single-file", (served / "nb" / "data.redb").string()}});
  ASSERT_TRUE(server.serving()) << server.err();
  ASSERT_NO_FATAL_FAILURE(open_on(server));

  ASSERT_NO_FATAL_FAILURE(add_note("Weekly review"));
  const fs::path file = served / "nb" / "notes" / "Weekly review.md";
  auto document = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(document) << document.error();
  ASSERT_TRUE(document->marblewick_id().has_value()) << test::read_file(file);

  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Note 'Weekly review' normal mode")) << capture();
  send_key("Enter");
  send_keys("i# Review");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Saved!")) << capture();
  const std::string saved = test::read_file(file);
  EXPECT_TRUE(saved.ends_with("---\n# Review")) << saved;
  auto reread = ParsedDocument::parse(saved);
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->marblewick_id(), document->marblewick_id());

  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

// The files of the recovery folder and their texts.
std::vector<std::string> recovered_texts(const fs::path& config) {
  std::vector<std::string> texts;
  if (!fs::exists(config / "recovery")) return texts;
  for (const auto& entry : fs::directory_iterator(config / "recovery")) texts.push_back(test::read_file(entry.path()));
  return texts;
}

// The server stops while a line is typed: the failed save is said, the
// line is kept in a recovery file, the server is not asked again on every
// pass, and quitting asks first.
TEST_F(ProxyUnderTmux, AFailedSaveIsSaidItsTextKeptAndQuittingAsksFirst) {
  test::ServerProcess server({});
  ASSERT_TRUE(server.serving()) << server.err();
  ASSERT_NO_FATAL_FAILURE(open_on(server));
  ASSERT_NO_FATAL_FAILURE(add_note("Plan"));
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Note 'Plan' normal mode")) << capture();
  send_key("Enter");
  send_keys("ifirst");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Saved!")) << capture();

  EXPECT_EQ(server.interrupt(), 0);
  send_keys("othe line typed after");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Failed to save note")) << capture();
  EXPECT_TRUE(wait_for_text("Not saved")) << capture();
  const fs::path config = dir_.path() / "config";
  ASSERT_EQ(recovered_texts(config), std::vector<std::string>{"first\nthe line typed after"});
  EXPECT_NE(test::read_file(config / "logs.csv").find("Failed to save note"), std::string::npos);
  send_key("Enter");
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) {
    return screen.find("Failed to save note") == std::string::npos;
  })) << capture();

  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  ASSERT_TRUE(wait_for_text("Quit anyway? (y/n)")) << capture();
  EXPECT_TRUE(alternate_screen_on()) << "still running";
  send_keys("y");
  expect_terminal_given_back("program exit 0", "Quit anyway");
  EXPECT_EQ(recovered_texts(config).size(), 1u) << "the same text is kept once";
}

// After the failed save is said and its alert closed, a line typed slowly
// (the loop idles between the letters) keeps every letter: no alert comes
// while typing to take one, and the text is kept in the note's one
// recovery file, written again once insert mode is left.
TEST_F(ProxyUnderTmux, TypingAfterAFailedSaveKeepsEveryLetter) {
  test::ServerProcess server({});
  ASSERT_TRUE(server.serving()) << server.err();
  ASSERT_NO_FATAL_FAILURE(open_on(server));
  ASSERT_NO_FATAL_FAILURE(add_note("Plan"));
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Note 'Plan' normal mode")) << capture();
  send_key("Enter");
  send_keys("ifirst");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Saved!")) << capture();

  EXPECT_EQ(server.interrupt(), 0);
  send_keys("osecond");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Failed to save note")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) {
    return screen.find("Failed to save note") == std::string::npos;
  })) << capture();

  send_keys("o");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  const std::string typed = "SLOWTYPING";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    send_keys(typed.substr(i, 1));
    ASSERT_TRUE(wait_for_text(typed.substr(0, i + 1))) << capture();
    // A typist's pause: the loop runs its passes without input meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(capture().find("Alert"), std::string::npos) << "after " << typed.substr(0, i + 1) << ": " << capture();
  }
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("normal mode")) << capture();
  EXPECT_TRUE(wait_for_text("Not saved")) << capture();
  const fs::path config = dir_.path() / "config";
  const std::vector<std::string> kept = {"first\nsecond\nSLOWTYPING"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (recovered_texts(config) != kept && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(recovered_texts(config), kept) << "one recovery file, holding every letter";
  EXPECT_EQ(capture().find("Alert"), std::string::npos) << capture();

  send_key("C-c");
  ASSERT_TRUE(wait_for_text("Quit anyway? (y/n)")) << capture();
  send_keys("y");
  expect_terminal_given_back("program exit 0", "Quit anyway");
  EXPECT_EQ(recovered_texts(config), kept);
}

// The server restarts on its port without its notes: the open note is said
// to be gone from the notebook, not a fault of the server, and its text is
// kept.
TEST_F(ProxyUnderTmux, ANoteGoneFromARestartedServerIsSaidToBeGone) {
  auto server = std::make_unique<test::ServerProcess>(test::ServerOptions{});
  ASSERT_TRUE(server->serving()) << server->err();
  const std::uint16_t port = server->port();
  ASSERT_NO_FATAL_FAILURE(open_on(*server));
  ASSERT_NO_FATAL_FAILURE(add_note("Plan"));
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Note 'Plan' normal mode")) << capture();
  send_key("Enter");
  send_keys("ifirst");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Saved!")) << capture();

  EXPECT_EQ(server->interrupt(), 0);
  server = std::make_unique<test::ServerProcess>(test::ServerOptions{.listen = "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(server->serving()) << server->err();
  send_keys("osecond");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Failed to save note")) << capture();
  // The alert wraps its text: "it is no longer in the notebook".
  EXPECT_TRUE(wait_for_text("it is no longer in")) << capture();
  const fs::path config = dir_.path() / "config";
  EXPECT_EQ(recovered_texts(config), std::vector<std::string>{"first\nsecond"});

  send_key("C-c");
  ASSERT_TRUE(wait_for_text("Quit anyway? (y/n)")) << capture();
  send_keys("y");
  expect_terminal_given_back("program exit 0", "Quit anyway");
}

// Proxy Connect from the settings of an open notebook leaves it and opens
// the server's, as from a fresh start: its tree works.
TEST_F(ProxyUnderTmux, ProxyConnectFromAnOpenNotebookOpensTheServersNotebook) {
  test::TempDir served;
  test::ServerProcess server({.storage = {"single-file", (served / "nb" / "data.redb").string()}});
  ASSERT_TRUE(server.serving()) << server.err();
  start_in_home(MW_MARBLEWICK_BINARY, dir_.path() / "home", dir_.path() / "config");
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  send_keys("f");
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();

  ASSERT_NO_FATAL_FAILURE(proxy_connect(server, ","));

  // The server's notebook: a note added lands in its notes folder.
  ASSERT_NO_FATAL_FAILURE(add_note("Served"));
  EXPECT_EQ(capture().find("todo:"), std::string::npos) << capture();
  EXPECT_TRUE(fs::exists(served / "nb" / "notes" / "Served.md"));
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

}  // namespace
}  // namespace mw::tui::testing
