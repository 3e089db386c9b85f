/*
 * Draws the note tree column: a search line when there is a search, then the rows that pass the
 * filter, under a title naming the workspace or filter. `draw` turns the notebook's filtered
 * indices into visible rows, finds the selected one by identity with `highlighted`, and builds
 * through `row_line` just the slice that fits. Three index spaces meet on the way: positions in
 * `items`, in `visible` and in the slice given to the list.
 */
#include "tui/views/body/notebook/note_tree.hpp"

#include <algorithm>
#include <vector>

#include "core/text/utf8.hpp"
#include "tui/theme/color.hpp"
#include "tui/toolkit/cell.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::body::notebook::note_tree {
namespace {

using dialog::chrome::fg;
using tui::theme::Slot;

// These limits bound the name alone; the brackets, icons and indents around it come on top.
constexpr std::size_t kTitleNameLimit = 26;
constexpr std::size_t kRowNameLimit = 50;
constexpr std::size_t kBadgeNameLimit = 12;

// Tells whether the tree counts as having the keys; searching, moving and reordering are included.
// `draw` uses it for the title colour and the highlight's background, so a new tree mode must be
// added here or the pane looks inactive in it.
bool is_focused(NotebookMode mode) {
  switch (mode.kind) {
    case NotebookModeKind::NoteTree:
    case NotebookModeKind::Numbering:
    case NotebookModeKind::Gateway:
    case NotebookModeKind::MoveMode:
    case NotebookModeKind::ReorderMode:
    case NotebookModeKind::Search:
      return true;
    default:
      return false;
  }
}

std::string indent(std::size_t depth) { return std::string(2 * depth, ' '); }

std::string cut(std::string_view text, std::size_t limit) { return text::truncate_with_ellipsis(text, limit); }

void append_badge(std::vector<Span>& spans, const NoteTagBadge& badge) {
  // A badge with no colour and one whose text `hex_to_color` cannot read both end on the accent
  // colour.
  const std::optional<Color> colour = badge.color ? color::hex_to_color(*badge.color) : std::nullopt;
  spans.emplace_back("[", fg(Slot::text_tertiary));
  spans.emplace_back(cut(badge.name, kBadgeNameLimit), tui::fg(colour.value_or(dialog::chrome::color(Slot::accent))));
  spans.emplace_back("]", fg(Slot::text_tertiary));
}

// Shows at most two badges and counts the rest: five tags give two badges and "+3 more", two give
// no counter. The leading blank is added here, so an untagged note gets no trailing one.
void append_badges(std::vector<Span>& spans, const std::vector<NoteTagBadge>& badges) {
  if (badges.empty()) return;
  spans.emplace_back(" ", fg(Slot::fg_secondary));
  append_badge(spans, badges[0]);
  if (badges.size() >= 2) {
    spans.emplace_back(" ", fg(Slot::fg_secondary));
    append_badge(spans, badges[1]);
  }
  if (badges.size() >= 3) {
    spans.emplace_back(" ", fg(Slot::fg_secondary));
    spans.emplace_back("+" + std::to_string(badges.size() - 2) + " more", fg(Slot::text_tertiary));
  }
}

void note_spans(std::vector<Span>& spans, const TreeItem& item, const Note& note, const NotebookContext& notebook) {
  spans.emplace_back(note.is_pinned ? Span("⌘ ", fg(Slot::accent)) : Span("• ", fg(Slot::fg_secondary)));
  // `cloud_only` is tested first and wins if both flags are set. The cloud sign serves two states
  // that differ in colour alone: accent for cloud-only, tertiary when neither flag is set.
  if (item.cloud_only) {
    spans.emplace_back("☁ ", fg(Slot::accent));
  } else if (item.sync_disabled) {
    spans.emplace_back("⊘ ", fg(Slot::fg_secondary));
  } else {
    spans.emplace_back("☁ ", fg(Slot::text_tertiary));
  }
  if (note.is_encrypted) spans.emplace_back("🔒", fg(Slot::accent));
  // The alias leads unless the display mode is "filename" or there is none. The real name then
  // follows in brackets at full length, since `cut` applies to the leading text only.
  const bool alias_shown = note.alias && notebook.note_display_mode != "filename";
  spans.emplace_back(cut(alias_shown ? *note.alias : note.name, kRowNameLimit), fg(Slot::fg_primary));
  if (alias_shown) {
    spans.emplace_back(" (", fg(Slot::fg_secondary));
    spans.emplace_back(note.name, fg(Slot::fg_secondary));
    spans.emplace_back(")", fg(Slot::fg_secondary));
  }
  append_badges(spans, item.tag_badges);
}

// Which visible row carries the highlight: the first with the selected
// row's identity, none when the selection is hidden.
std::optional<std::size_t> highlighted(const NotebookContext& notebook, const std::vector<std::size_t>& visible) {
  // Takes a position in `items` and returns one in `visible`: with `visible` {2, 5, 9} and item 5
  // selected the result is 1, provided item 2 has another id. A selection past the end of `items`
  // counts as none.
  const auto selected = notebook.tree_state.selected;
  if (!selected || *selected >= notebook.items.size()) return std::nullopt;
  const std::string_view id = notebook.items[*selected].id();
  for (std::size_t k = 0; k < visible.size(); ++k) {
    if (notebook.items[visible[k]].id() == id) return k;
  }
  return std::nullopt;
}

void draw_empty(Frame& frame, Rect pane, const Block& block) {
  frame.render_widget(block, pane);
  const Text message({Line(""), Line(Span("No notes yet", fg(Slot::text_tertiary))), Line(""),
                      Line({Span("[n]", fg(Slot::accent)), Span(" New Note  ", fg(Slot::fg_secondary)),
                            Span("[/]", fg(Slot::accent)), Span(" Add Files", fg(Slot::fg_secondary))})});
  frame.render_widget(Paragraph(message).style(fg(Slot::fg_secondary)).alignment(Alignment::Center), block.inner(pane));
}

}  // namespace

