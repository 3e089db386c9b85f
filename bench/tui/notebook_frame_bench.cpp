// One frame of the notebook screen's body at 120 × 40, as the App draws
// it every pass (the context fitted, then the views), on a memory notebook built once through the state
// machine: the note tree of 100 and of 10,000 notes (also while a search
// text filters it), and the editor on a note of 100 and of 10,000 lines in
// normal, insert and preview mode with the cursor near the top, the middle
// and the end. A 10,000 frame should stay within 3× of its 100 frame (10×
// with a search, whose matching reads every name) and under 4 ms, so that
// a pass keeps its 16 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/state/marblewick.hpp"
#include "tui/context/context.hpp"
#include "tui/views/body/notebook/notebook.hpp"

namespace {

using namespace mw;
using tui::Buffer;
using tui::Frame;

constexpr std::uint16_t kFrameWidth = 120;
constexpr std::uint16_t kFrameHeight = 40;

// A memory notebook whose root holds `notes` (name and text), the store's
// state built over it, and the screen's state brought in line with it.
class Notebook {
 public:
  template <class Seed>
  explicit Notebook(Seed seed) {
    auto db = local::Db::memory();
    if (!db) throw std::runtime_error(db.error().display());
    auto backend = std::make_unique<local::LocalBackend>(std::move(*db));
    seed(*backend);
    auto notebook = store::NotebookState::create(backend.get());
    if (!notebook) throw std::runtime_error(notebook.error().display());
    store_.emplace(store::State(std::move(*notebook)), std::move(backend));
    context.screen = tui::Screen::Notebook;
    context.notebook.update_items(root());
  }

  const store::DirectoryItem& root() const { return (*store_->get_inner())->root; }
  CoreBackend& backend() { return *store_->backend(); }

  // Opens the root's first note in the editor with its stored text.
  void open_first_note() {
    const Note& note = root().children->notes.at(0);
    auto content = backend().fetch_note_content({.note_id = note.id});
    if (!content) throw std::runtime_error(content.error().display());
    context.notebook.tabs.push_back({.note = note, .breadcrumbs = {"Notebook", note.name}, .path = std::nullopt});
    context.notebook.active_tab = 0;
    context.notebook.open_note(note.id, *content);
  }

  // As the App draws: the context fitted to the frame's sizes, then drawn.
  void draw(Buffer& buffer) {
    buffer.reset();
    Frame frame(buffer);
    const tui::Rect body{0, 1, kFrameWidth, kFrameHeight - 1};
    tui::FrameFit fit;
    tui::views::body::notebook::fit(body, context, fit);
    context.fit(fit);
    tui::views::body::notebook::draw(frame, body, context);
    benchmark::DoNotOptimize(buffer.content().data());
  }

  tui::Context context;

 private:
  std::optional<store::Marblewick> store_;
};

std::unique_ptr<Notebook> tree_of(std::size_t notes) {
  return std::make_unique<Notebook>([&](CoreBackend& backend) {
    const std::string root = backend.root_id();
    for (std::size_t i = 0; i < notes; ++i) {
      if (!backend.add_note({.directory_id = root, .name = "note-" + std::to_string(100000 + i) + ".md"})) {
        throw std::runtime_error("add_note failed");
      }
    }
  });
}

// Markdown of every kind the highlighter colours, line after line.
std::string note_text(std::size_t lines) {
  static const char* const kLines[] = {
      "## Section heading",
      "Prose with *emphasis*, **strong** words, `code` and a [link](https://example.com).",
      "- [x] a finished task",
      "- [ ] an open one with ~~struck~~ text",
      "> a quoted line",
      "1. an ordered item",
      "",
      "Plain words that run on for a while to fill the row of the pane with text.",
  };
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    if (i > 0) text += '\n';
    text += kLines[i % std::size(kLines)];
  }
  return text;
}

