// The notebook screen's rows, search, selection and editors.

#include "tui/context/notebook.hpp"
#include "tui/markdown/highlighter.hpp"

#include "core/text/utf8.hpp"

#include <algorithm>
#include <limits>

namespace mw::tui {

namespace {

// Gathers the call operators of several lambdas in one object, so that std::visit picks the lambda
// by the alternative held. An alternative that no lambda accepts does not compile, which points
// out the visits to extend when a row kind is added.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// Pinned first, then by sort order, then by name byte by byte; stable.
void sort_notes(std::vector<Note>& notes) {
  std::ranges::stable_sort(notes, [](const Note& a, const Note& b) {
    if (a.is_pinned != b.is_pinned) return a.is_pinned;
    if (a.sort_order != b.sort_order) return a.sort_order < b.sort_order;
    return a.name < b.name;
  });
}

// When lower-casing gives no value, the text is used as it stands, so a search can still match it
// in its exact case.
std::string lowered(std::string_view text) { return utf8::to_lower(text).value_or(std::string(text)); }

// Whether `text` lower-cased holds `lowered_query`; an ASCII text is
// compared letter by letter in place, which is what lower-casing it gives.
bool contains_lowered(std::string_view text, std::string_view lowered_query) {
  // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
  // pass as ASCII.
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!std::ranges::all_of(text, ascii)) return lowered(text).find(lowered_query) != std::string::npos;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Only the text is lower-cased here, so the query must come in lower case already. It must not
  // be empty either: the search answers an empty range for an empty query, the same as for no
  // match. Both callers return early on an empty query.
  return !std::ranges::search(text, lowered_query, {}, lower).empty();
}

using markdown::highlighter::saturating_add;

// What every row of one rebuild shares.
struct FlattenPass {
  const NotebookContext& context;
  // A view into the selected row of the context's items, so those rows must stay unchanged while
  // the pass is in use. That is why the new rows go into a vector of their own.
  std::optional<std::string_view> selected_id;
  bool move_mode;

  TreeItem note_row(const Note& note, std::size_t depth) const {
    TreeItem row{.kind = TreeItemKind::Note{note}, .depth = depth};
    row.selected = selected_id && *selected_id == note.id;
    // In move mode only directories can be chosen, as the destination.
    row.selectable = !move_mode;
    row.cloud_only = context.cloud_only_ids.contains(note.id);
    row.sync_disabled = context.sync_disabled_ids.contains(note.id);
    if (const auto badges = context.note_tag_badges.find(note.id); badges != context.note_tag_badges.end()) {
      row.tag_badges = badges->second;
    }
    return row;
  }

  // Adds the directory's own row, then its subdirectories with all they hold, then its notes, so a
  // parent always stands above its children. Outside move mode `enabled` has no effect.
  void append(std::vector<TreeItem>& rows, const store::DirectoryItem& dir, std::size_t depth, bool enabled) const {
    const auto& directory = dir.directory;
    TreeItem row{.kind = TreeItemKind::Directory{directory, dir.is_open()}, .depth = depth};
    row.selected = selected_id && *selected_id == directory.id;
    if (!move_mode) {
      row.selectable = true;
    } else if (selected_id) {
      // A directory cannot be moved into itself or anything below it. When B inside A is moved, A
      // stays selectable, B is not, and B's subdirectories get false through children_enabled.
      // When a note is moved, its id is that of the note, so the check only rules out a directory
      // with the same id.
      row.selectable = enabled && directory.id != *selected_id;
    } else {
      row.selectable = enabled;
    }
    // Read before the row is moved into the list.
    const bool children_enabled = row.selectable;
    rows.push_back(std::move(row));
    if (!dir.children) return;
    for (const auto& child : dir.children->directories) append(rows, child, depth + 1, children_enabled);
    // Sorted as a copy, as the store's tree is const here and keeps its own order.
    auto notes = dir.children->notes;
    sort_notes(notes);
    for (const auto& note : notes) {
      // The filter hides notes only; a directory keeps its row even when none of its notes are
      // left.
      if (!context.filtered_out(note.id)) rows.push_back(note_row(note, depth + 1));
    }
  }
};

}  // namespace

