// `marblewick` under tmux opening a notebook on `marblewick server` at
// 127.0.0.1 through the settings screen's "Proxy Connect", both in
// temporary homes, and adding a note there.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/metadata/frontmatter.hpp"
#include "core/platform/subprocess.hpp"
#include "core/proxy/proxy_client.hpp"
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

// A notebook on a server keeps no mirrors (they copy files on this
// machine): the pass that comes by itself says nothing of them, and asking
// for them, from the settings or a note's menu, is refused in words.
TEST_F(ProxyUnderTmux, MirrorsAreRefusedInWordsOnAServersNotebook) {
  test::ServerProcess server({});
  ASSERT_TRUE(server.serving()) << server.err();
  ASSERT_NO_FATAL_FAILURE(open_on(server));
  ASSERT_NO_FATAL_FAILURE(add_note("Plan"));
  const auto no_internal_text = [&] {
    const std::string screen = capture();
    EXPECT_EQ(screen.find("not implemented"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Failed to sync mirrors"), std::string::npos) << screen;
  };
  no_internal_text();

  // The note's menu, its seventh row.
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Note Actions")) << capture();
  send_keys("jjjjjj");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Mirrors copy a note's file")) << capture();
  no_internal_text();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Mirrors copy") == std::string::npos; }))
      << capture();

  // Settings, Mirrors, Manage Mirrors.
  send_keys(",");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("jjjjl");
  ASSERT_TRUE(wait_for_text("Manage Mirrors")) << capture();
  send_keys("j");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Mirrors copy notes between")) << capture();
  no_internal_text();
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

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
  // The save is the whole of it: the server's own sync, asked for after
  // it, claims nothing about the notes here.
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) { return screen.find("Saved!") == std::string::npos; }))
      << capture();
  EXPECT_EQ(capture().find("Sync complete"), std::string::npos) << capture();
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


// Another client of the same server, as a second terminal UI would be.
std::unique_ptr<proxy::ProxyClient> other_client(test::ServerProcess& server) {
  auto client = proxy::ProxyClient::connect("http://127.0.0.1:" + std::to_string(server.port()), std::nullopt);
  EXPECT_TRUE(client) << client.error();
  return client ? std::move(*client) : nullptr;
}

// The note of the server's file `file`, its id as the file names it.
std::string note_id_of(const fs::path& file) {
  auto document = ParsedDocument::parse(test::read_file(file));
  return document && document->marblewick_id() ? *document->marblewick_id() : std::string();
}

// Opened on a server of a single file, with "Plan" added, open in the
// editor and its first line saved.
class ProxyNoteUnderTmux : public ProxyUnderTmux {
 protected:
  fs::path plan_file() const { return served_.path() / "nb" / "notes" / "Plan.md"; }
  std::vector<std::string> storage() const { return {"single-file", (served_.path() / "nb" / "data.redb").string()}; }

  void open_plan(test::ServerProcess& server) {
    ASSERT_TRUE(server.serving()) << server.err();
    ASSERT_NO_FATAL_FAILURE(open_on(server));
    ASSERT_NO_FATAL_FAILURE(add_note("Plan"));
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Note 'Plan' normal mode")) << capture();
    send_key("Enter");
    send_keys("ifirst");
    send_key("Escape");
    ASSERT_TRUE(wait_for_text("Saved!")) << capture();
    ASSERT_TRUE(wait_for_screen([](const std::string& screen) { return screen.find("Saved!") == std::string::npos; }))
        << capture();
  }

  // The rows of the log that say `text`.
  int logged(const std::string& text) {
    return test::count_of(test::read_file(dir_.path() / "config" / "logs.csv"), text);
  }

  test::TempDir served_;
};

