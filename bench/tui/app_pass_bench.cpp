// The main loop's passes (`App::run_pass`) with a markdown note of 1,000
// and of 10,000 lines (the `/N`) open in the editor, on a 200×60 screen:
// the toolkit's terminal handle writes into a back end that only counts
// the bytes. The App runs over a single-file notebook in the temporary
// home, opened through the entry state, and the note is opened from the
// note tree with j and Enter, as a user would; the note is a file beside
// the notebook, as a note made in the terminal UI is.
//
// The keystroke script replays typing in insert mode, Esc, runs of j and
// k, x and u, G and gg. `BM_AppScript` replays all of it per iteration;
// the `BM_AppPass*` benchmarks replay one part of it over and over, so
// that each part has its own time and bytes. A pass draws what the key
// before it did, then handles its own key, so the bytes of a key are those
// of the pass after it (`bytes_<key>`); `time_per_pass`, the CPU time of a
// pass, is the input latency of keys that come one after another on a
// machine with a core to spare.
//
// Targets: a pass with nothing changed writes 0 bytes; the pass showing a
// typed character writes under a tenth of `BM_AppPassFullRepaint` (every
// one of the 12,000 cells); a pass with the 10,000-line note costs at most
// twice one with the 1,000-line note.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "bench/support/temp_home.hpp"
#include "bench/tui/app_pass_bench.hpp"
#include "bench/tui/markdown_note.hpp"
#include "core/local/db.hpp"
#include "core/notefiles/note_service.hpp"
#include "tui/app/app.hpp"
#include "tui/toolkit/backend.hpp"
#include "tui/toolkit/terminal.hpp"

namespace {

using namespace mw;
using tui::App;
using tui::KeyInput;
using tui::KeyKind;

constexpr std::uint16_t kWidth = 200;
constexpr std::uint16_t kHeight = 60;

// A back end that keeps nothing but the count of the bytes written.
class CountingBackend final : public tui::Backend {
 public:
  Result<tui::Size> size() override { return size_; }
  Result<void> write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return {};
  }
  void set_size(tui::Size size) { size_ = size; }
  std::size_t take_bytes() { return std::exchange(bytes_, 0); }

 private:
  tui::Size size_{kWidth, kHeight};
  std::size_t bytes_ = 0;
};

mw::bench::TempHome& temp_home() {
  static mw::bench::TempHome home;
  return home;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// One App with the note open in normal mode, the cursor on a line of prose
// near the middle of the note, in a directory of its own below the
// temporary home (removed with the object).
class OpenNote {
 public:
  explicit OpenNote(std::size_t lines)
      : dir_(mw::bench::make_unique_dir(temp_home().path(), "app")),
        paths_{.home = dir_ / "home", .config_dir = dir_ / "config", .xdg_config_home = std::nullopt},
        sink_(new CountingBackend),
        terminal_(std::unique_ptr<tui::Backend>(sink_), tui::ColorMode::TrueColor) {
    std::filesystem::create_directories(*paths_.home);
    std::filesystem::create_directories(*paths_.config_dir);
    const std::string notebook = (dir_ / "notebook.db").string();
    const auto openers = store::BackendOpeners::local(local::DbContext{.paths = paths_});
    seed(openers, notebook, lines);

    tui::AppServices services;
    services.paths = paths_;
    services.openers = openers;
    services.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    services.daemon_running = [] { return false; };
    services.stdout_is_terminal = [] { return false; };
    services.run_sync_job = [](SyncJob) -> Result<void> { return {}; };
    app_ = App::with_settings({}, std::move(services));
    app_->handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{.path = notebook}));
    if (app_->context.screen != tui::Screen::Notebook) fail("the notebook did not open");

    // The first passes drain what opening queued; then the note is opened
    // from the tree (the root, then the note).
    pass(std::nullopt);
    pass(std::nullopt);
    pass(KeyInput::ch(U'j'));
    pass(KeyInput::key(KeyKind::Enter));
    pass(std::nullopt);
    auto* editor = app_->context.notebook.try_get_editor_mut();
    if (editor == nullptr || app_->context.notebook.mode.kind != tui::NotebookModeKind::EditorNormal) {
      fail("the note did not open in the editor");
    }
    if (editor->textarea.line_count() != lines) fail("the editor holds the wrong note");
    editor->textarea.jump_to(base_line(lines), 10);
    pass(std::nullopt);
  }

  ~OpenNote() {
    app_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  OpenNote(const OpenNote&) = delete;
  OpenNote& operator=(const OpenNote&) = delete;

  // The line of prose the script starts from, near the middle.
  static std::size_t base_line(std::size_t lines) {
    using tui::bench::kSectionLines;
    return lines / 2 / kSectionLines * kSectionLines + tui::bench::kProseLineInSection;
  }

  // One pass of the main loop; the bytes it wrote.
  std::size_t pass(std::optional<KeyInput> key) {
    auto ended = app_->run_pass(terminal_, key);
    if (!ended) fail("a pass failed: " + ended.error().display());
    if (*ended == App::PassEnd::Quit) fail("a key ended the main loop");
    return sink_->take_bytes();
  }

  App& app() { return *app_; }
  CountingBackend& sink() { return *sink_; }

 private:
  static void seed(const store::BackendOpeners& openers, const std::string& path, std::size_t lines) {
    auto backend = openers.single_file({.path = path});
    if (!backend) fail("opening the notebook: " + backend.error().display());
    CoreBackend& b = **backend;
    const NoteResult created = NoteService(b).create({
        .name = "long.md",
        .directory_id = b.root_id(),
        .content = tui::bench::joined_lines(tui::bench::markdown_note_lines(lines)) + "\n",
        .workspaces = {},
        .file_path = (std::filesystem::path(path).parent_path() / "long.md").string(),
    });
    if (const auto* refused = std::get_if<NoteResult::Error>(&created.value)) fail("adding the note: " + refused->message);
  }

  std::filesystem::path dir_;
  platform::UserPaths paths_;
  CountingBackend* sink_;  // owned by the terminal
  tui::Terminal terminal_;
  std::unique_ptr<App> app_;
};

