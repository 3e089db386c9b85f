// The desktop boundary's note tree and name search, through the method
// bodies as the C entries call them, on single-file notebooks of 1,000 and
// 10,000 notes in 100 leaf folders (10 and 100 notes in each). Each size is
// built once per process. Reading one benchmark's two lines gives its
// growth with the note count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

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

constexpr std::size_t leaf_folders = 100;

struct BoundaryNotebook {
  std::shared_ptr<mw::ffi::MarblewickCore> core;
  std::string root_id;
};

using mw::bench::finish;

std::map<std::size_t, BoundaryNotebook>& notebooks() {
  static std::map<std::size_t, BoundaryNotebook> cache;
  return cache;
}

BoundaryNotebook& notebook_of(std::size_t notes) {
  auto& slot = notebooks()[notes];
  if (slot.core) return slot;
  const fs::path home = std::getenv("HOME");
  const fs::path dir = mw::bench::make_unique_dir(home, ("ffi-notebook-" + std::to_string(notes)).c_str());
  auto db = mw::local::Db::single_file((dir / "data.redb").string());
  if (!db) {
    std::fprintf(stderr, "opening the notebook failed: %s\n", db.error().display().c_str());
    std::exit(1);
  }
  auto filled = mw::bench::fill_notebook(*db, dir / "notes", notes, 0, notes / leaf_folders);
  if (!filled) {
    std::fprintf(stderr, "filling failed: %s\n", filled.error().display().c_str());
    std::exit(1);
  }
  slot.root_id = db->root_id();
  slot.core = mw::ffi::MarblewickCore::make(
      mw::platform::UserPaths{.home = home, .config_dir = home / "config", .xdg_config_home = std::nullopt});
  auto adopted = slot.core->adopt_notebook(std::make_unique<mw::local::LocalBackend>(std::move(*db)), dir);
  finish(*adopted, "adopting the notebook");
  return slot;
}

void BM_GetTree(benchmark::State& state) {
  auto& notebook = notebook_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto future = mw::ffi::bodies::get_tree(notebook.core, notebook.root_id);
    benchmark::DoNotOptimize(finish(*future, "get_tree"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every name is compared; about one in nine matches.
void BM_SearchNotes(benchmark::State& state) {
  auto& notebook = notebook_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto future = mw::ffi::bodies::search_notes(notebook.core, "NOTE 1");
    benchmark::DoNotOptimize(finish(*future, "search_notes"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();
}

BENCHMARK(BM_GetTree)->Apply(sizes);
BENCHMARK(BM_SearchNotes)->Apply(sizes);

}  // namespace

// The notebooks live under a temporary home that replaces HOME for the whole
// run; they are closed before it is removed.
int main(int argc, char** argv) {
  return mw::bench::run_benchmarks_in_temp_home(argc, argv, [] { notebooks().clear(); });
}