// A second client saves the note first: this one's save is refused as a
// conflict, said once by the note's name, never as saved, and not tried
// again; the editor shows the newer text, the typed one is in the conflict,
// and the menus answer.
TEST_F(ProxyNoteUnderTmux, AConflictIsSaidOnceAndNotSavedOverAgain) {
  test::ServerProcess server({.storage = storage()});
  ASSERT_NO_FATAL_FAILURE(open_plan(server));
  auto other = other_client(server);
  ASSERT_TRUE(other);
  const std::string id = note_id_of(plan_file());
  ASSERT_FALSE(id.empty()) << test::read_file(plan_file());
  auto stored = other->fetch_note_content({.note_id = id});
  auto version = other->fetch_note_version_number({.note_id = id});
  ASSERT_TRUE(stored && version);
  auto written = other->update_note_content_versioned(
      {.note_id = id, .content = *stored + "\nfrom the other client", .expected_version = *version});
  ASSERT_TRUE(written && std::holds_alternative<UpdateResult::Success>(written->outcome));

  send_keys("omine");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("changed elsewhere")) << capture();
  const std::string said = capture();
  EXPECT_NE(said.find("\"Plan\""), std::string::npos) << said;
  EXPECT_EQ(said.find("Saved!"), std::string::npos) << "a conflict is not a save: " << said;
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("from the other client")) << "the editor shows the newer text: " << capture();
  EXPECT_EQ(capture().find("changed elsewhere"), std::string::npos) << capture();
  // Esc reaches the quit menu, whose Esc closes it.
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Leave the notebook?") == std::string::npos; }))
      << capture();
  EXPECT_EQ(capture().find("changed elsewhere"), std::string::npos) << "said once: " << capture();
  EXPECT_EQ(logged("changed elsewhere"), 1) << test::read_file(dir_.path() / "config" / "logs.csv");

  const std::string file = test::read_file(plan_file());
  EXPECT_TRUE(file.ends_with("first\nfrom the other client")) << file;
  auto conflicts = other->fetch_unresolved_conflicts({});
  ASSERT_TRUE(conflicts);
  ASSERT_EQ(conflicts->size(), 1u);
  EXPECT_NE(conflicts->front().local_content.find("first\nmine"), std::string::npos) << conflicts->front().local_content;

  // What is typed now goes over the newer text.
  send_keys("Goagain");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Saved!")) << capture();
  EXPECT_TRUE(test::read_file(plan_file()).ends_with("first\nfrom the other client\nagain")) << test::read_file(plan_file());
  send_key("C-c");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