std::unique_ptr<Notebook> note_of(std::size_t lines) {
  auto notebook = std::make_unique<Notebook>([&](CoreBackend& backend) {
    auto note = backend.add_note({.directory_id = backend.root_id(), .name = "long.md"});
    if (!note || !backend.update_note_content({.note_id = note->id, .content = note_text(lines)})) {
      throw std::runtime_error("seeding the note failed");
    }
  });
  notebook->open_first_note();
  return notebook;
}

// Built once per size: the notebooks are the expensive part.
Notebook& tree(std::size_t notes) {
  static std::unique_ptr<Notebook> small = tree_of(100);
  static std::unique_ptr<Notebook> large = tree_of(10'000);
  return notes == 100 ? *small : *large;
}
Notebook& note(std::size_t lines) {
  static std::unique_ptr<Notebook> small = note_of(100);
  static std::unique_ptr<Notebook> large = note_of(10'000);
  return lines == 100 ? *small : *large;
}

// The tree with the selection in the middle of the rows.
void BM_TreeFrame(benchmark::State& state) {
  Notebook& notebook = tree(static_cast<std::size_t>(state.range(0)));
  auto& screen = notebook.context.notebook;
  screen.mode = tui::NotebookModeKind::NoteTree;
  screen.search_query.clear();
  screen.tree_state.select(screen.items.size() / 2);
  Buffer buffer = Buffer::empty({0, 0, kFrameWidth, kFrameHeight});
  for (auto _ : state) notebook.draw(buffer);
}
BENCHMARK(BM_TreeFrame)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The tree filtered by a search text that one note in ten matches.
void BM_TreeSearchFrame(benchmark::State& state) {
  Notebook& notebook = tree(static_cast<std::size_t>(state.range(0)));
  auto& screen = notebook.context.notebook;
  screen.mode = tui::NotebookModeKind::Search;
  screen.search_query = "7.md";
  screen.search_cursor = 4;
  screen.tree_state.select(screen.items.size() / 2);
  Buffer buffer = Buffer::empty({0, 0, kFrameWidth, kFrameHeight});
  for (auto _ : state) notebook.draw(buffer);
  screen.search_query.clear();
  screen.mode = tui::NotebookModeKind::NoteTree;
}
BENCHMARK(BM_TreeSearchFrame)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// range(0): lines; range(1): 0 normal, 1 insert, 2 preview; range(2): the
// cursor's place, 0 top, 1 middle, 2 end.
void BM_EditorFrame(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  Notebook& notebook = note(lines);
  auto& screen = notebook.context.notebook;
  static constexpr tui::NotebookModeKind kModes[] = {tui::NotebookModeKind::EditorNormal,
                                                     tui::NotebookModeKind::EditorInsert,
                                                     tui::NotebookModeKind::Preview};
  screen.mode = kModes[state.range(1)];
  const std::size_t row = state.range(2) == 0 ? 2 : state.range(2) == 1 ? lines / 2 : lines - 3;
  screen.try_get_editor_mut()->textarea.jump_to(row, 4);
  screen.preview_scroll = static_cast<std::uint16_t>(std::min<std::size_t>(row, UINT16_MAX));
  Buffer buffer = Buffer::empty({0, 0, kFrameWidth, kFrameHeight});
  notebook.draw(buffer);  // the highlights and the preview as a pass before left them
  for (auto _ : state) notebook.draw(buffer);
  screen.preview_scroll = 0;
}
// Entering preview: the whole note rendered and wrapped once.
void BM_PreviewFirstFrame(benchmark::State& state) {
  Notebook& notebook = note(static_cast<std::size_t>(state.range(0)));
  auto& screen = notebook.context.notebook;
  screen.mode = tui::NotebookModeKind::Preview;
  Buffer buffer = Buffer::empty({0, 0, kFrameWidth, kFrameHeight});
  for (auto _ : state) {
    screen.invalidate_highlights();
    notebook.draw(buffer);
  }
}
BENCHMARK(BM_PreviewFirstFrame)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_EditorFrame)
    ->ArgNames({"lines", "mode", "cursor"})
    ->ArgsProduct({{100, 10'000}, {0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
