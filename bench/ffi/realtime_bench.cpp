// Realtime UPDATE changes of the cloud's notes table whose body the note's
// file already holds, through the dispatcher's body as the C entry calls
// it, on single-file notebooks of 1,000 and 10,000 notes. The changes go
// round the same 1,000 files on both, so the two lines of the benchmark
// show whether a change costs more on a larger notebook.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/benchmark_main.hpp"
#include "bench/support/boundary_calls.hpp"
#include "bench/support/notebook_fixture.hpp"
#include "bench/support/temp_home.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"
#include "core/platform/user_paths.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t changed_files = 1000;
constexpr const char* bench_device = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6e01";
constexpr const char* bench_body = "A line of text that a realtime change brings again.\n";
// The same body as a JSON text.
constexpr const char* bench_body_json = "A line of text that a realtime change brings again.\\n";

struct RealtimeNotebook {
  std::shared_ptr<mw::ffi::MarblewickCore> core;
  std::vector<std::string> rows;  // one UPDATE row per file
};

std::map<std::size_t, RealtimeNotebook>& realtime_notebooks() {
  static std::map<std::size_t, RealtimeNotebook> cache;
  return cache;
}

[[noreturn]] void realtime_bench_failed(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s failed: %s\n", what, detail.c_str());
  std::exit(1);
}

RealtimeNotebook& realtime_notebook_of(std::size_t notes) {
  auto& slot = realtime_notebooks()[notes];
  if (slot.core) return slot;
  const fs::path home = std::getenv("HOME");
  const fs::path dir = mw::bench::make_unique_dir(home, ("ffi-realtime-" + std::to_string(notes)).c_str());
  // Cloud changes write only inside the configuration's notes folder.
  const fs::path files = home / "config" / "notes" / std::to_string(notes);
  auto db = mw::local::Db::single_file((dir / "data.redb").string());
  if (!db) realtime_bench_failed("opening the notebook", db.error().display());
  db->set_current_device_id(std::string(bench_device));
  auto filled = mw::bench::fill_notebook(*db, files, notes, changed_files);
  if (!filled) realtime_bench_failed("filling", filled.error().display());
  for (std::size_t i = 0; i < changed_files; ++i) {
    const std::string& id = filled->note_ids[i];
    std::ofstream(files / (id + ".md"), std::ios::binary) << "---\nmarblewick:\n  id: \"" << id << "\"\n---\n"
                                                           << bench_body;
    slot.rows.push_back(R"({"id":")" + id + R"(","content":")" + bench_body_json +
                        R"(","version_number":2,"last_device_id":"another-device"})");
  }
  slot.core = mw::ffi::MarblewickCore::make(
      mw::platform::UserPaths{.home = home, .config_dir = home / "config", .xdg_config_home = std::nullopt});
  auto adopted = slot.core->adopt_notebook(std::make_unique<mw::local::LocalBackend>(std::move(*db)), dir);
  mw::bench::finish(*adopted, "adopting the notebook");
  return slot;
}

void BM_RealtimeNoteUpdateInStep(benchmark::State& state) {
  auto& notebook = realtime_notebook_of(static_cast<std::size_t>(state.range(0)));
  std::size_t next = 0;
  for (auto _ : state) {
    auto future = mw::ffi::bodies::process_realtime_event(notebook.core, "UPDATE", "notes",
                                                          notebook.rows[next++ % notebook.rows.size()]);
    benchmark::DoNotOptimize(mw::bench::finish(*future, "process_realtime_event"));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RealtimeNoteUpdateInStep)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return mw::bench::run_benchmarks_in_temp_home(argc, argv, [] { realtime_notebooks().clear(); });
}
