#pragma once

// The notebook screen's own state: the flattened rows of the store's
// directory tree with their markers, the selections of every menu and
// picker, the screen mode, the tree search and filter, the workspaces
// section and the open editors, one per note.
//
// The store (core/state) owns the notes, the tree and the note-tree or
// editor sub-state; after each of its steps the transition follow-up brings
// this record in line, and the views draw from it. Nothing here waits or
// fails: moves past the ends stop there, operations without a focused
// editor do nothing.

#include "core/data/note.hpp"
#include "core/data/tag.hpp"
#include "core/data/team.hpp"
#include "core/error/error.hpp"
#include "core/event/keymap.hpp"
#include "core/state/directory_item.hpp"
#include "core/state/notebook_state.hpp"
#include "tui/context/action.hpp"
#include "tui/context/key_input.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/text_area.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mw::tui {

enum class NotebookModeKind : std::uint8_t {
  NoteTree,
  Numbering,
  Gateway,
  NoteActions,
  DirectoryActions,
  Filter,
  MoveMode,
  ReorderMode,
  Search,
  WorkspacePicker,
  TagPicker,
  TagColorPicker,
  Download,
  MirrorPath,
  EditorNormal,
  EditorInsert,
  Preview,
  Terminal,
};

struct NotebookMode {
  NotebookModeKind kind = NotebookModeKind::NoteTree;
  bool idle = true;  // EditorNormal: no count or operator pending

  NotebookMode() = default;
  NotebookMode(NotebookModeKind k) : kind(k) {}  // NOLINT: most modes carry nothing
  [[nodiscard]] static NotebookMode editor_normal(bool idle) {
    NotebookMode mode(NotebookModeKind::EditorNormal);
    mode.idle = idle;
    return mode;
  }

  // The menus and pickers drawn over any screen; they keep the keys even
  // when another screen is active.
  [[nodiscard]] bool is_overlay() const noexcept;
  // The tree itself, without a menu open.
  [[nodiscard]] bool is_tree() const noexcept;

  // `idle` counts only for EditorNormal.
  friend bool operator==(const NotebookMode& a, const NotebookMode& b) noexcept {
    return a.kind == b.kind && (a.kind != NotebookModeKind::EditorNormal || a.idle == b.idle);
  }
};

// The note tree's active filter: notes of one workspace or one tag.
struct TreeFilter {
  enum class Kind : std::uint8_t { Workspace, Tag };
  Kind kind = Kind::Tag;
  std::string name;
  friend bool operator==(const TreeFilter&, const TreeFilter&) = default;
};

// A tag shown beside a note's row.
struct NoteTagBadge {
  std::string name;
  std::optional<std::string> color;
  friend bool operator==(const NoteTagBadge&, const NoteTagBadge&) = default;
};

// One row of the workspace picker.
struct WorkspaceItem {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  bool assigned = false;  // the note is in this workspace
  friend bool operator==(const WorkspaceItem&, const WorkspaceItem&) = default;
};

// One row of the tag picker.
struct TagItem {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> description;
  bool assigned = false;  // the note has this tag
  std::optional<std::string> icon;
  friend bool operator==(const TagItem&, const TagItem&) = default;
};

// What a row of the tree shows.
struct TreeItemKind {
  struct Note {
    mw::Note note;
    friend bool operator==(const Note&, const Note&) = default;
  };
  struct Directory {
    mw::Directory directory;
    bool expanded = false;  // its children are loaded and listed below it
    friend bool operator==(const Directory&, const Directory&) = default;
  };
  struct SectionHeader {
    std::string id;
    std::string name;
    bool collapsed = false;
    friend bool operator==(const SectionHeader&, const SectionHeader&) = default;
  };
  struct Workspace {
    WorkspaceData workspace;
    bool opened = false;  // the workspace being viewed
    friend bool operator==(const Workspace&, const Workspace&) = default;
  };
  struct SharedWorkspace {
    SharedWorkspaceData workspace;
    bool opened = false;
    friend bool operator==(const SharedWorkspace&, const SharedWorkspace&) = default;
  };
  struct ActionButton {
    std::string id;
    std::string label;
    friend bool operator==(const ActionButton&, const ActionButton&) = default;
  };
  using Value = std::variant<Note, Directory, SectionHeader, Workspace, SharedWorkspace, ActionButton>;
};

