#pragma once

// The sidebar tree's state on the GUI thread: one full load from the
// providers into its caches, the workspace and tag filter, the search, the
// drawn rows, and the changes it shows at once and has the provider
// confirm afterwards.
//
// Every full load and every filter application takes a generation; an
// answer that is no longer the latest is dropped, so the newest load is the
// one shown whatever order the answers come in. A failed load keeps what
// was shown. The notes' sync flags are looked up one by one after the rows
// are shown, filling in as they arrive; a note whose lookup failed stays
// unknown until its menu asks again.
//
// Changes the tree makes (pins, renames, moves) are shown at once and
// confirmed one after another through one queue. A failure undoes its own
// change by hand only while nothing else changed the tree since; otherwise
// the tree is loaded again once the queue is empty.
//
// A folder opens with its children from the cached items, or, before any
// full load, fetched on their own with a loading row meanwhile; a fetch
// answered after the folder closed, after a full load or after a newer
// fetch is dropped, and a failed one shows as such until the next opening
// asks again. Renames and moves in the cache show at once.
//
// The menus' actions never present anything: each records the item
// concerned and raises the flag of the sheet it asks for, or hands the
// note to the owner's callback when the owner gave one.
//
// What the sheets, alerts and drops then do goes through the same queue:
// creating, renaming, moving, reordering, deleting, the alias and the sync
// flag. A move shows at once; a rename shows at once and goes back on
// failure; the rest end with a full load. The delete alert acts on the
// item it was opened for and the sync alert sends the state it showed,
// whatever changed while they were open.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/platform/clock.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/tree/model/tree_edits.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/model/tree_order.hpp"
#include "desktop/views/tree/tree_row_model.hpp"

namespace mw::views::sheets {
class NoteDisplayPreferences;
}