// A key of the script with the name its bytes are reported under (none:
// a pass without input).
struct ScriptKey {
  std::string name;
  std::optional<KeyInput> key;
};

ScriptKey ch(char32_t c, std::string name) { return {std::move(name), KeyInput::ch(c)}; }
ScriptKey special(KeyKind kind, std::string name) { return {std::move(name), KeyInput::key(kind)}; }

void append(std::vector<ScriptKey>& keys, std::size_t times, const ScriptKey& key) {
  keys.insert(keys.end(), times, key);
}

// Typing a word in insert mode and taking it back, then Esc.
void typing(std::vector<ScriptKey>& keys) {
  keys.push_back(ch(U'i', "i"));
  for (const char32_t c : std::u32string_view(U"hello")) keys.push_back(ch(c, "typed"));
  append(keys, 5, special(KeyKind::Backspace, "erased"));
  keys.push_back(special(KeyKind::Esc, "esc"));
}
void runs_of_j_and_k(std::vector<ScriptKey>& keys) {
  append(keys, 30, ch(U'j', "j"));
  append(keys, 30, ch(U'k', "k"));
}
void delete_and_undo(std::vector<ScriptKey>& keys) {
  keys.push_back(ch(U'x', "x"));
  keys.push_back(ch(U'u', "u"));
}
void jumps(std::vector<ScriptKey>& keys) {
  keys.push_back(ch(U'G', "G"));
  keys.push_back(ch(U'g', "g"));
  keys.push_back(ch(U'g', "gg"));
}
// Back to line `line` (zero-based) with a count and G.
void go_to_line(std::vector<ScriptKey>& keys, std::size_t line) {
  for (const char digit : std::to_string(line + 1)) keys.push_back(ch(static_cast<char32_t>(digit), "count"));
  keys.push_back(ch(U'G', "G"));
}

// What one run of a benchmark measured, for the summary.
struct Measured {
  benchmark::IterationCount iterations = 0;
  double time_per_pass_us = 0;
  double bytes_per_pass = 0;
  std::map<std::string, double> bytes_of;  // by key name
};
// Every run, by benchmark, then by note length: the runs that find the
// number of iterations, then one per repetition with that number.
std::map<std::string, std::map<std::size_t, std::vector<Measured>>>& measured() {
  static std::map<std::string, std::map<std::size_t, std::vector<Measured>>> all;
  return all;
}