// ---- modes -----------------------------------------------------------------

bool NotebookMode::is_overlay() const noexcept {
  switch (kind) {
    case NotebookModeKind::NoteActions:
    case NotebookModeKind::DirectoryActions:
    case NotebookModeKind::Filter:
    case NotebookModeKind::WorkspacePicker:
    case NotebookModeKind::TagPicker:
    case NotebookModeKind::TagColorPicker:
    case NotebookModeKind::Download:
    case NotebookModeKind::MirrorPath:
      return true;
    default:
      return false;
  }
}

bool NotebookMode::is_tree() const noexcept {
  return kind == NotebookModeKind::NoteTree || kind == NotebookModeKind::Numbering || kind == NotebookModeKind::Gateway;
}

// ---- rows ------------------------------------------------------------------

std::string_view TreeItem::id() const noexcept {
  // The spelled-out return type keeps each lambda from returning a copy of the string, which would
  // leave the view dangling. The view points into this row and ends with it, so a caller that
  // rebuilds the rows needs a copy.
  return std::visit(Overload{[](const TreeItemKind::Note& n) -> std::string_view { return n.note.id; },
                             [](const TreeItemKind::Directory& d) -> std::string_view { return d.directory.id; },
                             [](const TreeItemKind::SectionHeader& h) -> std::string_view { return h.id; },
                             [](const TreeItemKind::Workspace& w) -> std::string_view { return w.workspace.id; },
                             [](const TreeItemKind::SharedWorkspace& w) -> std::string_view { return w.workspace.id; },
                             [](const TreeItemKind::ActionButton& b) -> std::string_view { return b.id; }},
                    kind);
}

std::string_view TreeItem::name() const noexcept {
  return std::visit(Overload{[](const TreeItemKind::Note& n) -> std::string_view { return n.note.name; },
                             [](const TreeItemKind::Directory& d) -> std::string_view { return d.directory.name; },
                             [](const TreeItemKind::SectionHeader& h) -> std::string_view { return h.name; },
                             [](const TreeItemKind::Workspace& w) -> std::string_view { return w.workspace.name; },
                             [](const TreeItemKind::SharedWorkspace& w) -> std::string_view { return w.workspace.name; },
                             [](const TreeItemKind::ActionButton& b) -> std::string_view { return b.label; }},
                    kind);
}

const Note* TreeItem::note() const noexcept {
  const auto* row = std::get_if<TreeItemKind::Note>(&kind);
  return row ? &row->note : nullptr;
}

const Directory* TreeItem::directory() const noexcept {
  const auto* row = std::get_if<TreeItemKind::Directory>(&kind);
  return row ? &row->directory : nullptr;
}

// Decided by exclusion: a row kind that is neither note nor directory counts as part of the
// section.
bool TreeItem::in_workspaces_section() const noexcept { return !note() && !directory(); }

std::vector<TreeItem> NotebookContext::flatten(const store::DirectoryItem& dir, std::size_t depth,
                                               bool enabled) const {
  // Taken from the rows of the previous build, which are still in place while the new ones are
  // made.
  const auto* selected = selected_item();
  const FlattenPass pass{*this, selected ? std::optional(selected->id()) : std::nullopt,
                         mode.kind == NotebookModeKind::MoveMode};
  std::vector<TreeItem> rows;
  pass.append(rows, dir, depth, enabled);
  return rows;
}

bool NotebookContext::filtered_out(std::string_view id) const {
  // A filter with an empty name hides nothing. A workspace filter with no ids collected hides
  // every note, and a tag filter hides a note that has no badges.
  if (!tree_filter || tree_filter->name.empty()) return false;
  if (tree_filter->kind == TreeFilter::Kind::Workspace) return !filter_note_ids.contains(id);
  const auto badges = note_tag_badges.find(id);
  return badges == note_tag_badges.end() ||
         std::ranges::find(badges->second, tree_filter->name, &NoteTagBadge::name) == badges->second.end();
}

