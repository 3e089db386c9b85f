/*
 * Keeps one note filter for the toolbar and turns menu clicks into changes of it, windows to open
 * or creation flows. A filter choice closes its menu, builds a complete new filter and hands it to
 * set_filter, the one place that emits filterChanged, on which the button texts depend. The label
 * lists and the edit permission are not cached: they are read from the application state on
 * demand, and the state's signals are passed on so that QML reads them again.
 */
#include "desktop/views/windows/main/toolbar_filters.hpp"

#include <QVariantMap>

#include <chrono>
#include <utility>

namespace mw::views::main_window {
namespace {

constexpr std::chrono::seconds tag_reload_interval{10};

QString toolbar_text(const std::string& text) { return QString::fromStdString(text); }

QVariantMap label_entry(const std::string& id, const std::string& name, const std::optional<std::string>& color,
                        const std::optional<std::string>& icon, bool is_shared) {
  QVariantMap entry;
  entry.insert(QStringLiteral("id"), toolbar_text(id));
  entry.insert(QStringLiteral("name"), toolbar_text(name));
  entry.insert(QStringLiteral("color"), toolbar_text(color.value_or(std::string())));
  entry.insert(QStringLiteral("icon"), toolbar_text(icon.value_or(std::string())));
  entry.insert(QStringLiteral("isShared"), is_shared);
  return entry;
}

}  // namespace

std::string workspace_button_title(const tree::NoteFilter& filter) {
  return filter.workspace ? filter.workspace->name : std::string("Workspaces");
}

// A filled symbol means a workspace is chosen; is_shared can be read only after the check that
// there is one.
std::string workspace_button_symbol(const tree::NoteFilter& filter) {
  if (!filter.workspace) return "diamond";
  return filter.workspace->is_shared ? "person.3.fill" : "diamond.fill";
}

std::string tag_button_title(const tree::NoteFilter& filter) {
  return filter.tag ? filter.tag->name : std::string("Tags");
}

std::string tag_button_symbol(const tree::NoteFilter& filter) { return filter.tag ? "tag.fill" : "tag"; }

ToolbarFilters::ToolbarFilters(state::AppState& state, const platform::Clock& clock, OpenWindow open_window,
                               OpenSettings open_settings, CreationFlows& flows, QObject* parent)
    : QObject(parent),
      state_(&state),
      clock_(clock),
      open_window_(std::move(open_window)),
      open_settings_(std::move(open_settings)),
      flows_(&flows) {
  // Emitted for each change of the selected note, so also from one note to another, where the
  // value stays true.
  connect(&state, &state::AppState::selectedNoteChanged, this, &ToolbarFilters::canEditLabelsChanged);
  connect(state.all_workspaces_for_display(), &QAbstractItemModel::modelReset, this,
          &ToolbarFilters::workspacesChanged);
  connect(state.tags(), &QAbstractItemModel::modelReset, this, &ToolbarFilters::tagsChanged);
}

QString ToolbarFilters::workspace_title() const { return toolbar_text(workspace_button_title(filter_)); }
QString ToolbarFilters::workspace_symbol() const { return toolbar_text(workspace_button_symbol(filter_)); }
QString ToolbarFilters::tag_title() const { return toolbar_text(tag_button_title(filter_)); }
QString ToolbarFilters::tag_symbol() const { return toolbar_text(tag_button_symbol(filter_)); }

QString ToolbarFilters::selected_workspace_id() const {
  return filter_.workspace ? toolbar_text(filter_.workspace->id) : QString();
}

QString ToolbarFilters::selected_tag_id() const { return filter_.tag ? toolbar_text(filter_.tag->id) : QString(); }

// state_ is a QPointer: once the state is destroyed this reads false instead of following a
// dangling pointer.
bool ToolbarFilters::can_edit_labels() const { return state_ && state_->selected_note().has_value(); }

QVariantList ToolbarFilters::workspaces() const {
  QVariantList list;
  if (!state_) return list;
  for (const auto& item : state_->all_workspaces_for_display()->rows()) {
    list.append(label_entry(item.id, item.name, item.color, item.icon, item.is_shared));
  }
  return list;
}

QVariantList ToolbarFilters::tags() const {
  QVariantList list;
  if (!state_) return list;
  for (const auto& tag : state_->tags()->rows()) list.append(label_entry(tag.id, tag.name, tag.color, tag.icon, false));
  return list;
}

// The early return on an equal value keeps a QML binding that writes back what it read from
// looping through the signal.
void ToolbarFilters::set_show_workspace_dropdown(bool value) {
  if (show_workspace_dropdown_ == value) return;
  show_workspace_dropdown_ = value;
  emit showWorkspaceDropdownChanged();
}

void ToolbarFilters::set_show_tag_dropdown(bool value) {
  if (show_tag_dropdown_ == value) return;
  show_tag_dropdown_ = value;
  emit showTagDropdownChanged();
}

void ToolbarFilters::set_show_add_popover(bool value) {
  if (show_add_popover_ == value) return;
  show_add_popover_ = value;
  emit showAddPopoverChanged();
}

void ToolbarFilters::set_show_files_dropdown(bool value) {
  if (show_files_dropdown_ == value) return;
  show_files_dropdown_ = value;
  emit showFilesDropdownChanged();
}

// follow_tree_filter ends here too, so a filter equal to the current one, such as an echo of the
// toolbar's own choice, emits nothing.
void ToolbarFilters::set_filter(tree::NoteFilter filter) {
  if (filter_ == filter) return;
  filter_ = std::move(filter);
  emit filterChanged();
}

void ToolbarFilters::selectWorkspaceFilter(const QString& id) {
  set_show_workspace_dropdown(false);
  // With workspace A and tag T set, choosing B gives {B, T}, and an empty id gives {none, T}.
  tree::NoteFilter next{.workspace = std::nullopt, .tag = filter_.tag};
  if (!id.isEmpty() && state_) {
    // The whole entry is kept, not just the id, since the button's title and symbol read the name
    // and is_shared from it.
    next.workspace = state_->notebook_index().workspace(id.toStdString());
  }
  set_filter(std::move(next));
}

void ToolbarFilters::selectTagFilter(const QString& id) {
  set_show_tag_dropdown(false);
  tree::NoteFilter next{.workspace = filter_.workspace, .tag = std::nullopt};
  if (!id.isEmpty() && state_) {
    next.tag = state_->notebook_index().tag(id.toStdString());
  }
  set_filter(std::move(next));
}

// A QCoro task starts at once and runs on after its handle is dropped, so the menu does not wait
// for the load.
void ToolbarFilters::tagDropdownShown() { (void)reload_tags_if_stale(); }

QCoro::Task<void> ToolbarFilters::reload_tags_if_stale() {
  const platform::Clock::Instant now = clock_.monotonic_now();
  // With a load begun at 100 s, a call at 109 s returns here and one at 110 s loads again. The
  // first call has no stamp and goes through.
  if (last_tags_load_time_ && now < *last_tags_load_time_ + tag_reload_interval) co_return;
  if (!state_) co_return;
  // Stamped before the load, so that a menu shown again while it runs
  // does not start another.
  last_tags_load_time_ = now;
  // Nothing after the await touches this object. A failed load leaves the stamp in place, so the
  // next try waits out the interval as well.
  auto loaded = co_await state_->load_tags();
  (void)loaded;
}

void ToolbarFilters::editWorkspaces() {
  // Checked before the menu is closed: without a selected note the click changes nothing, and the
  // menu stays open.
  if (!state_ || !state_->selected_note()) return;
  set_show_workspace_dropdown(false);
  // Set before the window is opened, so that the note is already in the state when the window asks
  // for it.
  state_->set_editing_workspaces_for_note_id(state_->selected_note()->id);
  if (open_window_) open_window_(QStringLiteral("workspaces"));
}

void ToolbarFilters::editTags() {
  if (!state_ || !state_->selected_note()) return;
  set_show_tag_dropdown(false);
  state_->set_editing_tags_for_note_id(state_->selected_note()->id);
  if (open_window_) open_window_(QStringLiteral("tags"));
}

void ToolbarFilters::trackFiles() {
  set_show_files_dropdown(false);
  // Calling an empty std::function throws std::bad_function_call, hence the check; without a
  // handler only the menu closes.
  if (open_window_) open_window_(QStringLiteral("discovery"));
}

void ToolbarFilters::mirrorFiles() {
  set_show_files_dropdown(false);
  if (open_window_) open_window_(QStringLiteral("mirrors"));
}

void ToolbarFilters::createWorkspaceRequested() {
  set_show_workspace_dropdown(false);
  if (flows_) flows_->open_workspace_sheet();
}

void ToolbarFilters::createTagRequested() {
  set_show_tag_dropdown(false);
  if (flows_) flows_->open_tag_sheet();
}

// The popover's flag is cleared before the flow starts, so the popover is not left open over
// whatever the flow shows.
void ToolbarFilters::addNote() {
  set_show_add_popover(false);
  if (flows_) flows_->createNewNote();
}

void ToolbarFilters::addFolder() {
  set_show_add_popover(false);
  if (flows_) flows_->createNewFolder();
}

void ToolbarFilters::openSettings(int tab) {
  if (open_settings_) open_settings_(tab);
}

}  // namespace mw::views::main_window