struct TreeItem {
  TreeItemKind::Value kind;
  std::vector<NoteTagBadge> tag_badges;  // note rows only
  std::size_t depth = 0;
  // The row's id was the selected row's id when the rows were built; in
  // move mode this marks the row being moved.
  bool selected = false;
  bool selectable = true;
  bool cloud_only = false;
  bool sync_disabled = false;

  // The note's or directory's id, the workspace's id, or the header's or
  // button's own id.
  [[nodiscard]] std::string_view id() const noexcept;
  // The note's name (not its alias), the directory's, header's or
  // workspace's name, or the button's label.
  [[nodiscard]] std::string_view name() const noexcept;
  [[nodiscard]] const Note* note() const noexcept;
  [[nodiscard]] const Directory* directory() const noexcept;
  // A row of the workspaces section: header, workspace, team workspace or
  // button.
  [[nodiscard]] bool in_workspaces_section() const noexcept;

  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};

// What the editor drawing keeps of one editor's text between frames (its
// highlights and rendered preview; tui/context/editor_caches).
struct HighlightCache;

struct EditorItem {
  TextArea textarea;
  // None: the editor drawing computes it again. Every edit drops it.
  std::shared_ptr<HighlightCache> highlights;
  bool dirty = false;  // unsaved changes
  // The text as loaded or last saved. Typing in insert mode marks nothing
  // until the mode is left, so a quit compares against this instead.
  std::string saved_text;
  // The hash of the file's whole text as the editor last read or wrote it;
  // a save finding another text there keeps the file and writes a conflict
  // copy. None for a note without a file here, which is saved unchecked.
  std::optional<std::string> file_hash;
  // Set while the last save of the text failed: the file of the recovery
  // folder that holds the text as it was then.
  std::optional<std::filesystem::path> kept_in;
  // Set while the note's last save failed.
  bool save_failed = false;
  // Whether the text read ended with a line break, which the editor does
  // not show and every save writes back; fixed when the text is read, as a
  // text saved since may end in a line break of its own (an empty last
  // line). None: the file's as it is at the save.
  std::optional<bool> last_break;
};

// One entry of the tag colour palette.
struct TagColor {
  std::string_view name;
  std::string_view value;
};

inline constexpr std::array<TagColor, 8> kTagColors{{{"Emerald", "#10B981"},
                                                      {"Sky", "#0EA5E9"},
                                                      {"Violet", "#8B5CF6"},
                                                      {"Rose", "#F43F5E"},
                                                      {"Amber", "#F59E0B"},
                                                      {"Teal", "#14B8A6"},
                                                      {"Indigo", "#6366F1"},
                                                      {"Pink", "#EC4899"}}};

// The note actions menu: the full list, and the short one of a note that
// lives only in the cloud.
inline constexpr std::array<std::string_view, 12> kNoteActions{
    "Rename note",    "Set alias",     "Toggle pin",  "Add to workspace", "Manage tags",     "Share to team",
    "Create mirror",  "Toggle sync",   "Remove note", "Version History",  "Show note info",  "Close"};
inline constexpr std::array<std::string_view, 4> kCloudOnlyNoteActions{"Download to device", "Version History",
                                                                       "Show note info", "Close"};
inline constexpr std::array<std::string_view, 6> kDirectoryActions{
    "Add note", "Add directory", "Rename directory", "Remove directory", "Show directory info", "Close"};

inline constexpr std::string_view kWorkspacesSectionId = "__section_workspaces__";
inline constexpr std::string_view kCreateWorkspaceId = "__action_create_workspace__";

