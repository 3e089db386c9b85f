#pragma once

// What passes between the context and a drawing of it. The views read the
// context and change nothing; what a drawing needs kept, the context keeps
// itself: before the drawing it fits itself to the sizes the drawing will
// lay things out at (`FrameFit`, which the views measure), after it it
// keeps the window of each list the drawing showed (`ShownLists`, which
// the views answer).

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tui/toolkit/geometry.hpp"
#include "tui/toolkit/list.hpp"

namespace mw::tui {

// The sizes the coming drawing lays its parts out at; a part that is not
// drawn has none.
struct FrameFit {
  // The terminal panel's grid area.
  std::optional<Rect> terminal_grid;
  // The editor pane (below it, the toolbar when shown) and the area inside
  // its frame where the text or the preview goes.
  struct Editor {
    Rect pane;
    Rect inner;
  };
  std::optional<Editor> editor;
  // The note tree is drawn (its search keeps a match selected).
  bool note_tree = false;
  // The settings screen is drawn: whether the default key file is there.
  std::optional<bool> key_file_exists;
};

// The window each list was drawn with: its selection clamped to its rows
// (none for an empty list) and the first row shown, which the next key and
// the next drawing go on from.
class ShownLists {
 public:
  // `list` is the context's own, as the view read it.
  void keep(const ListState& list, const ListState& shown) { lists_.emplace_back(&list, shown); }
  void merge(ShownLists&& other) {
    for (auto& entry : other.lists_) lists_.push_back(entry);
  }
  [[nodiscard]] const std::vector<std::pair<const ListState*, ListState>>& lists() const noexcept { return lists_; }

 private:
  std::vector<std::pair<const ListState*, ListState>> lists_;
};

}  // namespace mw::tui