// The CPU time of this thread, which is all a pass runs on: on a machine
// that others share it moves far less than the wall time, which also
// counts the time other processes had the core.
std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Replays `keys` round after round, `before` once ahead of them;
// `resize` changes the screen's size before every pass.
void replay(benchmark::State& state, const std::string& name, const std::vector<ScriptKey>& before,
            const std::vector<ScriptKey>& keys, bool resize = false) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  OpenNote note(lines);
  for (const auto& k : before) note.pass(k.key);
  // One round untimed, so that what changes only once (the note marked
  // modified, its indicator) is behind.
  for (const auto& k : keys) note.pass(k.key);
  // The bytes of the pass after each key, by the key's name.
  std::map<std::string, std::pair<std::size_t, std::size_t>> bytes_of;  // total, passes
  std::size_t total = 0;
  std::size_t passes = 0;
  bool narrow = false;
  const ScriptKey* previous = &keys.back();
  const auto started = thread_cpu_time();
  for (auto _ : state) {
    for (const ScriptKey& k : keys) {
      if (resize) {
        narrow = !narrow;
        note.sink().set_size({static_cast<std::uint16_t>(narrow ? kWidth - 1 : kWidth), kHeight});
      }
      const std::size_t bytes = note.pass(k.key);
      auto& [sum, count] = bytes_of[previous->name];
      sum += bytes;
      ++count;
      total += bytes;
      ++passes;
      previous = &k;
    }
  }
  const std::chrono::duration<double, std::micro> elapsed = thread_cpu_time() - started;
  if (passes == 0) return;

  Measured m{.iterations = state.iterations(),
             .time_per_pass_us = elapsed.count() / static_cast<double>(passes),
             .bytes_per_pass = static_cast<double>(total) / static_cast<double>(passes),
             .bytes_of = {}};
  state.counters["time_per_pass"] = benchmark::Counter(static_cast<double>(keys.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  state.counters["bytes_per_pass"] = m.bytes_per_pass;
  for (const auto& [key, sums] : bytes_of) {
    m.bytes_of[key] = static_cast<double>(sums.first) / static_cast<double>(sums.second);
    if (bytes_of.size() > 1) state.counters["bytes_" + key] = m.bytes_of[key];
  }
  measured()[name][lines].push_back(std::move(m));
}

std::size_t line_count(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// The whole script, ending where it began.
void BM_AppScript(benchmark::State& state) {
  std::vector<ScriptKey> keys;
  typing(keys);
  runs_of_j_and_k(keys);
  delete_and_undo(keys);
  jumps(keys);
  go_to_line(keys, OpenNote::base_line(line_count(state)));
  replay(state, "BM_AppScript", {}, keys);
}

// Passes without input in which nothing changed.
void BM_AppPassUnchanged(benchmark::State& state) { replay(state, "BM_AppPassUnchanged", {}, {{"none", std::nullopt}}); }

// One character typed in insert mode, then erased with Backspace.
void BM_AppPassTypedCharacter(benchmark::State& state) {
  replay(state, "BM_AppPassTypedCharacter", {ch(U'i', "i")}, {ch(U'x', "typed"), special(KeyKind::Backspace, "erased")});
}

// Leaving insert mode and entering it again.
void BM_AppPassEscAndInsert(benchmark::State& state) {
  replay(state, "BM_AppPassEscAndInsert", {ch(U'i', "i")}, {special(KeyKind::Esc, "esc"), ch(U'i', "i")});
}

void BM_AppPassRunsOfJAndK(benchmark::State& state) {
  std::vector<ScriptKey> keys;
  runs_of_j_and_k(keys);
  replay(state, "BM_AppPassRunsOfJAndK", {}, keys);
}

// u leaves the cursor after the character it put back, so h takes it to
// where x was pressed, for the next round to be the same.
void BM_AppPassDeleteAndUndo(benchmark::State& state) {
  std::vector<ScriptKey> keys;
  delete_and_undo(keys);
  keys.push_back(ch(U'h', "h"));
  replay(state, "BM_AppPassDeleteAndUndo", {}, keys);
}

void BM_AppPassJumps(benchmark::State& state) {
  std::vector<ScriptKey> keys;
  jumps(keys);
  replay(state, "BM_AppPassJumps", {}, keys);
}

// Every cell written: a new size before each pass.
void BM_AppPassFullRepaint(benchmark::State& state) { replay(state, "BM_AppPassFullRepaint", {}, {{"none", std::nullopt}}, true);
}

// The rows of the summary, in the script's order.
constexpr std::pair<const char*, const char*> kSteps[] = {
    {"BM_AppPassUnchanged", "nothing changed"},
    {"BM_AppPassTypedCharacter", "a character typed, then erased"},
    {"BM_AppPassEscAndInsert", "Esc, then i"},
    {"BM_AppPassRunsOfJAndK", "runs of j and k"},
    {"BM_AppPassDeleteAndUndo", "x, u, then h"},
    {"BM_AppPassJumps", "G, then gg"},
    {"BM_AppPassFullRepaint", "every cell (a new size)"},
    {"BM_AppScript", "the whole script"},
};

// The repetitions of `benchmark` on `lines` (its runs with the most
// iterations), the one of median time per pass; the bytes are the same in
// every run.
std::optional<Measured> find(const std::string& benchmark, std::size_t lines) {
  const auto runs = measured().find(benchmark);
  if (runs == measured().end()) return std::nullopt;
  const auto run = runs->second.find(lines);
  if (run == runs->second.end() || run->second.empty()) return std::nullopt;
  std::vector<Measured> repetitions;
  const auto most = std::ranges::max(run->second, {}, &Measured::iterations).iterations;
  std::ranges::copy_if(run->second, std::back_inserter(repetitions),
                       [&](const Measured& m) { return m.iterations == most; });
  std::ranges::sort(repetitions, {}, &Measured::time_per_pass_us);
  return repetitions[repetitions.size() / 2];
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// Both lengths, three repetitions each: a single run on a busy machine
// moves by a third, and the summary takes the median.
void lengths(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_AppScript)->Apply(lengths);
BENCHMARK(BM_AppPassUnchanged)->Apply(lengths);
BENCHMARK(BM_AppPassTypedCharacter)->Apply(lengths);
BENCHMARK(BM_AppPassEscAndInsert)->Apply(lengths);
BENCHMARK(BM_AppPassRunsOfJAndK)->Apply(lengths);
BENCHMARK(BM_AppPassDeleteAndUndo)->Apply(lengths);
BENCHMARK(BM_AppPassJumps)->Apply(lengths);
BENCHMARK(BM_AppPassFullRepaint)->Apply(lengths);

}  // namespace

namespace mw::tui::bench {

void print_app_pass_summary(std::FILE* out) {
  if (measured().empty()) return;
  fmt::print(out, "\nMain loop passes (App::run_pass), 200x60, a markdown note open in the editor:\n");
  fmt::print(out, "{:<32} {:>12} {:>10} {:>12} {:>10} {:>7}\n", "pass", "1,000 lines", "bytes", "10,000 lines",
             "bytes", "ratio");
  double worst_ratio = 0;
  std::string worst_step;
  for (const auto& [benchmark, label] : kSteps) {
    const auto small = find(benchmark, 1000);
    const auto large = find(benchmark, 10000);
    if (!small && !large) continue;
    const auto time = [](const auto& m) { return m ? fmt::format("{:.0f} us", m->time_per_pass_us) : "-"; };
    const auto bytes = [](const auto& m) { return m ? fmt::format("{:.0f}", m->bytes_per_pass) : "-"; };
    std::string ratio = "-";
    if (small && large && small->time_per_pass_us > 0) {
      const double r = large->time_per_pass_us / small->time_per_pass_us;
      ratio = fmt::format("{:.2f}x", r);
      if (r > worst_ratio) {
        worst_ratio = r;
        worst_step = label;
      }
    }
    fmt::print(out, "{:<32} {:>12} {:>10} {:>12} {:>10} {:>7}\n", label, time(small), bytes(small), time(large),
               bytes(large), ratio);
  }

  fmt::print(out, "Targets:\n");
  const auto idle_small = find("BM_AppPassUnchanged", 1000);
  const auto idle_large = find("BM_AppPassUnchanged", 10000);
  if (idle_small && idle_large) {
    const bool met = idle_small->bytes_per_pass == 0 && idle_large->bytes_per_pass == 0;
    fmt::print(out, "  a pass with nothing changed writes 0 bytes: {:.0f} and {:.0f} bytes, {}\n",
               idle_small->bytes_per_pass, idle_large->bytes_per_pass, verdict(met));
  }
  for (const std::size_t lines : {std::size_t{1000}, std::size_t{10000}}) {
    const auto typed = find("BM_AppPassTypedCharacter", lines);
    const auto full = find("BM_AppPassFullRepaint", lines);
    if (!typed || !full || !typed->bytes_of.contains("typed")) continue;
    const double shown = typed->bytes_of.at("typed");
    fmt::print(out, "  one typed character under a tenth of every cell ({} lines): {:.0f} of {:.0f} bytes ({:.1f}%), {}\n",
               lines, shown, full->bytes_per_pass, 100 * shown / full->bytes_per_pass,
               verdict(shown < full->bytes_per_pass / 10));
  }
  if (!worst_step.empty()) {
    fmt::print(out, "  10,000 lines at most twice 1,000 lines: at worst {:.2f}x ({}), {}\n", worst_ratio, worst_step,
               verdict(worst_ratio <= 2));
  }
}

}  // namespace mw::tui::bench