std::string title_text(const NotebookContext& notebook) {
  const auto named = [](std::string_view head, std::string_view name) {
    return std::string(head) + cut(name, kTitleNameLimit) + "]";
  };
  // An open workspace takes precedence over the tree filter. The `workspaces` list is searched
  // before the shared one, and an id found in neither still gives a generic title.
  if (notebook.current_workspace_id) {
    const std::string& id = *notebook.current_workspace_id;
    for (const WorkspaceData& w : notebook.workspaces) {
      if (w.id == id) return named("[Workspace: ", w.name);
    }
    for (const SharedWorkspaceData& w : notebook.shared_workspaces) {
      if (w.id == id) return named("[Workspace: ", w.name);
    }
    return "[Workspace: Workspace]";
  }
  if (!notebook.tree_filter) return "[Browser]";
  if (notebook.tree_filter->kind == TreeFilter::Kind::Workspace) return named("[Browser: ", notebook.tree_filter->name);
  return named("[Browser: #", notebook.tree_filter->name);
}

Line row_line(const TreeItem& item, const NotebookContext& notebook) {
  Line line;
  std::vector<Span>& spans = line.spans;
  // The branch is picked at compile time for each type the item can hold, and the last `else`
  // takes the types not named above, which must therefore have a `label`. A new kind without one
  // fails to compile here.
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, TreeItemKind::Note>) {
          spans.emplace_back(indent(item.depth));
          note_spans(spans, item, kind.note, notebook);
        } else if constexpr (std::is_same_v<K, TreeItemKind::Directory>) {
          spans.emplace_back(indent(item.depth));
          spans.emplace_back(kind.expanded ? "▼ " : "▶ ", fg(Slot::fg_folder));
          spans.emplace_back(cut(kind.directory.name, kRowNameLimit), fg(Slot::fg_primary));
        } else if constexpr (std::is_same_v<K, TreeItemKind::SectionHeader>) {
          // Section headers leave out the depth indent that the other kinds start with.
          spans.emplace_back("─── ", fg(Slot::text_tertiary));
          spans.emplace_back(kind.collapsed ? "▶ " : "▼ ", fg(Slot::fg_folder));
          spans.emplace_back("[" + kind.name + "]", fg(Slot::accent));
          spans.emplace_back(" ───", fg(Slot::text_tertiary));
        } else if constexpr (std::is_same_v<K, TreeItemKind::Workspace>) {
          spans.emplace_back(indent(item.depth));
          spans.emplace_back(kind.opened ? "◆ " : "◇ ", fg(Slot::accent));
          if (kind.workspace.icon) spans.emplace_back(*kind.workspace.icon + " ", fg(Slot::text_tertiary));
          spans.emplace_back(cut(kind.workspace.name, kRowNameLimit), fg(Slot::fg_primary));
        } else if constexpr (std::is_same_v<K, TreeItemKind::SharedWorkspace>) {
          spans.emplace_back(indent(item.depth));
          spans.emplace_back("⊛ ", fg(Slot::accent));
          if (kind.workspace.icon) spans.emplace_back(*kind.workspace.icon + " ", fg(Slot::text_tertiary));
          spans.emplace_back(cut(kind.workspace.name, kRowNameLimit), fg(Slot::fg_primary));
        } else {
          spans.emplace_back(indent(item.depth));
          spans.emplace_back("+ ", fg(Slot::accent));
          spans.emplace_back(kind.label, fg(Slot::text_tertiary));
        }
      },
      item.kind);
  // The order matters: a selectable row gets the normal style even when `selected` is set, and
  // `selected` shows here just for rows that are not selectable. What remains is dimmed.
  if (item.selectable) {
    line.style = fg(Slot::fg_primary);
  } else if (item.selected) {
    line.style = fg(Slot::accent_alt);
  } else {
    line.style = add(Modifier::Dim);
  }
  return line;
}

void draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  const std::vector<std::size_t> filtered = notebook.filtered_tree_indices();
  const bool focused = is_focused(notebook.mode);
  const bool searching = notebook.mode.kind == NotebookModeKind::Search;

  const Block block = Block()
                          .borders(Borders::Right)
                          .style(fg(Slot::text_tertiary).patch(tui::bg(dialog::chrome::color(Slot::bg_base))))
                          .title_top(Line(Span(title_text(notebook), fg(focused ? Slot::accent_bright : Slot::fg_dim))));

  Rect pane = area;
  // The search line stays after search mode ends as long as the query has text, and it costs the
  // pane its top row.
  if (searching || !notebook.search_query.empty()) {
    const auto parts = split(area, Direction::Vertical, {Constraint::length(1), Constraint::min(1)});
    const Rect row = parts[0];
    const Line search({Span(" /", fg(Slot::fg_secondary)),
                       Span(notebook.search_query, fg(searching ? Slot::accent : Slot::fg_secondary))});
    frame.render_widget(Paragraph(Text(search)).style(tui::bg(dialog::chrome::color(Slot::bg_base))), row);
    if (searching) {
      // The cursor's column counts cells, so it stays after wide characters.
      const std::size_t before = display_width(utf8::first_characters(notebook.search_query, notebook.search_cursor));
      // The " /" prefix fills two cells, hence the `+ 2` below. The column stops at the row's last
      // cell: width 20 with 30 cells of query before the cursor gives 19. A zero width is caught
      // first, as `row.width - 1u` would wrap around to a huge number.
      const std::size_t last = row.width == 0 ? 0 : row.width - 1u;
      frame.set_cursor_position({static_cast<std::uint16_t>(row.x + std::min(before + 2, last)), row.y});
    }
    pane = parts[1];
  }

  std::vector<std::size_t> visible;
  visible.reserve(filtered.size());
  for (const std::size_t i : filtered) {
    // Indices past `items` are dropped so that the unchecked lookups in `highlighted` and in the
    // row loop stay in range.
    if (i < notebook.items.size()) visible.push_back(i);
  }
  // Reached by an empty notebook and also by a filter that leaves no row.
  if (visible.empty()) {
    draw_empty(frame, pane, block);
    return;
  }

  const std::optional<std::size_t> mark = highlighted(notebook, visible);
  frame.render_widget(block, pane);
  const Rect inner = block.inner(pane);
  // The list would start at the top and scroll just far enough to show the
  // highlighted row; build only the rows that it then shows.
  const std::size_t h = inner.height;
  // Puts a far selection on the bottom row: mark 25 with height 10 gives first 16 and last 26, so
  // rows 16 to 25 are built. A mark smaller than the height leaves the list at the top.
  const std::size_t first = mark && h > 0 && *mark >= h ? *mark - (h - 1) : 0;
  const std::size_t last = std::min(visible.size(), first + std::max<std::size_t>(h, 1));
  std::vector<ListItem> rows;
  rows.reserve(last - first);
  for (std::size_t k = first; k < last; ++k) rows.emplace_back(row_line(notebook.items[visible[k]], notebook));
  ListState state;
  // The list knows just the slice, so the mark is shifted into it: 25 - 16 = 9, its tenth and last
  // row. Unshifted, 25 would point past the ten rows.
  if (mark) state.selected = *mark - first;
  const List list = List(std::move(rows))
                        .highlight_symbol(" ")
                        .highlight_style(tui::bg(dialog::chrome::color(focused ? Slot::accent : Slot::bg_selection_inactive)));
  frame.render_stateful_widget(list, inner, state);
}

}  // namespace mw::tui::views::body::notebook::note_tree
