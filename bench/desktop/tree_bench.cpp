// The sidebar tree over a large notebook: notes spread over folders (all
// expanded) as the note provider lists them. First through the tree's
// controller over a provider that answers every call at once: the full
// load (the five calls, the levels, the rows shown, the filter applied,
// then one sync lookup per note) and one pin confirmed by the provider,
// which must draw the rows anew without loading the tree again. Then the
// model alone: built into levels in sibling order, flattened into rows and
// shown by the row model; one pin as the tree makes it (the note changed in
// place, the top level put in order again, the rows flattened anew and
// matched against the shown ones); the same rows shown again.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <QAbstractItemModel>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/locid.h>

#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/model/tree_order.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "desktop/views/tree/tree_row_model.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

namespace mw::bench::tree_bench {

using models::TreeItem;
using test::FakeTreeProviders;
using views::tree::IdSet;
using views::tree::NoteTreeController;
using views::tree::TreeNode;
using views::tree::TreeOrder;
using views::tree::TreeRowModel;

constexpr const char* root_id = "root";

struct Notebook {
  std::vector<TreeItem> items;
  IdSet expanded;
};

// `notes` notes over `folders` folders under the root, listed folder by
// folder in no particular order, each folder's notes with mixed sort
// positions and a pinned one in every tenth folder; `top_level` of the
// notes are beside the folders instead.
Notebook make_notebook(int notes, int folders, int top_level = 0) {
  Notebook notebook;
  notebook.items.reserve(static_cast<std::size_t>(notes + folders));
  for (int n = 0; n < top_level; ++n) {
    models::Note note;
    note.id = "top-" + std::to_string(n);
    note.name = "Loose note " + std::to_string(n) + ".md";
    note.directory_id = root_id;
    note.sort_order = n;
    notebook.items.push_back(TreeItem::note(note));
  }
  const int in_folders = notes - top_level;
  for (int f = 0; f < folders; ++f) {
    models::Directory directory;
    // Listed out of name order, so the level has sorting to do.
    directory.id = "folder-" + std::to_string(f);
    directory.name = "Folder " + std::to_string((f * 7919) % folders);
    directory.parent_id = root_id;
    notebook.items.push_back(TreeItem::directory(directory));
    notebook.expanded.insert(directory.id);
    const int per_folder = in_folders / folders + (f < in_folders % folders ? 1 : 0);
    for (int n = 0; n < per_folder; ++n) {
      models::Note note;
      note.id = "note-" + std::to_string(f) + "-" + std::to_string(n);
      note.name = "Note " + std::to_string((n * 13) % per_folder) + ".md";
      note.directory_id = directory.id;
      note.sort_order = (n * 31) % 7;
      note.is_pinned = f % 10 == 0 && n == 0;
      if (n % 5 == 0) note.alias = "Alias " + std::to_string(n);
      notebook.items.push_back(TreeItem::note(note));
    }
  }
  return notebook;
}

TreeNode* find_node(std::vector<TreeNode>& nodes, const std::string& id) {
  for (auto& node : nodes) {
    if (node.id == id) return &node;
    if (TreeNode* found = find_node(node.children, id)) return found;
  }
  return nullptr;
}

// A provider that answers at once with the notebook, under the root.
std::unique_ptr<FakeTreeProviders> immediate_provider(const Notebook& notebook) {
  auto provider = std::make_unique<FakeTreeProviders>(FakeTreeProviders::Mode::immediate);
  provider->root.id = root_id;
  provider->root.name = "Notes";
  provider->items = notebook.items;
  return provider;
}

std::unique_ptr<NoteTreeController> controller_over(FakeTreeProviders& provider, const IdSet& expanded) {
  auto controller = std::make_unique<NoteTreeController>(views::tree::NoteTreeProviders{provider, provider, provider},
                                                         [](const std::string&) { return true; });
  controller->set_expanded_directories(expanded);
  return controller;
}

// How many sync lookups the record shows before the rows were first
// shown; none when the rows never were.
std::optional<std::size_t> lookups_before_rows(const Notebook& notebook) {
  const auto provider = immediate_provider(notebook);
  const auto controller = controller_over(*provider, notebook.expanded);
  auto* rows = qobject_cast<QAbstractItemModel*>(controller->rows());
  const QObject listening;
  bool shown = false;
  const auto mark = [&] {
    if (shown) return;
    shown = true;
    provider->note("rows shown");
  };
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, &listening, mark);
  QObject::connect(rows, &QAbstractItemModel::modelReset, &listening, mark);
  auto load = controller->load_tree();
  std::size_t before = 0;
  for (const auto& entry : provider->record()) {
    if (entry.is_marker) return before;
    before += entry.name == "is_note_sync_enabled" ? 1 : 0;
  }
  return std::nullopt;
}

