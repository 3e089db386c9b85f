// The local single-file notebook's operations on notebooks of 1,000, 10,000
// and 100,000 notes, each size built once per process and shared by every
// benchmark of that size, and the indexer's scan of a 10,000-file tree.
// Time per operation is reported per size, so the growth is read off one
// run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/benchmark_main.hpp"
#include "bench/support/notebook_fixture.hpp"
#include "bench/support/temp_home.hpp"
#include "core/index/root_scan.hpp"
#include "core/local/local_backend.hpp"
#include "core/security/atomic_write.hpp"

namespace {

namespace fs = std::filesystem;
using mw::bench::Notebook;

constexpr std::size_t files_per_notebook = 1000;
// Walks the notes in an order unrelated to their creation, each once per
// lap (the stride is prime, the sizes are not multiples of it).
constexpr std::size_t stride = 7919;

template <class T>
T must(mw::Result<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s failed: %s\n", what, result.error().display().c_str());
    std::exit(1);
  }
  return std::move(*result);
}

void must(const mw::Result<void>& result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s failed: %s\n", what, result.error().display().c_str());
    std::exit(1);
  }
}

struct LoadedNotebook {
  LoadedNotebook(mw::local::Db db, Notebook filled)
      : backend(std::move(db)), notebook(std::move(filled)), versions(notebook.files, 3) {}

  mw::local::LocalBackend backend;
  Notebook notebook;
  std::vector<std::int64_t> versions;  // the stored version of each note with a file
};

std::map<std::size_t, std::unique_ptr<LoadedNotebook>>& notebooks() {
  static std::map<std::size_t, std::unique_ptr<LoadedNotebook>> cache;
  return cache;
}

LoadedNotebook& notebook_of(std::size_t notes) {
  auto& slot = notebooks()[notes];
  if (slot) return *slot;
  const fs::path dir = mw::bench::make_unique_dir(std::getenv("HOME"), ("notebook-" + std::to_string(notes)).c_str());
  auto db = must(mw::local::Db::single_file((dir / "data.redb").string()), "opening the notebook");
  Notebook notebook = must(mw::bench::fill_notebook(db, dir / "notes", notes, files_per_notebook), "filling");
  slot = std::make_unique<LoadedNotebook>(std::move(db), std::move(notebook));
  return *slot;
}

const std::string& spread(const std::vector<std::string>& ids, std::size_t i) { return ids[(i * stride) % ids.size()]; }

void BM_AddNote(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  std::vector<std::string> added;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& directory = spread(loaded.notebook.directory_ids, i);
    auto note = must(loaded.backend.add_note({.directory_id = directory, .name = "Added " + std::to_string(i)}),
                     "add_note");
    added.push_back(std::move(note.id));
    ++i;
  }
  // Keeps the notebook at its size for the benchmarks that follow.
  for (const auto& id : added) must(loaded.backend.remove_note({.note_id = id}), "remove_note");
}

void BM_FetchNotes(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    auto notes = must(loaded.backend.fetch_notes({.directory_id = spread(loaded.notebook.directory_ids, i++)}),
                      "fetch_notes");
    benchmark::DoNotOptimize(notes);
  }
}

void BM_FetchNoteContent(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    auto content = must(loaded.backend.fetch_note_content({.note_id = loaded.notebook.note_ids[i++ % loaded.notebook.files]}),
                        "fetch_note_content");
    benchmark::DoNotOptimize(content);
  }
}

void BM_UpdateNoteContentVersioned(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t note = i % loaded.notebook.files;
    auto result = must(loaded.backend.update_note_content_versioned(
                           {.note_id = loaded.notebook.note_ids[note],
                            .content = "# Note " + std::to_string(note) + "\n\nRevision " + std::to_string(i) + "\n",
                            .expected_version = loaded.versions[note]}),
                       "update_note_content_versioned");
    const auto* success = std::get_if<mw::UpdateResult::Success>(&result.outcome);
    if (!success) {
      state.SkipWithError("unexpected conflict");
      break;
    }
    loaded.versions[note] = success->new_version;
    ++i;
  }
}