namespace mw::views::tree {

// What the tree reads and changes the notebook through; each outlives the
// controller.
struct NoteTreeProviders {
  state::NoteDataProvider& notes;
  state::FilterDataProvider& filters;
  state::WorkspaceDataProvider& workspaces;
};

// Whether a note with an alias shows its file name after it (the note
// display preferences).
using ShowFilename = std::function<bool(const std::string& note_id)>;

// What the tree's owner does with a note in place of the tree: selecting
// it, and the tree's own sheets, which give way to a callback that is set.
// "Info" has no sheet of the tree's own.
struct TreeOwnerCallbacks {
  using NoteAction = std::function<void(const models::Note&)>;
  NoteAction on_select_note;
  NoteAction on_manage_tags;
  NoteAction on_manage_workspaces;
  NoteAction on_view_info;
  NoteAction on_view_version_history;
  NoteAction on_share_to_team;
  NoteAction on_edit_alias;
};

// A sheet or confirmation the tree asks for.
enum class TreeSheet : std::uint8_t {
  create_note,
  create_directory,
  note_rename,
  directory_rename,
  delete_confirmation,
  sync_confirmation,
  move,
  tag_picker,
  workspace_picker,
  version_history,
  share_to_team,
  alias,
};

class NoteTreeController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* rows READ rows CONSTANT)
  // From construction until the first full load has ended, either way.
  Q_PROPERTY(bool isInitialLoading READ is_initial_loading NOTIFY isInitialLoadingChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  // A workspace filter's note ids are being looked up.
  Q_PROPERTY(bool isLoadingFilter READ is_loading_filter NOTIFY isLoadingFilterChanged)
  Q_PROPERTY(QString searchText READ search_text WRITE set_search_text NOTIFY searchTextChanged)
  Q_PROPERTY(bool hasRootDirectory READ has_root_directory NOTIFY treeLoaded)
  // "blank" (the first load runs), "error", "empty" (nothing to list),
  // "noMatches" (the search finds nothing) or "list".
  Q_PROPERTY(QString content READ content NOTIFY contentChanged)
  // "" when nothing is selected.
  Q_PROPERTY(QString selectedItemId READ selected_item_id_text NOTIFY selectedItemIdChanged)
  // Moves on whenever the notes' tags, file-name preferences or sync flags,
  // the selection or the open folders change: what the rows read through
  // the functions below is to be read again.
  Q_PROPERTY(int cachesRevision READ caches_revision NOTIFY cachesRevisionChanged)
  // The active filter's parts as the filter bar shows them, null when
  // absent: {id, name, color (left out when none), isShared, icon}.
  Q_PROPERTY(QVariant filterWorkspace READ filter_workspace NOTIFY activeFilterChanged)
  Q_PROPERTY(QVariant filterTag READ filter_tag NOTIFY activeFilterChanged)

  // What the menus' actions recorded; null until one did.
  // {id, kind: "note" or "directory", fields}.
  Q_PROPERTY(QVariant contextItem READ context_item_value NOTIFY contextChanged)
  // A note's fields as noteFields gives them, a folder's as folderFields.
  Q_PROPERTY(QVariant contextNote READ context_note_value NOTIFY contextChanged)
  Q_PROPERTY(QVariant contextDirectory READ context_directory_value NOTIFY contextChanged)
  // The create sheets' folder id; null when no root folder was loaded.
  Q_PROPERTY(QVariant contextDirectoryId READ context_directory_id_value NOTIFY contextChanged)
  Q_PROPERTY(QString newItemName READ new_item_name WRITE set_new_item_name NOTIFY newItemNameChanged)
  Q_PROPERTY(QVariant syncConfirmationNote READ sync_confirmation_note_value NOTIFY contextChanged)
  Q_PROPERTY(bool syncConfirmationNewState READ sync_confirmation_new_state NOTIFY contextChanged)
  // The move sheet's folders, the root first: [{id, name}].
  Q_PROPERTY(QVariantList moveDirectories READ move_directories_value NOTIFY contextChanged)

  // The sheets and confirmations asked for; a sheet sets its own false
  // when it closes.
  Q_PROPERTY(bool showingCreateNote MEMBER showing_create_note_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingCreateDirectory MEMBER showing_create_directory_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingNoteRenameSheet MEMBER showing_note_rename_sheet_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingDirectoryRenameSheet MEMBER showing_directory_rename_sheet_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingDeleteConfirmation MEMBER showing_delete_confirmation_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingSyncConfirmation MEMBER showing_sync_confirmation_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingMoveSheet MEMBER showing_move_sheet_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingTagPicker MEMBER showing_tag_picker_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingWorkspacePicker MEMBER showing_workspace_picker_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingVersionHistory MEMBER showing_version_history_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingShareToTeam MEMBER showing_share_to_team_ NOTIFY showingChanged)
  Q_PROPERTY(bool showingAliasSheet MEMBER showing_alias_sheet_ NOTIFY showingChanged)

  // The create sheet: busy while the notebook creates; its error line (""
  // when none); whether Create may be pressed; why not when there is no
  // folder to create in yet ("" otherwise).
  Q_PROPERTY(bool isCreatingItem READ is_creating_item NOTIFY createItemChanged)
  Q_PROPERTY(QString createItemError READ create_item_error_text NOTIFY createItemChanged)
  Q_PROPERTY(bool canCreateItem READ can_create_item NOTIFY createItemChanged)
  Q_PROPERTY(QString createItemHint READ create_item_hint NOTIFY createItemChanged)
  // The rename sheet (a sheets::RenameSheetController) while a rename
  // flag is raised, the alias sheet (a sheets::NoteAliasSheet) while the
  // alias flag is; null otherwise.
  Q_PROPERTY(QObject* renameSheet READ rename_sheet NOTIFY renameSheetChanged)
  Q_PROPERTY(QObject* aliasSheet READ alias_sheet NOTIFY aliasSheetChanged)
  // The delete alert's words, for the item it was opened on.
  Q_PROPERTY(QString deleteAlertTitle READ delete_alert_title NOTIFY deleteAlertChanged)
  Q_PROPERTY(QString deleteAlertMessage READ delete_alert_message NOTIFY deleteAlertChanged)
  Q_PROPERTY(QString deleteButtonText READ delete_button_text NOTIFY deleteAlertChanged)
  // The sync alert's words, for syncConfirmationNote and the state shown.
  Q_PROPERTY(QString syncAlertTitle READ sync_alert_title NOTIFY contextChanged)
  Q_PROPERTY(QString syncAlertMessage READ sync_alert_message NOTIFY contextChanged)
  Q_PROPERTY(QString syncButtonText READ sync_button_text NOTIFY contextChanged)
  // The "Cannot Move" alert's message, "" when none.
  Q_PROPERTY(QString dropError READ drop_error_text NOTIFY dropErrorChanged)
  // The row under a drag, "" when none: it shows the drop highlight.
  Q_PROPERTY(QString dropTargetId READ drop_target_id_text NOTIFY dropTargetIdChanged)

 public:
  // A mutation's provider step, run when every one queued before it ended.
  using MutationStep = std::function<QCoro::Task<void>()>;

  NoteTreeController(NoteTreeProviders providers, ShowFilename show_filename, QObject* parent = nullptr);
  NoteTreeController(NoteTreeProviders providers, ShowFilename show_filename, TreeOwnerCallbacks callbacks,
                     QObject* parent = nullptr);
  ~NoteTreeController() override;
  NoteTreeController(const NoteTreeController&) = delete;
  NoteTreeController& operator=(const NoteTreeController&) = delete;

  // The full load: the root, the items, the notes' tags, every tag and
  // workspace, then the rows shown and the active filter applied. Ends
  // when the rows are shown; the sync lookups go on after it. Failures end
  // in `error`, the caches as they were.
  QCoro::Task<void> load_tree();
  // load_tree, not awaited: the view's first showing, a retry, a refresh.
  Q_INVOKABLE void reload();

  // A tree to show before the first load: the root's children, closed,
  // the initial loading ended. Their items are not cached, so a folder
  // opened before a full load has its children fetched. Nothing for no
  // items.
  void show_initial_tree(models::Directory root, const std::vector<models::TreeItem>& items);

  // Makes `filter` the active one, looks up its workspace's note ids when
  // it has a workspace, and shows the rows that pass.
  QCoro::Task<void> apply_filter(NoteFilter filter);
  [[nodiscard]] const NoteFilter& active_filter() const noexcept { return filter_; }
  // A different filter is applied, not awaited; the same one does nothing.
  void set_active_filter(NoteFilter filter);

  [[nodiscard]] QString search_text() const { return search_text_; }
  void set_search_text(const QString& text);

  // The folders shown open; the rows follow at once. Their children come
  // from the cached items.
  void set_expanded_directories(IdSet expanded);
  [[nodiscard]] const IdSet& expanded_directories() const noexcept { return expanded_; }
  [[nodiscard]] const IdSet& loading_directories() const noexcept { return loading_; }

  // Opens or closes the folder node with `folder_id`; nothing for another
  // id. Opening gives it its children (load_children); closing keeps them.
  void toggle_expansion(const std::string& folder_id);
  Q_INVOKABLE void toggleExpansion(const QString& folder_id) { toggle_expansion(folder_id.toStdString()); }
  // The folder's children: from the cached items when there are any (no
  // provider call), else fetched, with the loading row until they come.
  // Ends when they are hung in, or dropped.
  QCoro::Task<void> load_children(TreeNode folder);
  // Hangs `children` in as those of the folder node `folder_id`; the rows
  // follow.
  void set_children(std::vector<TreeNode> children, const std::string& folder_id);
  // Open folders whose last fetch failed.
  [[nodiscard]] const IdSet& failed_directories() const noexcept { return failed_; }

  // A tap on a row: it is selected; a note goes to the owner's
  // on_select_note, a folder opens or closes.
  void select_node(const std::string& node_id);
  Q_INVOKABLE void selectNode(const QString& node_id) { select_node(node_id.toStdString()); }
  // The owner opened another note (or none): the tree marks it without
  // handing it back.
  void show_selected(const std::optional<std::string>& node_id);
  [[nodiscard]] const std::optional<std::string>& selected_item_id() const noexcept { return selected_; }

  // The keyboard over the drawn rows. The arrows move only the mark, over
  // notes and folders (placeholders are passed over): Down and Up to the
  // next and previous row, the first or last when none is marked; Left
  // closes an open folder, else goes to the folder the row is in; Right
  // opens a closed folder, else goes to an open one's first row; Home and
  // End to the first and last row drawn. Return is a tap on the marked
  // row; Delete asks to delete it.
  Q_INVOKABLE void selectNextRow() { step_selection(1); }
  Q_INVOKABLE void selectPreviousRow() { step_selection(-1); }
  Q_INVOKABLE void selectFirstRow() { select_from_end(1); }
  Q_INVOKABLE void selectLastRow() { select_from_end(-1); }
  Q_INVOKABLE void collapseOrSelectParent();
  Q_INVOKABLE void expandOrSelectFirstChild();
  Q_INVOKABLE void openSelected();
  Q_INVOKABLE void confirmDeleteSelected();
  // The marked row's place among the drawn rows, or -1 when it is not drawn.
  Q_INVOKABLE int selectedRowIndex() const;

  // The rename shown at once: every node through `transform` (a note or a
  // folder rename, stamped now), the top level in order again, the rows
  // drawn anew. The cached item changes with it, so a folder built again
  // from the cache shows the new name.
  void rename_in_tree(const std::string& id, const std::string& name, RenameTransform transform);
  // Moves the note, or folder, in the cached items and builds the tree
  // again from them; answers where it was, none when it is not cached (or
  // nothing was loaded yet), in which case nothing changes.
  std::optional<std::string> move_note_in_cache(const std::string& id, const std::string& to_directory);
  std::optional<std::string> move_directory_in_cache(const std::string& id, const std::string& to_parent);
  // The tree built again from the cached items, open folders kept open.
  void rebuild_tree_from_cache();

  // The wall clock that stamps renames; the machine's unless set.
  void set_clock(const platform::Clock& clock) { clock_ = &clock; }
  void set_owner_callbacks(TreeOwnerCallbacks callbacks) { callbacks_ = std::move(callbacks); }
  // Where the alias sheet keeps the file-name choice; without one the
  // choices last as long as the tree. Outlives the controller.
  void set_display_preferences(sheets::NoteDisplayPreferences& preferences) { preferences_ = &preferences; }

  // The menus' actions.
  // Proposes the flag opposite to the known one (on when unknown).
  void request_sync_toggle(const models::Note& note);
  void show_tag_picker(const models::Note& note);
  void show_workspace_picker(const models::Note& note);
  void show_share_to_team(const models::Note& note);
  void show_version_history(const models::Note& note);
  void show_alias_editor(const models::Note& note);
  // The owner's on_view_info only.
  void view_info(const models::Note& note);
  void start_rename(const models::TreeItem& item);
  // The move sheet's folders: every cached folder by name, whether its
  // level was ever opened or not, without a moved folder (its subfolders
  // kept), the root first.
  void start_move(const models::TreeItem& item);
  void confirm_delete(const models::TreeItem& item);
  // The create sheets for `folder_id`, or the root when none is given.
  void prepare_create_note(std::optional<std::string> folder_id);
  void prepare_create_folder(std::optional<std::string> folder_id);

  // What QML's menus call. A note menu's action by its name (see
  // sheets::note_menu_action_name); a folder menu's by "newNote",
  // "newFolder", "rename", "moveTo" or "delete". False when the item or the
  // name is unknown.
  Q_INVOKABLE bool noteMenuAction(const QString& note_id, const QString& action, bool currently_enabled);
  Q_INVOKABLE bool folderMenuAction(const QString& folder_id, const QString& action);
  // The note's menu opens: its sync flag is looked up again when unknown.
  Q_INVOKABLE void noteMenuOpening(const QString& note_id) { look_up_sync_state(note_id.toStdString()); }
  // An empty folder's row, or the empty tree's "New Note": "" for the root.
  Q_INVOKABLE void prepareCreateNote(const QString& folder_id);
  Q_INVOKABLE void prepareCreateFolder(const QString& folder_id);

  // What the rows and menus read; null when the tree has no such item or
  // value. A note's are its row's fields with the displayName and origin
  // its menu reads.
  Q_INVOKABLE QVariant noteFields(const QString& note_id) const;
  Q_INVOKABLE QVariant folderFields(const QString& folder_id) const;
  // [{id, name, color}].
  Q_INVOKABLE QVariantList noteTags(const QString& note_id) const;
  Q_INVOKABLE QVariant filenamePreference(const QString& note_id) const;
  Q_INVOKABLE QVariant noteSyncState(const QString& note_id) const;
  Q_INVOKABLE bool isSyncGloballyEnabled() const { return providers_.notes.is_sync_enabled(); }
  // Whether the folder is shown open.
  Q_INVOKABLE bool isExpanded(const QString& folder_id) const { return expanded_.contains(folder_id.toStdString()); }
  // Whether the folder's row is drawn open: also every folder of a search
  // over the whole notebook, which shows the matches inside.
  Q_INVOKABLE bool isShownOpen(const QString& folder_id) const {
    return searches_whole_notebook() || isExpanded(folder_id);
  }
  // The filter bar's chips: the filter without that part.
  Q_INVOKABLE void clearWorkspaceFilter();
  Q_INVOKABLE void clearTagFilter();

  [[nodiscard]] const std::optional<models::TreeItem>& context_item() const noexcept { return context_item_; }
  [[nodiscard]] const std::optional<models::Note>& context_note() const noexcept { return context_note_; }
  [[nodiscard]] const std::optional<models::Directory>& context_directory() const noexcept {
    return context_directory_;
  }
  [[nodiscard]] const std::optional<std::string>& context_directory_id() const noexcept {
    return context_directory_id_;
  }
  [[nodiscard]] const std::optional<models::Note>& sync_confirmation_note() const noexcept {
    return sync_confirmation_note_;
  }
  [[nodiscard]] bool sync_confirmation_new_state() const noexcept { return sync_confirmation_new_state_; }
  [[nodiscard]] const std::vector<models::Directory>& move_directories() const noexcept { return move_directories_; }
  [[nodiscard]] QString new_item_name() const { return new_item_name_; }
  void set_new_item_name(const QString& name);
  [[nodiscard]] bool showing(TreeSheet sheet) const;
  void set_showing(TreeSheet sheet, bool shown);

  // The create sheet's Create: a note (the name given ".md") or a folder,
  // as the sheet shown says, in contextDirectoryId. A name the notebook
  // could not take as one is refused under the field before it is asked.
  // A note made is selected and handed to on_select_note; the sheet then
  // closes and the tree loads again. A failure keeps the sheet open with
  // the name.
  Q_INVOKABLE void createItem();
  // Cancel, and what a successful create ends with: both create flags
  // lowered, the name, the error and the busy flag cleared.
  Q_INVOKABLE void dismissCreateSheet();
  // The create sheet comes on screen: the name, the error and the busy
  // flag cleared.
  Q_INVOKABLE void resetCreateForm();
  [[nodiscard]] bool is_creating_item() const noexcept { return is_creating_item_; }
  [[nodiscard]] const std::optional<std::string>& create_item_error() const noexcept { return create_item_error_; }
  [[nodiscard]] bool can_create_item() const;
  [[nodiscard]] QString create_item_hint() const;

  [[nodiscard]] QObject* rename_sheet() const { return rename_sheet_.data(); }
  [[nodiscard]] QObject* alias_sheet() const { return alias_sheet_.data(); }

  // The item the delete alert was opened on; a later menu action leaves
  // it be.
  [[nodiscard]] const std::optional<models::TreeItem>& delete_item() const noexcept { return delete_item_; }
  [[nodiscard]] QString delete_alert_title() const;
  [[nodiscard]] QString delete_alert_message() const;
  [[nodiscard]] QString delete_button_text() const;
  // The alert's destructive button: the note or folder goes, then the tree
  // loads again; a failure shows in `error`.
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void cancelDelete();

  [[nodiscard]] QString sync_alert_title() const;
  [[nodiscard]] QString sync_alert_message() const;
  [[nodiscard]] QString sync_button_text() const;
  // The alert's confirm: the state it showed is sent, and the tree keeps
  // the notebook's answer; a failure shows in `error`.
  Q_INVOKABLE void confirmSyncChange();
  Q_INVOKABLE void cancelSyncChange();

  // The move sheet's Move with the chosen folder: the sheet closes, a note
  // or folder moves at once in the tree and then in the notebook, and the
  // tree loads again; a failure moves it back and shows in `error`. A
  // folder into itself or below itself is refused in the "Cannot Move"
  // alert, with nothing sent.
  Q_INVOKABLE void moveItemTo(const QString& folder_id);
  void move_item_to(const std::string& folder_id);

  [[nodiscard]] const std::optional<std::string>& drop_error() const noexcept { return drop_error_; }
  Q_INVOKABLE void dismissDropError();

  // Drag and drop. A drag this tree started is remembered until it ends;
  // only a drop bringing that node's id does anything.
  Q_INVOKABLE void dragStarted(const QString& node_id);
  Q_INVOKABLE void dragEnded();
  [[nodiscard]] const std::optional<std::string>& active_dragged_node_id() const noexcept { return dragged_; }
  Q_INVOKABLE void dropEntered(const QString& row_id);
  // Leaves the highlight to another row that already took it.
  Q_INVOKABLE void dropExited(const QString& row_id);
  // A drop of `text` on the row `row_id`: a note or folder onto a folder
  // moves into it (the folder opens), onto a note of another folder moves
  // into that one, a note onto a sibling goes before it; a folder into
  // itself or below is refused in the "Cannot Move" alert, and so is a
  // failure. False when the drop is not taken.
  Q_INVOKABLE bool performDrop(const QString& text, const QString& row_id);
  // False for a pinned note and for an id the tree does not hold.
  Q_INVOKABLE bool canDrag(const QString& node_id) const;
  // The folder's notes in position order, as reorders within it read them
  // until the tree is loaded or built again.
  [[nodiscard]] const std::vector<models::Note>& sibling_notes(const std::string& folder_id);

  [[nodiscard]] QString content() const;
  [[nodiscard]] int caches_revision() const noexcept { return caches_revision_; }
  [[nodiscard]] QVariant filter_workspace() const;
  [[nodiscard]] QVariant filter_tag() const;

  // Pins or unpins at once, then asks the provider, whose answer is what
  // the tree keeps.
  void toggle_pin(const models::Note& note);
  // Sets the note's pinned flag wherever it is in the tree and puts the
  // top level in order again; a folder's notes keep their places until
  // their level is built anew.
  void update_pinned_state(const std::string& note_id, bool is_pinned);

  // Queues a mutation's provider step behind the ones before it.
  void enqueue_mutation(MutationStep step);
  // Marks a change of the tree's state by a mutation; answers the mark a
  // later failure compares with.
  std::uint64_t mark_tree_changed() { return ++tree_epoch_; }
  [[nodiscard]] bool tree_changed_since(std::uint64_t mark) const noexcept { return tree_epoch_ != mark; }
  // A mutation failed after the tree changed again: the whole tree is
  // loaded once the queue is empty, and `message` shown after that load.
  void reload_after_mutations(std::string message);
  // The same where the failure was shown elsewhere (a sheet, the "Cannot
  // Move" alert); the queue is started when it was idle.
  void reload_after_mutations();
  [[nodiscard]] bool mutations_pending() const noexcept { return queue_running_ || !queue_.empty(); }

  // The note's sync flag as last looked up; none while unknown.
  [[nodiscard]] std::optional<bool> note_sync_state(const std::string& note_id) const;
  // The note's menu opens: an unknown flag is looked up again, unless a
  // lookup for it is under way.
  void look_up_sync_state(const std::string& note_id);
  void set_note_sync_state(const std::string& note_id, bool enabled);

  // Whether the note passes the active filter, through the filter cache.
  [[nodiscard]] bool note_matches_filter(const models::Note& note);
  // The same without the cache.
  [[nodiscard]] bool evaluate_note_filter(const models::Note& note) const;
  // The key the filter cache was filled under: workspace, tag, loading,
  // the number of the workspace's ids and the count of every change of
  // those ids, the notes' tags or the filter.
  [[nodiscard]] std::string current_filter_cache_key() const;

  [[nodiscard]] QObject* rows() { return &model_; }
  [[nodiscard]] const TreeRowModel& model() const noexcept { return model_; }
  [[nodiscard]] const std::vector<TreeRow>& flattened_rows() const noexcept { return model_.rows(); }
  [[nodiscard]] bool is_initial_loading() const noexcept { return initial_loading_; }
  [[nodiscard]] QString error() const { return error_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }
  [[nodiscard]] bool is_loading_filter() const noexcept { return loading_filter_; }
  [[nodiscard]] bool has_root_directory() const noexcept { return root_.has_value(); }

  [[nodiscard]] const std::optional<models::Directory>& root_directory() const noexcept { return root_; }
  [[nodiscard]] const std::vector<TreeNode>& tree_nodes() const noexcept { return nodes_; }
  [[nodiscard]] const std::vector<models::TreeItem>& all_cached_tree_items() const noexcept { return items_; }
  // A note's tags; none for a note without.
  [[nodiscard]] const std::vector<models::Tag>& note_tags(const std::string& note_id) const;
  // Only notes with an alias have an entry.
  [[nodiscard]] const std::unordered_map<std::string, bool>& filename_preferences() const noexcept {
    return filename_prefs_;
  }
  [[nodiscard]] const std::vector<models::Tag>& all_tags() const noexcept { return all_tags_; }
  [[nodiscard]] const std::vector<models::Workspace>& all_workspaces() const noexcept { return all_workspaces_; }
  [[nodiscard]] const IdSet& filtered_workspace_note_ids() const noexcept { return workspace_note_ids_; }
  [[nodiscard]] const TreeOrder& order() const noexcept { return order_; }

  // The rows drawn anew from the nodes, the search and the filter.
  void update_flattened_rows();

 signals:
  void isInitialLoadingChanged();
  void errorChanged();
  void isLoadingFilterChanged();
  void searchTextChanged();
  // A full load's results replaced the caches.
  void treeLoaded();
  void activeFilterChanged();
  void noteSyncStateChanged(const QString& note_id);
  void contentChanged();
  void selectedItemIdChanged();
  void cachesRevisionChanged();
  void contextChanged();
  void newItemNameChanged();
  void showingChanged();
  void createItemChanged();
  void renameSheetChanged();
  void aliasSheetChanged();
  void deleteAlertChanged();
  void dropErrorChanged();
  void dropTargetIdChanged();

 private:
  struct LoadedTree;
  // A sheet's save waiting for its step of the queue to end.
  struct PendingSave {
    std::optional<state::ProviderResult<void>> result;
    std::coroutine_handle<> waiter;
    void finish(state::ProviderResult<void> outcome);
  };
  struct PendingSaveAwaiter {
    PendingSave* pending;
    [[nodiscard]] bool await_ready() const noexcept { return pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { pending->waiter = waiter; }
    state::ProviderResult<void> await_resume() const { return *pending->result; }
  };
  enum class FailureChannel : std::uint8_t { tree_error, drop_alert };

  static QCoro::Task<void> run_load(QPointer<NoteTreeController> self, NoteTreeProviders providers,
                                    std::uint64_t generation);
  static QCoro::Task<void> run_filter(QPointer<NoteTreeController> self, state::WorkspaceDataProvider* workspaces,
                                      std::uint64_t generation, std::string workspace_id);
  static QCoro::Task<void> run_sync_lookups(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                            std::uint64_t generation, std::vector<std::string> note_ids);
  static QCoro::Task<void> run_one_sync_lookup(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                               std::string note_id);
  static QCoro::Task<void> drain_queue(QPointer<NoteTreeController> self);
  static QCoro::Task<void> fetch_children(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                          std::string folder_id, int depth, std::uint64_t fetch);
  static QCoro::Task<void> confirm_pin(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                       std::string note_id, bool before, std::uint64_t mark,
                                       std::uint64_t loads_before);
  static QCoro::Task<state::ProviderResult<void>> save_rename(QPointer<NoteTreeController> self, bool is_folder,
                                                              std::string id, std::string old_name,
                                                              std::string new_name);
  static QCoro::Task<void> confirm_rename(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                          bool is_folder, std::string id, std::string old_name, std::string new_name,
                                          std::uint64_t mark, std::shared_ptr<PendingSave> pending);
  static QCoro::Task<state::ProviderResult<void>> save_alias(QPointer<NoteTreeController> self, std::string note_id,
                                                             std::optional<std::string> alias, bool show_filename);
  static QCoro::Task<void> confirm_alias(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                         std::string note_id, std::optional<std::string> alias, bool show_filename,
                                         std::shared_ptr<PendingSave> pending);
  static QCoro::Task<void> run_create(QPointer<NoteTreeController> self, state::NoteDataProvider* notes, bool is_folder,
                                      std::string folder_id, std::string name);
  static QCoro::Task<void> run_delete(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                      models::TreeItem item);
  static QCoro::Task<void> run_sync_change(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                           std::string note_id, bool enabled);
  static QCoro::Task<void> confirm_move(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                        bool is_folder, std::string id, std::string to, std::string previous,
                                        std::uint64_t mark, FailureChannel channel);
  static QCoro::Task<void> write_reorder(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                         std::vector<std::pair<std::string, std::int64_t>> writes);

  [[nodiscard]] static bool is_latest_load(const QPointer<NoteTreeController>& self, std::uint64_t generation);
  void load_failed(const models::MarblewickError& error);
  void commit(LoadedTree loaded);
  void refresh_active_filter(const std::vector<models::Tag>& tags, const std::vector<models::Workspace>& workspaces);
  // Whether the filter changed.
  bool write_filter(NoteFilter filter);
  void set_filter_results(IdSet ids, bool loading);
  void filter_inputs_changed() { ++filter_change_count_; }
  void forget_sync_state(const std::string& note_id);
  void set_error(std::optional<QString> error);
  void set_error_text(std::string_view message);
  void end_initial_loading();
  // The pinned flag the tree now shows for the note; none when it is not
  // in the tree.
  [[nodiscard]] std::optional<bool> shown_pin_state(const std::string& note_id) const;
  // Opens every folder between the root and the note or folder `node_id`
  // of the whole list; false when it is not in it or its folders lead
  // nowhere.
  bool open_folders_leading_to(const std::string& node_id);
  void open_or_close(const TreeNode& folder);
  // The note or folder as the tree shows it now; none when absent.
  [[nodiscard]] std::optional<models::Note> shown_note(const std::string& note_id) const;
  [[nodiscard]] std::optional<models::Directory> shown_folder(const std::string& folder_id) const;
  void show_note_sheet(const TreeOwnerCallbacks::NoteAction& owner, TreeSheet sheet, const models::Note& note);
  void prepare_create(TreeSheet sheet, std::optional<std::string> folder_id);
  [[nodiscard]] bool& showing_flag(TreeSheet sheet);
  void bump_caches_revision();
  void step_selection(int step);
  // The first node from the start (1) or the end (-1) of the drawn rows.
  void select_from_end(int step);
  // Marks the first node from drawn row `at` on, going by `step`.
  void mark_first_node(int at, int step);
  // Marks `node_id` without opening it.
  void mark_selected(const std::string& node_id);
  void notice_content();
  // A search text over the whole list, every folder open or not.
  [[nodiscard]] bool searches_whole_notebook() const { return !search_text_.isEmpty() && root_ && !items_.empty(); }
  [[nodiscard]] QString selected_item_id_text() const { return QString::fromStdString(selected_.value_or("")); }
  [[nodiscard]] QVariant context_item_value() const;
  [[nodiscard]] QVariant context_note_value() const;
  [[nodiscard]] QVariant context_directory_value() const;
  [[nodiscard]] QVariant context_directory_id_value() const;
  [[nodiscard]] QVariant sync_confirmation_note_value() const;
  [[nodiscard]] QVariantList move_directories_value() const;
  [[nodiscard]] models::Date now() const;
  void make_rename_sheet(const models::TreeItem& item);
  void make_alias_sheet(const models::Note& note);
  // Lets go of a sheet whose flags were lowered.
  void drop_closed_sheets();
  void set_creating_item(bool creating);
  void set_create_item_error(std::optional<std::string> message);
  void set_drop_error(std::optional<std::string> message);
  void set_drop_target(std::optional<std::string> row_id);
  // Moves the note or folder at once and queues the notebook's move; an
  // item no longer cached is said so, and the tree loads again.
  void move_now(bool is_folder, const std::string& id, const std::string& to, bool expand, FailureChannel channel);
  void item_missing();
  void reorder_by_drop(const std::string& note_id, const std::string& before_id, const std::string& folder_id);
  [[nodiscard]] QString create_item_error_text() const {
    return QString::fromStdString(create_item_error_.value_or(""));
  }
  [[nodiscard]] QString drop_error_text() const { return QString::fromStdString(drop_error_.value_or("")); }
  [[nodiscard]] QString drop_target_id_text() const { return QString::fromStdString(drop_target_.value_or("")); }

  NoteTreeProviders providers_;
  ShowFilename show_filename_;
  TreeOwnerCallbacks callbacks_;
  const platform::Clock* clock_;
  TreeOrder order_;
  TreeRowModel model_;

  std::optional<models::Directory> root_;
  std::vector<TreeNode> nodes_;
  std::vector<models::TreeItem> items_;
  std::unordered_map<std::string, std::vector<models::Tag>> note_tags_;
  std::unordered_map<std::string, bool> sync_states_;
  std::unordered_map<std::string, bool> filename_prefs_;
  std::vector<models::Tag> all_tags_;
  std::vector<models::Workspace> all_workspaces_;
  IdSet expanded_;
  IdSet loading_;
  QString search_text_;

  NoteFilter filter_;
  IdSet workspace_note_ids_;
  bool loading_filter_ = false;
  std::unordered_map<std::string, bool> filter_cache_;
  std::string filter_cache_key_;
  std::uint64_t filter_change_count_ = 0;

  std::optional<QString> error_;
  bool initial_loading_ = true;
  std::uint64_t load_generation_ = 0;
  std::uint64_t filter_generation_ = 0;
  // Notes whose single lookup (a menu's) is under way.
  IdSet sync_lookups_;

  std::deque<MutationStep> queue_;
  bool queue_running_ = false;
  // Bumped by every change a mutation shows and every load's commit.
  std::uint64_t tree_epoch_ = 0;
  std::uint64_t loads_committed_ = 0;
  std::optional<std::string> owed_reload_message_;
  bool reload_owed_ = false;

  // Folder id to the number of its latest children fetch; a folder closed
  // or a full load committed since has none.
  std::unordered_map<std::string, std::uint64_t> children_fetches_;
  std::uint64_t children_fetch_count_ = 0;
  IdSet failed_;

  std::optional<std::string> selected_;
  int caches_revision_ = 0;
  QString shown_content_;

  std::optional<models::TreeItem> context_item_;
  std::optional<models::Note> context_note_;
  std::optional<models::Directory> context_directory_;
  std::optional<std::string> context_directory_id_;
  QString new_item_name_;
  std::optional<models::Note> sync_confirmation_note_;
  bool sync_confirmation_new_state_ = true;
  std::vector<models::Directory> move_directories_;
  // Every cached folder by name, made by the first move after a full load.
  std::vector<models::Directory> cached_all_directories_;

  bool showing_create_note_ = false;
  bool showing_create_directory_ = false;
  bool showing_note_rename_sheet_ = false;
  bool showing_directory_rename_sheet_ = false;
  bool showing_delete_confirmation_ = false;
  bool showing_sync_confirmation_ = false;
  bool showing_move_sheet_ = false;
  bool showing_tag_picker_ = false;
  bool showing_workspace_picker_ = false;
  bool showing_version_history_ = false;
  bool showing_share_to_team_ = false;
  bool showing_alias_sheet_ = false;

  bool is_creating_item_ = false;
  std::optional<std::string> create_item_error_;
  QPointer<QObject> rename_sheet_;
  QPointer<QObject> alias_sheet_;
  std::unique_ptr<sheets::NoteDisplayPreferences> own_preferences_;
  sheets::NoteDisplayPreferences* preferences_;
  std::optional<models::TreeItem> delete_item_;
  std::optional<models::TreeItem> move_item_;
  std::optional<std::string> drop_error_;
  std::optional<std::string> drop_target_;
  std::optional<std::string> dragged_;
  // Folder id to its notes by position, for reorders until the next load
  // or rebuild.
  std::unordered_map<std::string, std::vector<models::Note>> sibling_notes_cache_;
};

}  // namespace mw::views::tree
