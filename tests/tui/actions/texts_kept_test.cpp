// Every front end's writes of a note beside another program: an agent over
// the MCP server, a proxy client of `marblewick server`, the terminal UI and
// the desktop's C entries each save, restore, delete and (the terminal UI)
// give the file a new id, after another program did nothing, appended to the
// note's file, saved it by rename, or holds it open and writes after. Then
// every text anyone wrote is in the note's file, its history or a copy
// beside it. A delete takes the note's history with it, and a user's own
// delete in the terminal UI or the desktop the file the notebook made, with
// what it held then; a text written into it as it goes is still kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffi/abi.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/other_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tui/actions/notebook_actions_fixture.hpp"

#define MW_BINARY MW_MARBLEWICK_BINARY
#include "tests/server/server_process.hpp"
#undef MW_BINARY

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class FrontEnd { Agent, ProxyClient, TerminalUi, Desktop };
enum class Act { Save, Restore, Delete, IdFix };
using Before = test::OtherProgram;

struct Row {
  FrontEnd front;
  Act act;
  Before other;
};

std::string name_of(const Row& row) {
  static const char* fronts[] = {"agent", "proxy client", "terminal UI", "desktop"};
  static const char* acts[] = {"save", "restore", "delete", "id fix"};
  return std::string(fronts[static_cast<int>(row.front)]) + " " + acts[static_cast<int>(row.act)] + " after " +
         test::name_of(row.other);
}

// The texts of one row, each a line no other row writes.
struct Texts {
  std::string created, earlier, saved;
  explicit Texts(int row)
      : created(test::row_line(row, "made with the note")),
        earlier(test::row_line(row, "an earlier save")),
        saved(test::row_line(row, "the front end's save")) {}
};

// Every note text a user can reach below `root`: note files, copies beside
// them, snapshots and conflicts' sides, all files named *.md; never a hidden
// one (what the writer keeps aside is no copy the user is told of).
std::string reachable_texts(const fs::path& root) {
  std::string all;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
       entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (error) break;
    const fs::path& path = entry->path();
    if (!entry->is_regular_file() || path.extension() != ".md" || path.filename().string().starts_with(".")) continue;
    all += test::read_file(path);
    all += '\n';
  }
  return all;
}

// The number of the note's snapshot below `root` that holds `text`.
std::int64_t snapshot_holding(const fs::path& root, const std::string& note_id, const std::string& text) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (entry.is_regular_file() && path.parent_path().filename() == note_id &&
        path.parent_path().parent_path().filename() == "versions" &&
        test::read_file(path).find(text) != std::string::npos) {
      return std::stoll(path.stem().string());
    }
  }
  ADD_FAILURE() << "no snapshot of " << note_id << " holds " << text;
  return 0;
}

std::string tool_text(const nlohmann::json& answer) {
  return answer["result"]["content"][0]["text"].get<std::string>();
}

// `marblewick mcp` in a home of its own, spoken to a line at a time.
class AgentSession {
 public:
  explicit AgentSession(const fs::path& home) {
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
    const std::string home_text = "HOME=" + home.string();
    const std::string config_text = "MARBLEWICK_CONFIG_DIR=" + (home / ".marblewick").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      const char* argv[] = {MW_MARBLEWICK_BINARY, "mcp", nullptr};
      const char* envp[] = {home_text.c_str(), config_text.c_str(), "PATH=/usr/bin:/bin", nullptr};
      ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }
  ~AgentSession() { end(); }