void NotebookContext::update_items(const store::DirectoryItem& root) {
  if (current_workspace_id) return;
  // The drawn row stays the same note or directory when the rows change
  // around it (a filter hides others, a file comes or goes); only when it
  // is gone does the selection stay at its place.
  const auto* before = selected_item();
  // A copy, as the id is a view into the rows that the next statement replaces.
  const std::string selected_id = before ? std::string(before->id()) : std::string();
  items = flatten(root, 0, true);
  append_workspaces_section();
  // Comes after the workspaces section is added, so that a selected workspace or header row can be
  // found again too.
  keep_selection(selected_id);
}

void NotebookContext::append_workspaces_section() {
  if (!show_workspaces_section) return;
  items.push_back(TreeItem{
      .kind = TreeItemKind::SectionHeader{std::string(kWorkspacesSectionId), "Workspaces", workspaces_collapsed},
      .depth = 0});
  if (workspaces_collapsed) return;
  if (workspaces.empty() && shared_workspaces.empty()) {
    items.push_back(
        TreeItem{.kind = TreeItemKind::ActionButton{std::string(kCreateWorkspaceId), "Create Workspace"}, .depth = 1});
    return;
  }
  // Both kinds are gathered apart from the tree rows, so the sort by name mixes them with each
  // other and leaves the tree alone. With equal names the user's own workspaces come before the
  // shared ones.
  std::vector<TreeItem> section;
  section.reserve(workspaces.size() + shared_workspaces.size());
  for (const auto& workspace : workspaces) {
    section.push_back(TreeItem{.kind = TreeItemKind::Workspace{workspace, false}, .depth = 1});
  }
  for (const auto& workspace : shared_workspaces) {
    section.push_back(TreeItem{.kind = TreeItemKind::SharedWorkspace{workspace, false}, .depth = 1});
  }
  std::ranges::stable_sort(section, {}, &TreeItem::name);
  std::ranges::move(section, std::back_inserter(items));
}

void NotebookContext::keep_selection(std::string_view id) {
  if (!id.empty()) {
    if (const auto row = std::ranges::find(items, id, &TreeItem::id); row != items.end()) {
      tree_state.select(static_cast<std::size_t>(row - items.begin()));
      return;
    }
  }
  // With 7 rows left, a selection at 9 moves to 6 while one at 3 stays at 3. Without rows the
  // selection is cleared, which also keeps size() - 1 from wrapping.
  if (tree_state.selected && *tree_state.selected >= items.size()) {
    tree_state.select(items.empty() ? std::nullopt : std::optional<std::size_t>(items.size() - 1));
  }
}

void NotebookContext::update_items_for_workspace(std::vector<Note> notes) {
  sort_notes(notes);
  // No row is marked as selected and all are selectable, as the mode is not consulted. The tree
  // filter is not applied to these notes either.
  const FlattenPass pass{*this, std::nullopt, false};
  items.clear();
  items.reserve(notes.size());
  for (const auto& note : notes) items.push_back(pass.note_row(note, 0));
  tree_state.select(items.empty() ? std::nullopt : std::optional<std::size_t>(0));
}

// ---- selection -------------------------------------------------------------

const TreeItem* NotebookContext::selected_item() const noexcept {
  return tree_state.selected && *tree_state.selected < items.size() ? &items[*tree_state.selected] : nullptr;
}

void NotebookContext::select_item(std::string_view id) {
  const auto row = std::ranges::find(items, id, &TreeItem::id);
  if (row != items.end()) tree_state.select(static_cast<std::size_t>(row - items.begin()));
}