// The full load through the controller, from construction to its end: the
// root, the items, the notes' tags, every tag and workspace, the levels,
// the rows shown in a fresh row model and the filter applied, and then the
// sync lookups, one per note. The provider answers at once, so all of them
// have ended when load_tree returns.
void BM_TreeControllerLoad(benchmark::State& state) {
  const auto notes = static_cast<int>(state.range(0));
  const Notebook notebook = make_notebook(notes, notes / 20);
  if (const auto early = lookups_before_rows(notebook); early != std::optional<std::size_t>(0)) {
    state.SkipWithError(early ? "a sync lookup ran before the rows were shown" : "the rows were never shown");
    return;
  }
  std::size_t rows = 0;
  std::size_t lookups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto provider = immediate_provider(notebook);
    state.ResumeTiming();
    auto controller = controller_over(*provider, notebook.expanded);
    auto load = controller->load_tree();
    rows = controller->flattened_rows().size();
    lookups = provider->count("is_note_sync_enabled");
    if (controller->has_error() || controller->is_initial_loading()) {
      state.SkipWithError("the load did not end with the tree shown");
      break;
    }
    state.PauseTiming();
    controller.reset();
    provider.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["sync_lookups"] = static_cast<double>(lookups);
  state.counters["per_note"] = benchmark::Counter(
      static_cast<double>(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TreeControllerLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One pin through the controller after a full load (and an unpin on the
// next turn): shown at once, confirmed by the provider through the queue,
// no second load. /0 a note in the middle folder, /1 one of 20 notes
// beside the folders, which moves into the pinned group.
void BM_TreeControllerPin(benchmark::State& state) {
  const auto notes = static_cast<int>(state.range(0));
  const bool at_top_level = state.range(1) != 0;
  const int folders = notes / 20;
  const Notebook notebook = make_notebook(notes, folders, at_top_level ? 20 : 0);
  const auto provider = immediate_provider(notebook);
  const auto controller = controller_over(*provider, notebook.expanded);
  auto load = controller->load_tree();
  if (controller->has_error() || controller->flattened_rows().empty()) {
    state.SkipWithError("the first load did not show the tree");
    return;
  }
  const std::string pinned_id = at_top_level ? "top-12" : "note-" + std::to_string(folders / 2 + 1) + "-7";
  std::optional<models::Note> note;
  for (const auto& item : controller->all_cached_tree_items()) {
    if (auto found = item.as_note(); found && found->id == pinned_id) note = std::move(found);
  }
  if (!note) {
    state.SkipWithError("the note to pin is not in the tree");
    return;
  }
  const std::size_t loads_before = provider->count("load_full_tree");
  auto* rows = qobject_cast<QAbstractItemModel*>(controller->rows());
  const QObject listening;
  int moves = 0;
  int repaints = 0;
  int resets = 0;
  int inserts_or_removals = 0;
  QObject::connect(rows, &QAbstractItemModel::rowsMoved, &listening, [&] { ++moves; });
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, &listening, [&] { ++inserts_or_removals; });
  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, &listening, [&] { ++inserts_or_removals; });
  QObject::connect(rows, &QAbstractItemModel::dataChanged, &listening, [&] { ++repaints; });
  QObject::connect(rows, &QAbstractItemModel::modelReset, &listening, [&] { ++resets; });
  for (auto _ : state) {
    controller->toggle_pin(*note);
    note->is_pinned = !note->is_pinned;
  }
  if (provider->count("load_full_tree") != loads_before || provider->count("fetch_root_directory") != loads_before) {
    state.SkipWithError("a pin loaded the whole tree again");
    return;
  }
  if (controller->has_error() || controller->mutations_pending()) {
    state.SkipWithError("a pin was not confirmed");
    return;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(controller->flattened_rows().size());
  state.counters["pin_calls_per_pin"] = static_cast<double>(provider->count("toggle_note_pin")) / iterations;
  state.counters["repaints_per_pin"] = static_cast<double>(repaints) / iterations;
  state.counters["moves_per_pin"] = static_cast<double>(moves) / iterations;
  state.counters["resets"] = static_cast<double>(resets);
  state.counters["inserts_or_removals"] = static_cast<double>(inserts_or_removals);
}
BENCHMARK(BM_TreeControllerPin)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The full load's part after the provider answered: the levels, the rows,
// and a row model that showed nothing before.
void BM_TreeLoad(benchmark::State& state) {
  const auto notes = static_cast<int>(state.range(0));
  const Notebook notebook = make_notebook(notes, notes / 20);
  const TreeOrder order(icu::Locale("en_US"));
  std::size_t rows = 0;
  for (auto _ : state) {
    TreeRowModel model;
    auto nodes = views::tree::build_tree(notebook.items, root_id, notebook.expanded, order);
    model.set_rows(views::tree::flatten_rows(nodes, "", notebook.expanded, {}));
    rows = static_cast<std::size_t>(model.rowCount());
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["per_note"] = benchmark::Counter(
      static_cast<double>(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TreeLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One note pinned (and unpinned on the next turn): with 0, a note in the
// middle folder, which keeps its place there until the folder is built
// again; with 1, a note beside the folders (20 of the notes are), which
// moves into the pinned group at once.
void BM_TreePin(benchmark::State& state) {
  const auto notes = static_cast<int>(state.range(0));
  const bool at_top_level = state.range(1) != 0;
  const int folders = notes / 20;
  const Notebook notebook = make_notebook(notes, folders, at_top_level ? 20 : 0);
  const TreeOrder order(icu::Locale("en_US"));
  auto nodes = views::tree::build_tree(notebook.items, root_id, notebook.expanded, order);
  TreeRowModel model;
  model.set_rows(views::tree::flatten_rows(nodes, "", notebook.expanded, {}));
  const std::string pinned_id = at_top_level ? "top-12" : "note-" + std::to_string(folders / 2 + 1) + "-7";
  int moves = 0;
  int repaints = 0;
  QObject::connect(&model, &TreeRowModel::rowsMoved, [&] { ++moves; });
  QObject::connect(&model, &TreeRowModel::dataChanged, [&] { ++repaints; });
  for (auto _ : state) {
    TreeNode* node = find_node(nodes, pinned_id);
    auto note = *node->item.as_note();
    note.is_pinned = !note.is_pinned;
    node->item = TreeItem::note(std::move(note));
    nodes = order.sorted_nodes(std::move(nodes));
    model.set_rows(views::tree::flatten_rows(nodes, "", notebook.expanded, {}));
  }
  state.counters["rows"] = static_cast<double>(model.rowCount());
  state.counters["repaints_per_pin"] = static_cast<double>(repaints) / static_cast<double>(state.iterations());
  state.counters["moves_per_pin"] = static_cast<double>(moves) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TreePin)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

// Flattening alone, the part of a pin or a reload before the matching.
void BM_TreeFlatten(benchmark::State& state) {
  const auto notes = static_cast<int>(state.range(0));
  const Notebook notebook = make_notebook(notes, notes / 20);
  const TreeOrder order(icu::Locale("en_US"));
  const auto nodes = views::tree::build_tree(notebook.items, root_id, notebook.expanded, order);
  for (auto _ : state) {
    auto rows = views::tree::flatten_rows(nodes, "", notebook.expanded, {});
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_TreeFlatten)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A reload that finds the same rows: flattening and matching only.
void BM_TreeSameRowsAgain(benchmark::State& state) {
  const auto notes = static_cast<int>(state.range(0));
  const Notebook notebook = make_notebook(notes, notes / 20);
  const TreeOrder order(icu::Locale("en_US"));
  const auto nodes = views::tree::build_tree(notebook.items, root_id, notebook.expanded, order);
  TreeRowModel model;
  model.set_rows(views::tree::flatten_rows(nodes, "", notebook.expanded, {}));
  for (auto _ : state) model.set_rows(views::tree::flatten_rows(nodes, "", notebook.expanded, {}));
}
BENCHMARK(BM_TreeSameRowsAgain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace mw::bench::tree_bench

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
