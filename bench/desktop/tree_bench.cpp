// The sidebar tree over a large notebook: notes spread over folders (all
// expanded) as the note provider lists them, built into levels in sibling
// order, flattened into rows and shown by the row model; then one pin as
// the tree makes it: the note changed in place, the top level put in order
// again, the rows flattened anew and matched against the shown ones, with
// no full rebuild. The same rows shown again is the matching alone.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdint>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/model/tree_order.hpp"
#include "desktop/views/tree/tree_row_model.hpp"

namespace mw::bench::tree_bench {

using models::TreeItem;
using views::tree::IdSet;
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