void NotebookContext::select_next(std::size_t n) {
  if (items.empty()) return;
  // With 10 rows, 2 selected and n = 5 the walk starts at 7 and goes down to the first selectable
  // row; if there is none, the selection stays. The saturating sum keeps a huge n from wrapping
  // round to the top. With nothing selected the walk starts at row n.
  const auto start = std::min(tree_state.selected ? saturating_add(*tree_state.selected, n) : n, items.size() - 1);
  for (auto i = start; i < items.size(); ++i) {
    if (items[i].selectable) {
      tree_state.select(i);
      return;
    }
  }
}

void NotebookContext::select_prev(std::size_t n) {
  if (items.empty()) return;
  // The indices are unsigned, so the step stops at 0: from row 3 with n = 5 the walk starts at row
  // 0.
  const auto from = tree_state.selected ? (*tree_state.selected > n ? *tree_state.selected - n : 0) : 0;
  // The condition tests i before lowering it, so the body runs from the starting row down to row 0
  // and the counter is not used after it wraps. The minimum covers a selection left beyond the
  // last row.
  for (auto i = std::min(from, items.size() - 1) + 1; i-- > 0;) {
    if (items[i].selectable) {
      tree_state.select(i);
      return;
    }
  }
}

void NotebookContext::select_first_selectable() {
  const auto row = std::ranges::find_if(items, &TreeItem::selectable);
  if (row != items.end()) tree_state.select(static_cast<std::size_t>(row - items.begin()));
}

void NotebookContext::select_last_selectable() {
  for (auto i = items.size(); i-- > 0;) {
    if (items[i].selectable) {
      tree_state.select(i);
      return;
    }
  }
}

void NotebookContext::select_next_directory() {
  const auto after = tree_state.selected.value_or(0);
  // Empty rows need no check here, unlike in select_previous_directory, where size() - 1 would
  // wrap.
  for (auto i = saturating_add(after, 1); i < items.size(); ++i) {
    if (items[i].selectable && items[i].directory()) {
      tree_state.select(i);
      return;
    }
  }
}

void NotebookContext::select_previous_directory() {
  if (items.empty()) return;
  const auto selected = tree_state.selected;
  const auto start = std::min(selected ? (*selected > 0 ? *selected - 1 : 0) : 0, items.size() - 1);
  for (auto i = start + 1; i-- > 0;) {
    if (items[i].selectable && items[i].directory()) {
      tree_state.select(i);
      return;
    }
  }
}

// ---- search ----------------------------------------------------------------

std::vector<std::size_t> NotebookContext::filtered_tree_indices() const {
  // Filled in ascending order, which the binary searches in the selection methods rely on.
  std::vector<std::size_t> matches;
  if (search_query.empty()) {
    matches.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) matches[i] = i;
    return matches;
  }
  const auto query = lowered(search_query);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (contains_lowered(items[i].name(), query)) matches.push_back(i);
  }
  return matches;
}

void NotebookContext::ensure_search_selection_visible() {
  if (search_query.empty()) return;
  // A selected row that matches stays, found without a walk over every row
  // (this runs before every drawing).
  if (tree_state.selected && *tree_state.selected < items.size() &&
      contains_lowered(items[*tree_state.selected].name(), lowered(search_query))) {
    return;
  }
  ensure_search_selection_visible(filtered_tree_indices());
}

void NotebookContext::ensure_search_selection_visible(const std::vector<std::size_t>& matches) {
  if (search_query.empty()) return;
  if (matches.empty()) {
    tree_state.select(std::nullopt);
    return;
  }
  // A selection that is still among the matches stays; otherwise the first match takes it.
  // `matches` must be ascending and belong to the current rows.
  if (!tree_state.selected || !std::ranges::binary_search(matches, *tree_state.selected)) {
    tree_state.select(matches.front());
  }
}

void NotebookContext::select_first_filtered() {
  // Goes by the name alone and does not look at whether the row is selectable; with an empty query
  // this is row 0.
  const auto matches = filtered_tree_indices();
  tree_state.select(matches.empty() ? std::nullopt : std::optional(matches.front()));
}

