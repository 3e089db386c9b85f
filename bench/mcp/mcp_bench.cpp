// The built `marblewick mcp` driven over its pipes, one request at a time:
// read_note, edit_note, get_note, search_notes and list_notes on notebooks
// of 1,000, 10,000 and 100,000 notes, with the median and 99th percentile of
// each tool's round trip, the listing's cost per listed note, and the
// server's peak resident memory. Then, on 2,000 notes, the comparison with
// the MCP filesystem reference server (compare.mjs, run by node), and the
// listings of 2,000 and 8,000 files tracked from one folder.
//
// Usage: mcp_bench [--compare | --misses] [path to marblewick]
//   --compare runs the comparison with the reference server only.
//   --misses times only read_note of a note whose file is gone, asked for
//   again and again, beside a present note's, on 10,000 notes whose files
//   lie in the notes folder and carry their ids.

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/notebook_fixture.hpp"
#include "bench/support/temp_home.hpp"
#include "core/local/db.hpp"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "mcp_bench: %s\n", what.c_str());
  std::exit(1);
}

// The server as a child process: requests go to its standard input, answers
// are read from its standard output line by line, its log goes to a file.
class Server {
 public:
  Server(const std::string& binary, const fs::path& home) {
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) fail("pipe failed");
    const std::string log = (home / "server.log").string();
    std::vector<std::string> env_words = {"PATH=/usr/bin:/bin", "HOME=" + home.string(),
                                          "MARBLEWICK_CONFIG_DIR=" + (home / "config").string()};
    std::vector<char*> envp;
    for (auto& word : env_words) envp.push_back(word.data());
    envp.push_back(nullptr);
    std::string program = binary;
    std::string mode = "mcp";
    char* argv[] = {program.data(), mode.data(), nullptr};
    pid_ = ::fork();
    if (pid_ < 0) fail("fork failed");
    if (pid_ == 0) {
      const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      if (err >= 0) ::dup2(err, 2);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_ = in_pipe[1];
    from_ = out_pipe[0];
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (pid_ > 0) finish();
  }

