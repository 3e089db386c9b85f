#pragma once

// A list of items, one or more rows each, with a selection that stays in
// view. The highlight symbol's column is always reserved: every row is
// indented by its width, the selected item's first row shows it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/geometry.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui {

// The selected item and the first item shown. The selection may point past
// the last item: drawing shows it on the last one and stores that back.
struct ListState {
  std::optional<std::size_t> selected;
  std::size_t offset = 0;

  // Selecting nothing also scrolls back to the top.
  void select(std::optional<std::size_t> index) {
    selected = index;
    if (!index) offset = 0;
  }
  // Nothing selected: the first item; else the next, with no upper bound.
  void select_next() { selected = !selected ? 0 : *selected == SIZE_MAX ? SIZE_MAX : *selected + 1; }
  // Nothing selected: the largest index (the last item, once drawn); else
  // the one before, never below the first.
  void select_previous() { selected = !selected ? SIZE_MAX : *selected == 0 ? 0 : *selected - 1; }

  friend bool operator==(const ListState&, const ListState&) = default;
};

struct ListItem {
  Text content;
  Style style;

  ListItem(Text t, Style s = {}) : content(std::move(t)), style(s) {}  // NOLINT: a text is an item
  ListItem(Line l, Style s = {}) : content(std::move(l)), style(s) {}  // NOLINT
  ListItem(const char* text, Style s = {}) : content(Line(text)), style(s) {}  // NOLINT

  std::size_t height() const { return content.height(); }
};

class List {
 public:
  explicit List(std::vector<ListItem> items) : items_(std::move(items)) {}

  List& block(Block b) {
    block_ = std::move(b);
    return *this;
  }
  List& style(const Style& s) {
    style_ = s;
    return *this;
  }
  // Patched over the selected item after it is drawn.
  List& highlight_style(const Style& s) {
    highlight_style_ = s;
    return *this;
  }
  List& highlight_symbol(std::string symbol) {
    highlight_symbol_ = std::move(symbol);
    return *this;
  }

  std::size_t size() const { return items_.size(); }

  // Draws the items from `state.offset`, scrolled just enough to show the
  // selection; stores back the selection (clamped to the last item, cleared
  // for an empty list) and the offset.
  void render(Rect area, Buffer& buffer, ListState& state) const;
  // Without a selection, from the first item.
  void render(Rect area, Buffer& buffer) const;

 private:
  std::vector<ListItem> items_;
  std::optional<Block> block_;
  Style style_;
  Style highlight_style_;
  std::string highlight_symbol_;
};

}  // namespace mw::tui