void NotebookContext::select_last_filtered() {
  const auto matches = filtered_tree_indices();
  tree_state.select(matches.empty() ? std::nullopt : std::optional(matches.back()));
}

void NotebookContext::move_among_matches(bool next) {
  const auto matches = filtered_tree_indices();
  if (matches.empty()) {
    tree_state.select(std::nullopt);
    return;
  }
  // With matches 2, 5 and 9 and row 5 selected, next gives 9 and previous gives 2. With row 4
  // selected the bound is 5, which is not the selected row, so the first match, 2, is taken. With
  // nothing selected `at` is the end, and the test below stops before reading either value.
  const auto at = tree_state.selected ? std::ranges::lower_bound(matches, *tree_state.selected) : matches.end();
  if (at == matches.end() || *at != *tree_state.selected) {
    tree_state.select(matches.front());
    return;
  }
  if (next) {
    tree_state.select(std::next(at) == matches.end() ? *at : *std::next(at));
  } else {
    tree_state.select(at == matches.begin() ? *at : *std::prev(at));
  }
}

// ---- editors ---------------------------------------------------------------

void NotebookContext::open_note(std::string note_id, std::string_view content, std::optional<std::string> file_hash) {
  // Opening a note again (a second tab, the tree's Enter) must not throw
  // away what was typed and not yet saved; the save writes it as usual.
  if (const auto kept = editors.find(note_id); kept != editors.end() && kept->second.dirty) return;
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Both "a\nb" and "a\nb\n" give the rows "a" and "b"; last_break records the difference. A
  // carriage return is dropped only in front of a line feed, so one at the very end of the text
  // stays.
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    auto line = content.substr(start, end - start);
    if (end < content.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  // Empty content still gives the text area one empty row.
  if (lines.empty()) lines.emplace_back();
  TextArea area(lines);
  // Taken from the text area and not from `content`, as mark_changed_dirty compares it with the
  // area's text. A file with CRLF line breaks would otherwise count as changed as soon as it is
  // opened. It must also be read before the area is moved away below.
  std::string text = area.text();
  // Replaces an unmodified editor as a whole, so its cached highlights and its record of a failed
  // save go too.
  editors.insert_or_assign(std::move(note_id), EditorItem{.textarea = std::move(area),
                                                          .saved_text = std::move(text),
                                                          .file_hash = std::move(file_hash),
                                                          .last_break = content.ends_with('\n')});
}

const Note* NotebookContext::focused_note() const {
  return active_tab && *active_tab < tabs.size() ? &tabs[*active_tab].note : nullptr;
}

const EditorItem* NotebookContext::try_get_editor() const {
  const auto* note = focused_note();
  if (!note) return nullptr;
  const auto editor = editors.find(note->id);
  return editor == editors.end() ? nullptr : &editor->second;
}

EditorItem* NotebookContext::try_get_editor_mut() {
  // The cast is allowed because this object is not const here; the lookup itself lives in one
  // place.
  return const_cast<EditorItem*>(std::as_const(*this).try_get_editor());
}

void NotebookContext::mark_dirty() {
  if (auto* editor = try_get_editor_mut()) editor->dirty = true;
}

void NotebookContext::invalidate_highlights() {
  if (auto* editor = try_get_editor_mut()) editor->highlights.reset();
}

void NotebookContext::mark_clean(std::string_view note_id) {
  // Clears the flag only: while the text still differs from saved_text, the next
  // mark_changed_dirty sets it again.
  if (const auto editor = editors.find(note_id); editor != editors.end()) editor->second.dirty = false;
}

void NotebookContext::mark_changed_dirty() {
  for (auto& [id, editor] : editors) {
    // The flag is tested first, so the text of an editor already marked is not built. Nothing is
    // cleared here: an editor typed back to its saved text stays marked.
    if (!editor.dirty && editor.textarea.text() != editor.saved_text) editor.dirty = true;
  }
}

}  // namespace mw::tui