  // Sends one request and answers its reply; notifications get none.
  nlohmann::json call(const std::string& method, nlohmann::json params, bool notification = false) {
    nlohmann::json request = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    if (!notification) request["id"] = ++next_id_;
    const std::string line = request.dump() + "\n";
    const auto start = Clock::now();
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t n = ::write(to_, line.data() + sent, line.size() - sent);
      if (n <= 0) fail("the server stopped reading");
      sent += static_cast<std::size_t>(n);
    }
    if (notification) return nullptr;
    std::string reply = read_line();
    last_micros_ = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return nlohmann::json::parse(reply);
  }

  // The last call's round trip, from the first byte of the request written
  // to the last byte of the reply read (the client's parsing left out).
  double last_micros() const { return last_micros_; }

  // A tool call that must succeed; answers its reply.
  nlohmann::json tool(const std::string& name, nlohmann::json arguments) {
    nlohmann::json reply = call("tools/call", {{"name", name}, {"arguments", std::move(arguments)}});
    if (!reply.contains("result") || reply["result"].value("isError", false)) fail(name + " failed: " + reply.dump());
    return reply;
  }

  // Kilobytes of the /proc status line `key` (VmHWM, VmRSS).
  long status_kib(const std::string& key) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string word;
    while (status >> word) {
      if (word == key + ":") {
        long kib = 0;
        status >> kib;
        return kib;
      }
    }
    return -1;
  }

  // Closes the server's input and waits for it; answers its peak resident
  // memory in kilobytes as the kernel counted it.
  long finish() {
    ::close(to_);
    ::close(from_);
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    return usage.ru_maxrss;
  }

 private:
  // Each byte is looked at once: a reply of megabytes arrives in many reads.
  std::string read_line() {
    std::size_t scanned = 0;
    for (;;) {
      const auto end = buffer_.find('\n', scanned);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      scanned = buffer_.size();
      chunk_.resize(1 << 20);
      const ssize_t n = ::read(from_, chunk_.data(), chunk_.size());
      if (n <= 0) fail("the server closed its output");
      buffer_.append(chunk_.data(), static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  long next_id_ = 0;
  double last_micros_ = 0;
  std::string buffer_;
  std::string chunk_;
};

void initialize(Server& server) {
  const nlohmann::json reply =
      server.call("initialize", {{"protocolVersion", "2025-06-18"},
                                 {"capabilities", nlohmann::json::object()},
                                 {"clientInfo", {{"name", "mcp_bench"}, {"version", "1"}}}});
  if (!reply.contains("result")) fail("initialize failed: " + reply.dump());
  server.call("notifications/initialized", nlohmann::json::object(), true);
}

// A home whose default notebook holds `notes` notes, closed again so that the
// server can take it.
mw::bench::Notebook prepare_home(const fs::path& home, std::size_t notes, std::size_t files) {
  fs::create_directories(home / "config");
  // The notebook the server opens: the configuration directory's.
  auto db = mw::local::Db::single_file((home / "config" / mw::local::default_database_file).string());
  if (!db) fail("opening the notebook: " + db.error().display());
  auto notebook = mw::bench::fill_notebook(*db, home / "notes", notes, files);
  if (!notebook) fail("filling the notebook: " + notebook.error().display());
  return std::move(*notebook);
}

struct Timings {
  std::string tool;
  std::vector<double> micros;
};

Timings time_calls(const Server& server, const std::string& tool, std::size_t calls,
                   const std::function<void(std::size_t)>& call) {
  Timings timings{tool, {}};
  timings.micros.reserve(calls);
  for (std::size_t i = 0; i < calls; ++i) {
    call(i);
    timings.micros.push_back(server.last_micros());
  }
  return timings;
}

double median_of(const Timings& timings) {
  std::vector<double> sorted = timings.micros;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
}

void report(const Timings& timings) {
  std::vector<double> sorted = timings.micros;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&](double quantile) {
    const auto rank = static_cast<std::size_t>(quantile * static_cast<double>(sorted.size()));
    return sorted[std::min(rank, sorted.size() - 1)];
  };
  std::printf("  %-12s %6zu calls   median %10.1f us   p99 %10.1f us\n", timings.tool.c_str(), sorted.size(), at(0.5),
              at(0.99));
}

struct Calls {
  std::size_t reads, edits, gets, searches, listings;
};

// Times the tools on one notebook and prints their figures with the
// server's resident memory.
void drive(const std::string& binary, const fs::path& home, const mw::bench::Notebook& notebook, const Calls& calls) {
  Server server(binary, home);
  initialize(server);
  const auto with_file = [&](std::size_t i) -> const std::string& {
    return notebook.note_ids[(i * 7919) % notebook.files];
  };
  const auto any = [&](std::size_t i) -> const std::string& {
    return notebook.note_ids[(i * 7919) % notebook.note_ids.size()];
  };
  const Timings read =
      time_calls(server, "read_note", calls.reads, [&](std::size_t i) { server.tool("read_note", {{"note_id", with_file(i)}}); });
  const Timings edit = time_calls(server, "edit_note", calls.edits, [&](std::size_t i) {
    server.tool("edit_note",
                {{"note_id", with_file(i)}, {"content", "# Edited\n\nRevision " + std::to_string(i) + "\n"}});
  });
  const Timings get =
      time_calls(server, "get_note", calls.gets, [&](std::size_t i) { server.tool("get_note", {{"note_id", any(i)}}); });
  const Timings search = time_calls(server, "search_notes", calls.searches, [&](std::size_t i) {
    server.tool("search_notes", {{"query", "Note " + std::to_string((i * 7919) % notebook.note_ids.size())}});
  });
  std::size_t listed = 0;
  const Timings list = time_calls(server, "list_notes", calls.listings, [&](std::size_t) {
    const nlohmann::json reply = server.tool("list_notes", nlohmann::json::object());
    listed = nlohmann::json::parse(reply["result"]["content"][0]["text"].get<std::string>()).size();
  });
  const long hwm = server.status_kib("VmHWM");
  const long rss = server.status_kib("VmRSS");
  const long maxrss = server.finish();
  for (const Timings* timings : {&read, &edit, &get, &search, &list}) report(*timings);
  std::printf("  list_notes answered %zu notes: %.2f us per listed note\n", listed,
              median_of(list) / static_cast<double>(std::max<std::size_t>(listed, 1)));
  std::printf("  server memory: VmHWM %.1f MiB, VmRSS at the end %.1f MiB, ru_maxrss %.1f MiB\n", hwm / 1024.0,
              rss / 1024.0, maxrss / 1024.0);
}

// Runs compare.mjs with node on `home` and `plan`, in `mode` (none: every
// call).
void run_compare(const std::string& binary, const fs::path& home, const nlohmann::json& plan, const char* mode) {
  const fs::path plan_file = home / "plan.json";
  std::ofstream(plan_file) << plan.dump();
  std::fflush(stdout);
  std::string node = "node";
  std::string script = std::string(MW_SOURCE_DIR) + "/bench/mcp/compare.mjs";
  std::string program = binary;
  std::string home_text = home.string();
  std::string plan_text = plan_file.string();
  std::string mode_text = mode != nullptr ? mode : "";
  char* argv[] = {node.data(),      script.data(),                           program.data(), home_text.data(),
                  plan_text.data(), mode != nullptr ? mode_text.data() : nullptr, nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("  (the comparison did not run: node or the reference server's npm package is missing; "
                "scripts/install-deps installs them)\n");
  }
}

// Runs compare.mjs with node on a home of `notes` notes, each with its file:
// every call, or the listings only.
void compare_with_reference(const std::string& binary, const fs::path& parent, std::size_t notes, bool list_only) {
  const fs::path home = mw::bench::make_unique_dir(parent, ("home-compare-" + std::to_string(notes)).c_str());
  const auto notebook = prepare_home(home, notes, notes);
  nlohmann::json plan = {{"notes_dir", (home / "notes").string()},
                         {"note_ids", notebook.note_ids},
                         {"file_names", nlohmann::json::array()}};
  for (const std::string& id : notebook.note_ids) plan["file_names"].push_back(id + ".md");
  run_compare(binary, home, plan, list_only ? "list" : nullptr);
  fs::remove_all(home);
}

// Runs compare.mjs's listings of `notes` files that an agent tracked from
// one folder into an empty notebook.
void compare_tracked(const std::string& binary, const fs::path& parent, std::size_t notes) {
  const fs::path home = mw::bench::make_unique_dir(parent, ("home-tracked-" + std::to_string(notes)).c_str());
  fs::create_directories(home / "config");
  fs::create_directories(home / "folder");
  run_compare(binary, home, {{"notes_dir", (home / "folder").string()}, {"tracked", notes}}, "tracked");
  fs::remove_all(home);
}

// 10,000 notes with their files in the notes folder, each carrying its id,
// and a few whose files are gone: the same missing note read again and
// again, against a present note's read.
void repeated_misses(const std::string& binary, const fs::path& parent) {
  constexpr std::size_t notes = 10'000;
  constexpr std::size_t gone = 10;
  constexpr std::size_t calls = 500;
  const fs::path home = mw::bench::make_unique_dir(parent, "home-misses");
  fs::create_directories(home / "config");
  const fs::path folder = home / "config" / "notes";
  mw::bench::Notebook notebook;
  {
    auto db = mw::local::Db::single_file((home / "config" / mw::local::default_database_file).string());
    if (!db) fail("opening the notebook: " + db.error().display());
    auto filled = mw::bench::fill_notebook(*db, folder, notes, notes);
    if (!filled) fail("filling the notebook: " + filled.error().display());
    notebook = std::move(*filled);
  }
  for (std::size_t i = 0; i < notebook.files; ++i) {
    const std::string& id = notebook.note_ids[i];
    std::ofstream out(folder / (id + ".md"), std::ios::binary | std::ios::trunc);
    out << "---\nmarblewick:\n  enabled: true\n  id: \"" << id << "\"\n---\n# Note " << i
        << "\n\nA line of text that a benchmark reads and replaces.\n";
  }
  for (std::size_t i = 0; i < gone; ++i) fs::remove(folder / (notebook.note_ids[notes - 1 - i] + ".md"));
  Server server(binary, home);
  initialize(server);
  const auto read = [&](const std::string& id) {
    server.call("tools/call", {{"name", "read_note"}, {"arguments", {{"note_id", id}}}});
  };
  const std::string& missing = notebook.note_ids[notes - 1];
  const Timings first = time_calls(server, "first miss", 1, [&](std::size_t) { read(missing); });
  const Timings misses = time_calls(server, "miss again", calls, [&](std::size_t) { read(missing); });
  const Timings present =
      time_calls(server, "present", calls, [&](std::size_t i) { read(notebook.note_ids[(i * 7919) % (notes - gone)]); });
  const Timings others = time_calls(server, "other misses", calls,
                                    [&](std::size_t i) { read(notebook.note_ids[notes - 1 - i % gone]); });
  // Each miss right after an agent's edit of another note in the same
  // folder, which changes that folder.
  Timings after_edit{"miss after edit", {}};
  for (std::size_t i = 0; i < calls; ++i) {
    server.call("tools/call", {{"name", "edit_note"},
                               {"arguments",
                                {{"note_id", notebook.note_ids[(i * 7919) % (notes - gone)]},
                                 {"content", "# Edited\n\nRevision " + std::to_string(i) + "\n"}}}});
    read(missing);
    after_edit.micros.push_back(server.last_micros());
  }
  server.finish();
  std::printf("read_note on %zu notes, %zu of whose files are gone:\n", notes, gone);
  for (const Timings* timings :
       std::initializer_list<const Timings*>{&first, &misses, &others, &after_edit, &present}) {
    report(*timings);
  }
  std::printf("  a repeated miss's median is %.2fx a present note's read\n", median_of(misses) / median_of(present));
  fs::remove_all(home);
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::err);
  int next = 1;
  const bool compare_only = argc > next && std::string_view(argv[next]) == "--compare";
  if (compare_only) ++next;
  const bool misses_only = !compare_only && argc > next && std::string_view(argv[next]) == "--misses";
  if (misses_only) ++next;
  const std::string binary = argc > next ? argv[next] : MW_BINARY;
  const mw::bench::TempHome home;
  if (misses_only) {
    repeated_misses(binary, home.path());
    return 0;
  }
  struct Run {
    std::size_t notes, files;
    Calls calls;
  };
  std::vector<Run> runs;
  if (!compare_only) {
    runs = {Run{1'000, 1'000, {2'000, 1'000, 1'000, 300, 200}}, Run{10'000, 2'000, {2'000, 1'000, 1'000, 300, 60}},
            Run{100'000, 2'000, {2'000, 1'000, 1'000, 100, 60}}};
  }
  for (const Run& run : runs) {
    const fs::path run_home = mw::bench::make_unique_dir(home.path(), ("home-" + std::to_string(run.notes)).c_str());
    const auto notebook = prepare_home(run_home, run.notes, run.files);
    std::printf("marblewick mcp on %zu notes:\n", run.notes);
    std::fflush(stdout);
    drive(binary, run_home, notebook, run.calls);
    fs::remove_all(run_home);
  }
  compare_with_reference(binary, home.path(), 2'000, false);
  // The listing's cost per note must stay flat as the notebook grows.
  for (const std::size_t notes : {std::size_t{500}, std::size_t{8'000}}) {
    compare_with_reference(binary, home.path(), notes, true);
  }
  for (const std::size_t notes : {std::size_t{2'000}, std::size_t{8'000}}) compare_tracked(binary, home.path(), notes);
  return 0;
}