void BM_FetchNoteVersions(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    auto versions = must(loaded.backend.fetch_note_versions({.note_id = spread(loaded.notebook.note_ids, i++)}),
                         "fetch_note_versions");
    benchmark::DoNotOptimize(versions);
  }
}

void BM_AddNoteTag(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  const auto tag = must(loaded.backend.add_tag({.name = "bench-extra"}), "add_tag");
  std::size_t i = 0;
  for (auto _ : state) {
    must(loaded.backend.add_note_tag({.note_id = spread(loaded.notebook.note_ids, i++), .tag_id = tag.id}),
         "add_note_tag");
  }
  // Removing the tag removes its links, so the notebook stays as it was.
  must(loaded.backend.remove_tag({.tag_id = tag.id}), "remove_tag");
}

void BM_FetchNotesByTag(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    auto notes = must(loaded.backend.fetch_notes_by_tag({.tag_id = spread(loaded.notebook.tag_ids, i++)}),
                      "fetch_notes_by_tag");
    benchmark::DoNotOptimize(notes);
  }
}

void BM_FetchAllNoteTags(benchmark::State& state) {
  auto& loaded = notebook_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto tags = must(loaded.backend.fetch_all_note_tags({}), "fetch_all_note_tags");
    benchmark::DoNotOptimize(tags);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
}

BENCHMARK(BM_AddNote)->Apply(sizes);
BENCHMARK(BM_FetchNotes)->Apply(sizes);
BENCHMARK(BM_FetchNoteContent)->Apply(sizes);
BENCHMARK(BM_UpdateNoteContentVersioned)->Apply(sizes);
BENCHMARK(BM_FetchNoteVersions)->Apply(sizes);
BENCHMARK(BM_AddNoteTag)->Apply(sizes);
BENCHMARK(BM_FetchNotesByTag)->Apply(sizes);
BENCHMARK(BM_FetchAllNoteTags)->Apply(sizes);

// The floors that a write of a note's text stands on: one durable file
// replacement and one durable database commit (a one-row update).
void BM_DurableFileWrite(benchmark::State& state) {
  const fs::path dir = mw::bench::make_unique_dir(std::getenv("HOME"), "writes");
  std::size_t i = 0;
  for (auto _ : state) {
    must(mw::security::atomic_write(dir / "note.md", "# Note\n\nRevision " + std::to_string(i++) + "\n"),
         "atomic_write");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_DurableFileWrite)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

void BM_DurableDbCommit(benchmark::State& state) {
  auto& db = notebook_of(1000).backend.db();
  const std::string device = *db.current_device_id();
  for (auto _ : state) must(db.touch_device(device), "touch_device");
}
BENCHMARK(BM_DurableDbCommit)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

// 100 folders of 100 markdown files, plus a skipped folder the scan must
// not enter.
void BM_ScanDirectoryRecursive(benchmark::State& state) {
  const fs::path root = mw::bench::make_unique_dir(std::getenv("HOME"), "tree");
  const auto files = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < files; ++i) {
    const fs::path folder = root / ("folder-" + std::to_string(i / 100));
    if (i % 100 == 0) fs::create_directories(folder);
    std::ofstream(folder / ("note-" + std::to_string(i) + ".md")) << "# Note\n";
  }
  fs::create_directories(root / "node_modules");
  std::ofstream(root / "node_modules" / "skipped.md") << "# Skipped\n";
  const std::vector<std::string> extensions = {"md"};
  std::vector<mw::FileSystemEvent> events;
  for (auto _ : state) {
    events.clear();
    must(mw::index::scan_directory_recursive(root, extensions, events), "scan_directory_recursive");
    benchmark::DoNotOptimize(events);
  }
  if (events.size() != files) state.SkipWithError("the scan found another number of files");
  fs::remove_all(root);
}
BENCHMARK(BM_ScanDirectoryRecursive)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

// The notebooks live under a temporary home that replaces HOME for the whole
// run; they are closed before it is removed.
int main(int argc, char** argv) {
  return mw::bench::run_benchmarks_in_temp_home(argc, argv, [] { notebooks().clear(); });
}