struct NotebookContext {
  ListState tree_state{0, 0};
  ListState filter_state;
  ListState note_actions_state;
  ListState directory_actions_state;
  ListState workspace_picker_state;
  ListState tag_picker_state;
  ListState color_picker_state;
  ListState download_state;
  ListState mirror_path_state;
  std::optional<std::size_t> active_tab;  // index into `tabs`
  std::optional<TreeFilter> tree_filter;
  // The notes a named workspace filter keeps (a tag filter goes by the
  // tags shown beside the notes); the rest are not shown.
  std::set<std::string, std::less<>> filter_note_ids;
  std::vector<TreeItem> items;
  std::string search_query;
  std::size_t search_cursor = 0;  // in characters
  std::vector<std::string> filter_tags;
  std::vector<std::string> filter_workspaces;
  std::vector<WorkspaceItem> workspace_items;
  std::vector<TagItem> tag_items;
  std::vector<std::string> download_paths;
  std::vector<std::string> mirror_paths;
  std::string notes_directory;
  // Where the default notes folder lies: the configuration directory.
  std::optional<std::filesystem::path> data_dir;
  std::vector<store::Tab> tabs;
  std::string note_display_mode = "alias";
  std::vector<WorkspaceData> workspaces;
  std::vector<SharedWorkspaceData> shared_workspaces;
  std::optional<std::string> pending_tag_name;
  std::optional<std::string> download_note_id;
  std::optional<std::string> mirror_note_id;
  // The note the tag or workspace picker was opened on from the note menu;
  // none for the picker of every workspace.
  std::optional<std::string> picker_note_id;
  // The last text yanked in any editor, handed to the next opened one.
  std::optional<std::string> yank_register;
  std::optional<std::string> current_workspace_id;  // none: the directory tree
  std::set<std::string, std::less<>> cloud_only_ids;
  std::set<std::string, std::less<>> sync_disabled_ids;
  std::map<std::string, EditorItem, std::less<>> editors;  // by note id
  std::map<std::string, std::vector<NoteTagBadge>, std::less<>> note_tag_badges;
  std::uint16_t tree_width = 45;
  std::uint16_t preview_height = 0;
  std::uint16_t preview_scroll = 0;
  bool show_line_numbers = true;
  bool show_tree = true;
  bool yank_linewise = false;
  bool show_workspaces_section = false;
  bool workspaces_collapsed = false;
  NotebookMode mode;
  std::optional<NotebookMode> return_mode;
  // Where yanked text goes beyond the register (the system clipboard);
  // empty: nowhere. A failure is Io, its text for the user.
  std::function<Result<void>(std::string_view text)> copy_to_clipboard;

  // ---- rows
  // The rows of the store's tree, then the workspaces section when shown;
  // nothing changes while a workspace is being viewed. The selection stays
  // on its row's id, or at its index (within the rows) when that is gone.
  void update_items(const store::DirectoryItem& root);
  // The rows of one directory item at `depth`; `enabled` is false below the
  // directory being moved.
  [[nodiscard]] std::vector<TreeItem> flatten(const store::DirectoryItem& dir, std::size_t depth, bool enabled) const;
  // The notes of one workspace in place of the tree; row 0 selected.
  void update_items_for_workspace(std::vector<Note> notes);

  // ---- selection
  // The row at the tree selection, when it lies inside `items`.
  [[nodiscard]] const TreeItem* selected_item() const noexcept;
  // Whether the selected row is a note that lives only in the cloud, whose
  // actions menu is the short one.
  [[nodiscard]] bool selected_note_cloud_only() const noexcept;
  // The note actions menu's rows for the selected row (the full list with
  // nothing selected).
  [[nodiscard]] std::span<const std::string_view> note_action_rows() const noexcept;
  // The first row with `id`; unchanged when none has it.
  void select_item(std::string_view id);
  // By `n` rows to the nearest selectable row on that side.
  void select_next(std::size_t n);
  void select_prev(std::size_t n);
  // The first, the last selectable row.
  void select_first_selectable();
  void select_last_selectable();
  // The first selectable directory row after the selected one (after row 0
  // with nothing selected).
  void select_next_directory();
  // The last selectable directory row at or before the row above the
  // selected one; with nothing selected only row 0 counts.
  void select_previous_directory();

  // ---- search
  // The rows whose lower-cased name holds the lower-cased query, in order;
  // every row for an empty query.
  [[nodiscard]] std::vector<std::size_t> filtered_tree_indices() const;
  void ensure_search_selection_visible();
  // The same with the matches already in hand.
  void ensure_search_selection_visible(const std::vector<std::size_t>& matches);
  void select_first_filtered();
  void select_last_filtered();