  // The answer text of the tool call; fails the test on an error answer.
  nlohmann::json call(const std::string& tool, const nlohmann::json& arguments) {
    send(nlohmann::json{{"jsonrpc", "2.0"},
                        {"id", ++id_},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump());
    const nlohmann::json answer = nlohmann::json::parse(read_line());
    EXPECT_EQ(answer["result"]["isError"], false) << answer.dump();
    return nlohmann::json::parse(tool_text(answer));
  }

  // Standard input closed, so the server ends as a client's going ends it.
  void end() {
    if (pid_ <= 0) return;
    ::close(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(out_);
    pid_ = -1;
  }

 private:
  void send(const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string read_line() {
    // A ceiling no answer nears: each is one call on a small notebook.
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd ready{out_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        ADD_FAILURE() << "no answer from the agent's server";
        return "{}";
      }
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) {
        ADD_FAILURE() << "the agent's server ended";
        return "{}";
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int id_ = 0;
  std::string buffer_;
};

// A proxy client's requests to `marblewick server` over a single-file
// notebook of its own.
class ProxySession {
 public:
  explicit ProxySession(const fs::path& root)
      : server_({.storage = {"single-file", (root / "nb" / "notes.redb").string()}}) {
    EXPECT_TRUE(server_.serving()) << server_.err();
  }
  nlohmann::json call(const std::string& method) { return post(nlohmann::json{{"method", method}}); }
  nlohmann::json call(const std::string& method, nlohmann::json data) {
    return post(nlohmann::json{{"method", method}, {"data", std::move(data)}});
  }
  // Stopped as a user stops it: the notebook closes.
  void end() { EXPECT_EQ(server_.interrupt(), 0); }

 private:
  nlohmann::json post(const nlohmann::json& body) {
    const std::string method = body["method"];
    const test::Reply reply = test::request(
        server_.port(),
        test::Call{.method = "POST", .path = "/", .headers = {"Content-Type: application/json"}, .body = body.dump()});
    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    EXPECT_FALSE(answer.is_discarded()) << method << ": " << reply.body;
    if (answer.is_discarded()) return {};
    EXPECT_EQ(answer["status"], "Ok") << method << ": " << reply.body;
    return answer["data"].contains("value") ? answer["data"]["value"] : nlohmann::json();
  }

  test::ServerProcess server_;
};

// The desktop's side: a core object over a single-file notebook, driven
// through the C entries.
class DesktopSession : public test::BoundaryTest {
 public:
  DesktopSession() { adopt_notebook(dir_ / "data"); }
  ~DesktopSession() override = default;
  void TestBody() override {}

  const fs::path& root() const { return dir_.path(); }
  using BoundaryTest::on_notebook;

  // The application ends: its core object goes, the notebook with it; the
  // folder stays for the test to read.
  void close() {
    MwCallStatus status{};
    mw_core_free(core_, &status);
    core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  }

  // The editor's whole text saved as the application saves it: shown, over
  // the version and the text the editor was given.
  test::Finished save(const std::string& id, const std::string& text, std::optional<std::int64_t> version,
                      std::optional<std::string> seen) {
    return finish_buffer(mw_core_save_note_text(core(), BoundaryTest::text(id), BoundaryTest::text(text), 1,
                                                value(version), value(seen), 0, 1));
  }
  std::int64_t version_of(const std::string& id) {
    return finish_i64(mw_core_get_note_version_number(core(), BoundaryTest::text(id))).number;
  }
  test::Finished restore(const std::string& id, std::int64_t n) {
    return finish_buffer(mw_core_restore_note_version(core(), BoundaryTest::text(id), n));
  }
  test::Finished remove(const std::string& id) {
    return finish_void(mw_core_delete_note(core(), BoundaryTest::text(id)));
  }
};

class TextsKept : public NotebookActionsFixture {
 protected:
  // One row: the note made and saved once (by the front end; the terminal
  // UI's editor opens an agent's save), the other program's act, the front
  // end's act, the held descriptor's write, the front end ended; then what
  // every text became.
  void run_row(int number, const Row& row) {
    SCOPED_TRACE(name_of(row));
    const Texts texts(number);
    const std::string name = "Plan " + std::to_string(number);
    test::TempDir own;
    fs::path root = own.path();
    std::string id;
    fs::path file;
    std::unique_ptr<AgentSession> agent;
    std::unique_ptr<ProxySession> proxy;
    std::unique_ptr<DesktopSession> desktop;
    std::int64_t proxy_version = 0;

    // ---- the note, made with one text and saved with another ----
    switch (row.front) {
      case FrontEnd::Agent: {
        agent = std::make_unique<AgentSession>(root);
        id = agent->call("create_note", {{"name", name}, {"content", texts.created}})["id"];
        agent->call("edit_note", {{"note_id", id}, {"content", texts.earlier}});
        file = root / ".marblewick" / "notes" / (name + ".md");
        break;
      }
      case FrontEnd::ProxyClient: {
        proxy = std::make_unique<ProxySession>(root);
        const std::string directory = proxy->call("RootId");
        id = proxy->call("AddNote", {{"directory_id", directory}, {"name", name}})["id"];
        for (const std::string* text : {&texts.created, &texts.earlier}) {
          proxy_version = proxy->call("FetchNoteVersionNumber", {{"note_id", id}});
          proxy->call("UpdateNoteContentVersioned",
                      {{"note_id", id}, {"content", *text}, {"expected_version", proxy_version}});
        }
        proxy_version = proxy->call("FetchNoteVersionNumber", {{"note_id", id}});
        const std::string device = proxy->call("CurrentDeviceId");
        file = proxy->call("FetchNotePath", {{"device_id", device}, {"note_id", id}}).get<std::string>();
        break;
      }
      case FrontEnd::TerminalUi: {
        root = temp_.path();
        // The earlier text an agent's edit, which the editor then opens.
        seed([&](CoreBackend& b) {
          auto& notebook = *b.as<local::LocalBackend>();
          auto made = local::create_note_with_file(notebook, b.root_id(), name, texts.created);
          ASSERT_TRUE(made) << made.error().display();
          id = made->note.id;
          file = *made->path;
          auto saved = local::save_note_text(notebook, {.note_id = id, .text = texts.earlier});
          ASSERT_TRUE(saved) << saved.error().display();
        });
        open();
        walk_to(name);
        press(KeyKind::Enter);
        break;
      }
      case FrontEnd::Desktop: {
        desktop = std::make_unique<DesktopSession>();
        root = desktop->root();
        desktop->on_notebook([&](local::LocalBackend& notebook) {
          auto made = local::create_note_with_file(notebook, notebook.root_id(), name, texts.created);
          ASSERT_TRUE(made) << made.error().display();
          id = made->note.id;
          file = *made->path;
        });
        const auto saved = desktop->save(id, texts.earlier, desktop->version_of(id), texts.created);
        ASSERT_EQ(saved.code, 0) << saved.error().display();
        break;
      }
    }
    ASSERT_FALSE(id.empty());
    ASSERT_NE(test::read_file(file).find(texts.earlier), std::string::npos) << file;
    const std::int64_t first = snapshot_holding(root, id, texts.created);

    // ---- what another program does first ----
    std::vector<std::string> written = {texts.created, texts.earlier};
    test::OtherProgramAt other(row.other, number);
    other.before(file, written);

    // ---- the front end's act ----
    bool takes_the_note = false;
    switch (row.act) {
      case Act::Save:
        written.push_back(texts.saved);
        if (agent) agent->call("edit_note", {{"note_id", id}, {"content", texts.saved}});
        if (proxy) {
          proxy->call("UpdateNoteContentVersioned",
                      {{"note_id", id}, {"content", texts.saved}, {"expected_version", proxy_version}});
        }
        if (row.front == FrontEnd::TerminalUi) type_and_save(id, texts.saved);
        if (desktop) {
          const auto saved = desktop->save(id, texts.saved, desktop->version_of(id), texts.earlier);
          ASSERT_EQ(saved.code, 0) << saved.error().display();
        }
        break;
      case Act::Restore:
        if (agent) agent->call("restore_version", {{"note_id", id}, {"version_number", first}});
        if (proxy) proxy->call("RestoreNoteVersion", {{"note_id", id}, {"version_number", first}});
        if (row.front == FrontEnd::TerminalUi) {
          run_with(TuiActionKind::RestoreVersion, {id}, {first});
          EXPECT_EQ(alert(), "Restored to version " + std::to_string(first));
        }
        if (desktop) {
          const auto restored = desktop->restore(id, first);
          ASSERT_EQ(restored.code, 0) << restored.error().display();
        }
        EXPECT_NE(test::read_file(file).find(texts.created), std::string::npos);
        break;
      case Act::Delete:
        if (agent) agent->call("delete_note", {{"note_id", id}});
        if (proxy) proxy->call("RemoveNote", {{"note_id", id}});
        if (row.front == FrontEnd::TerminalUi) {
          // From the note's menu, confirmed, as the user removes it.
          auto notes = backend().fetch_notes({.directory_id = backend().root_id()});
          ASSERT_TRUE(notes) << notes.error().display();
          const auto note = std::ranges::find(*notes, id, &Note::id);
          ASSERT_NE(note, notes->end());
          app->context.notebook.select_item(id);
          app->handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::SelectNote{.note = *note})));
          app->handle_dispatch_action(mw::Event(Key::M));
          app->handle_action(Action(TuiActionKind::RemoveNote), KeyInput::ch(U'y'));
          EXPECT_EQ(row_named(name), nullptr) << alert();
        }
        if (desktop) {
          const auto removed = desktop->remove(id);
          ASSERT_EQ(removed.code, 0) << removed.error().display();
        }
        // A user's delete in the terminal UI or the desktop takes the file
        // the notebook made, with what it held when the user confirmed it.
        takes_the_note = row.front == FrontEnd::TerminalUi || row.front == FrontEnd::Desktop;
        break;
      case Act::IdFix:
        run_with(TuiActionKind::RegenerateId, {file.string()});
        EXPECT_EQ(alert(), "") << alert();
        break;
    }

    // ---- the held descriptor's write, then the front end ends ----
    other.after();
    if (agent) agent->end();
    if (proxy) proxy->end();
    if (row.front == FrontEnd::TerminalUi) app.reset();
    if (desktop) desktop->close();

    if (row.act == Act::Delete) {
      // The note's history goes with it, as the delete asks; what its file
      // held stays in it, but for a user's own delete.
      std::erase(written, texts.created);
      if (takes_the_note) {
        EXPECT_FALSE(fs::exists(file));
        written = row.other == Before::HeldWrittenAfter ? std::vector<std::string>{other.held_text()}
                                                        : std::vector<std::string>{};
      }
    }
    const std::string reachable = reachable_texts(root);
    for (const std::string& text : written) {
      EXPECT_NE(reachable.find(text), std::string::npos) << "lost: " << text;
    }
  }

  // The note's open editor given `text`, then the App's save.
  void type_and_save(const std::string& id, const std::string& text) {
    ASSERT_TRUE(notebook().editors.contains(id));
    auto& editor = notebook().editors.at(id);
    editor.textarea = TextArea({text.substr(0, text.size() - 1)});
    editor.dirty = true;
    app->save();
  }
};

TEST_F(TextsKept, NoWriteOfAnyFrontEndLeavesAnyonesTextInNoFileNoVersionAndNoCopy) {
  std::vector<Row> rows;
  for (const FrontEnd front : {FrontEnd::Agent, FrontEnd::ProxyClient, FrontEnd::TerminalUi, FrontEnd::Desktop}) {
    for (const Act act : {Act::Save, Act::Restore, Act::Delete, Act::IdFix}) {
      // Only the terminal UI's duplicate-id dialog gives a file a new id.
      if (act == Act::IdFix && front != FrontEnd::TerminalUi) continue;
      for (const Before other : test::every_other_program) {
        rows.push_back({front, act, other});
      }
    }
  }
  int number = 0;
  for (const Row& row : rows) run_row(++number, row);
}

}  // namespace
}  // namespace mw::tui::testing