// The server's rate limit refuses the save: said as the limit.
TEST_F(ProxyNoteUnderTmux, ASaveRefusedByTheRateLimitSaysSo) {
  test::ServerProcess server({.storage = storage(), .env = {{"RATE_LIMIT_PER_MINUTE", "300"}}});
  ASSERT_NO_FATAL_FAILURE(open_plan(server));
  // Another program on this machine takes every request the limit allows.
  std::atomic<bool> stop{false};
  std::atomic<bool> limited{false};
  std::thread hammer([&] {
    while (!stop.load()) {
      if (test::request(server.port(), {.method = "POST",
                                        .headers = {"Content-Type: application/json"},
                                        .body = test::fetch_tags})
              .status == 429) {
        limited.store(true);
      }
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!limited.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  send_keys("osecond");
  send_key("Escape");
  const bool said = wait_for_text("Failed to save note");
  const std::string screen = capture();
  stop.store(true);
  hammer.join();
  ASSERT_TRUE(limited.load());
  ASSERT_TRUE(said) << screen;
  EXPECT_NE(screen.find("rate limit"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("decoding"), std::string::npos) << screen;
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("Quit anyway? (y/n)")) << capture();
  send_keys("y");
  expect_terminal_given_back("program exit 0", "Quit anyway");
}

// Where the server was, a listener that takes each connection and closes
// it unanswered, counting them: every try of a save is seen.
class ClosingListener {
 public:
  explicit ClosingListener(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0;
    if (listening_) thread_ = std::thread([this] { run(); });
  }
  ~ClosingListener() {
    stop_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  ClosingListener(const ClosingListener&) = delete;
  ClosingListener& operator=(const ClosingListener&) = delete;

  bool listening() const { return listening_; }
  int accepted() const { return accepted_.load(); }

 private:
  void run() {
    while (!stop_.load()) {
      pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++accepted_;
      ::close(client);
    }
  }

  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// The server is back after a failed save has been tried again a few times:
// leaving insert mode, the keymap's "Save note", saves the text at once,
// though it is the text that failed and its next try is far off.
TEST_F(ProxyNoteUnderTmux, EscSavesAtOnceOnceTheServerIsBack) {
  auto server = std::make_unique<test::ServerProcess>(test::ServerOptions{.storage = storage()});
  ASSERT_NO_FATAL_FAILURE(open_plan(*server));
  const std::uint16_t port = server->port();
  EXPECT_EQ(server->interrupt(), 0);
  server.reset();
  auto down = std::make_unique<ClosingListener>(port);
  ASSERT_TRUE(down->listening());
  send_keys("osecond");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Failed to save note")) << capture();
  send_key("Enter");
  // Tried again after 2, 4 and 8 s: the next try is 16 s off.
  const int first = down->accepted();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (down->accepted() < first + 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(down->accepted(), first + 3);
  ASSERT_TRUE(wait_for_text("Not saved")) << capture();

  down.reset();
  server = std::make_unique<test::ServerProcess>(
      test::ServerOptions{.storage = storage(), .listen = "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(server->serving()) << server->err();
  send_keys("i");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Saved!")) << capture();
  EXPECT_TRUE(test::read_file(plan_file()).ends_with("first\nsecond")) << test::read_file(plan_file());
  EXPECT_EQ(capture().find("Not saved"), std::string::npos) << capture();
  send_key("C-c");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

// Proxy Connect from a notebook whose text could not be saved asks first,
// as leaving it from the quit menu does; its yes opens the other server's.
TEST_F(ProxyNoteUnderTmux, ProxyConnectFromANotebookWithUnsavedTextAsksFirst) {
  test::ServerProcess server({.storage = storage()});
  ASSERT_NO_FATAL_FAILURE(open_plan(server));
  test::TempDir other_served;
  test::ServerProcess other({.storage = {"single-file", (other_served.path() / "nb" / "data.redb").string()}});
  ASSERT_TRUE(other.serving()) << other.err();
  EXPECT_EQ(server.interrupt(), 0);
  send_keys("osecond");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Failed to save note")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Failed to save note") == std::string::npos; }))
      << capture();

  send_keys(",");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("jlG");
  ASSERT_TRUE(wait_for_text("> Daemon Status")) << capture();
  send_keys("kkkk");
  ASSERT_TRUE(wait_for_text("> Proxy Connect")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter the proxy server URL:")) << capture();
  // The last server's address is there already.
  ASSERT_TRUE(tmux({"send-keys", "-t", "pane", "-N", "60", "BSpace"}));
  send_keys("http://127.0.0.1:" + std::to_string(other.port()));
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter the authentication token (optional):")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Leave anyway? (y/n)")) << capture();
  EXPECT_NE(capture().find("could not be saved"), std::string::npos) << capture();
  send_keys("y");
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  ASSERT_NO_FATAL_FAILURE(add_note("Served"));
  EXPECT_TRUE(fs::exists(other_served.path() / "nb" / "notes" / "Served.md"));
  send_key("C-c");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

// The server's disk fails every sync under its history's folder (a shim
// the test builds and preloads): a save whose replaced text cannot be kept
// there is refused and said, the file keeps its text and the typed one is
// in recovery/; once the history takes texts again, the same save goes
// through and the text it replaced is kept first.
TEST_F(ProxyNoteUnderTmux, ASaveTheServersHistoryCannotKeepIsRefusedAndTheTypedTextKept) {
  const fs::path shim = served_.path() / "fail_history_syncs.so";
  platform::Command build{.program = "cc",
                          .arguments = {"-shared", "-fPIC", "-o", shim.string(),
                                        MW_SOURCE_DIR "/tests/support/fail_syncs_below.c", "-ldl"}};
  build.timeout = std::chrono::seconds(120);
  auto built = platform::SystemProcessRunner().run(build);
  if (!built || built->exit_code != 0) {
    GTEST_SKIP() << "no C compiler to build the shim: " << (built ? built->standard_error : built.error().display());
  }
  auto server = std::make_unique<test::ServerProcess>(test::ServerOptions{.storage = storage()});
  ASSERT_NO_FATAL_FAILURE(open_plan(*server));
  const std::string saved = test::read_file(plan_file());
  const std::uint16_t port = server->port();
  EXPECT_EQ(server->interrupt(), 0);
  server = std::make_unique<test::ServerProcess>(test::ServerOptions{
      .storage = storage(),
      .env = {{"LD_PRELOAD", shim.string()}, {"FAIL_SYNC_BELOW", (served_.path() / "nb" / "versions").string()}},
      .listen = "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(server->serving()) << server->err();

  send_keys("osecond");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Failed to save note")) << capture();
  EXPECT_EQ(test::read_file(plan_file()), saved);
  const fs::path config = dir_.path() / "config";
  EXPECT_EQ(recovered_texts(config), std::vector<std::string>{"first\nsecond"});
  EXPECT_NE(test::read_file(config / "logs.csv").find("could not be kept in its history"), std::string::npos)
      << test::read_file(config / "logs.csv");
  send_key("Enter");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Failed to save note") == std::string::npos; }))
      << capture();

  EXPECT_EQ(server->interrupt(), 0);
  server = std::make_unique<test::ServerProcess>(
      test::ServerOptions{.storage = storage(), .listen = "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(server->serving()) << server->err();
  send_keys("i");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Saved!")) << capture();
  EXPECT_TRUE(test::read_file(plan_file()).ends_with("first\nsecond")) << test::read_file(plan_file());
  bool kept = false;
  for (const auto& folder : fs::directory_iterator(served_.path() / "nb" / "versions")) {
    for (const auto& snapshot : fs::directory_iterator(folder.path())) kept = kept || test::read_file(snapshot) == saved;
  }
  EXPECT_TRUE(kept) << "the replaced text is in no snapshot";
  send_key("C-c");
  expect_terminal_given_back("program exit 0", "[Browser]");
}

}  // namespace
}  // namespace mw::tui::testing