  // Whether the tree filter hides the note `id`.
  [[nodiscard]] bool filtered_out(std::string_view id) const;

  // ---- editors
  // An editor of `content` for `note_id`, read from a file whose text has
  // `file_hash` (none: no file). An editor of that note holding unsaved
  // changes is kept as it is, so nothing typed is lost.
  void open_note(std::string note_id, std::string_view content, std::optional<std::string> file_hash = std::nullopt);
  // The editor of the focused tab's note, if it has one.
  [[nodiscard]] const EditorItem* try_get_editor() const;
  [[nodiscard]] EditorItem* try_get_editor_mut();
  // The focused tab's note.
  [[nodiscard]] const Note* focused_note() const;
  void mark_dirty();
  void invalidate_highlights();
  // Of `note_id`'s editor, focused or not.
  void mark_clean(std::string_view note_id);
  // Marks modified every editor whose text differs from its `saved_text`,
  // in whatever mode it is.
  void mark_changed_dirty();

  // ---- formatting (insert mode); each marks the note modified
  void insert_bold();
  void insert_italic();
  void insert_strikethrough();
  void insert_link();
  void toggle_checkbox();
  // Replaces the cursor's line by `text` (its old content into the yank
  // buffer) and puts the cursor at min(`column`, length of `text`).
  static void replace_current_line(EditorItem& editor, std::size_t row, std::string_view text, std::size_t column);
  // The focused editor's yank buffer into the register and, unless the
  // note is encrypted, onto the system clipboard.
  void update_yank();
  // The register into the focused editor's yank buffer.
  void apply_yank();

  // ---- keys
  // The screen's key map: one answer per key, never waiting. `home`
  // expands "~" in the path hints.
  [[nodiscard]] Action consume(const KeyInput& key, const std::optional<std::filesystem::path>& home = std::nullopt);
  // The key-help group of the screen's own overlay modes.
  [[nodiscard]] static std::optional<std::vector<KeymapGroup>> tui_keymap(const NotebookMode& mode);
  // The tree's keys that this screen handles before the store does
  // (filters, settings, the workspace left), shown under the store's own.
  [[nodiscard]] KeymapGroup tree_screen_keys() const;

 private:
  // The row with `id` selected; without one, the index kept within the rows.
  void keep_selection(std::string_view id);
  void append_workspaces_section();
  void mark_modified();
  [[nodiscard]] Action consume_tree(const KeyInput& key);
  [[nodiscard]] Action consume_note_actions(const KeyInput& key);
  [[nodiscard]] Action consume_directory_actions(const KeyInput& key);
  [[nodiscard]] Action consume_filter(const KeyInput& key);
  [[nodiscard]] Action consume_search(const KeyInput& key);
  [[nodiscard]] Action consume_workspace_picker(const KeyInput& key);
  [[nodiscard]] Action consume_tag_picker(const KeyInput& key);
  [[nodiscard]] Action consume_color_picker(const KeyInput& key);
  [[nodiscard]] Action consume_path_picker(const KeyInput& key, bool download,
                                          const std::optional<std::filesystem::path>& home);
  [[nodiscard]] Action consume_editor_normal(const KeyInput& key);
  [[nodiscard]] Action consume_editor_insert(const KeyInput& key);
  [[nodiscard]] Action consume_preview(const KeyInput& key);
  // Search navigation: next or previous among the matches.
  void move_among_matches(bool next);
};

namespace textarea {

// Wraps the selection in `prefix` and `suffix`, or inserts the pair with
// the cursor between them.
void wrap_or_insert(EditorItem& editor, std::string_view prefix, std::string_view suffix);
// The text of `area` from `start` up to `end`, rows joined by "\n"; rows
// and columns past the text give nothing.
[[nodiscard]] std::string get_selected_text(const TextArea& area, TextPosition start, TextPosition end);
// To the first character of the cursor's line that is not white space.
void move_cursor_to_line_non_empty_start(EditorItem& editor);

}  // namespace textarea

}  // namespace mw::tui
