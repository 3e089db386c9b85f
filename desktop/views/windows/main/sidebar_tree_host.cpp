#include "desktop/views/windows/main/sidebar_tree_host.hpp"

#include <QAbstractItemModel>

#include <utility>

#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/windows/main/note_actions.hpp"

namespace mw::views::main_window {

SidebarTreeHost::SidebarTreeHost(state::AppState& state, NoteActions& actions,
                                 sheets::NoteDisplayPreferences* preferences, QObject* parent)
    : QObject(parent), state_(state), actions_(actions), preferences_(preferences) {
  QAbstractItemModel* items = state_.tree_items();
  connect(items, &QAbstractItemModel::modelReset, this, &SidebarTreeHost::tree_items_changed);
  connect(items, &QAbstractItemModel::rowsInserted, this, &SidebarTreeHost::tree_items_changed);
  connect(items, &QAbstractItemModel::rowsRemoved, this, &SidebarTreeHost::tree_items_changed);
  // The notebook's tree changed (a note made from the toolbar, a move, a
  // change from another device): the outline loads again, once for a burst.
  reload_soon_.setSingleShot(true);
  reload_soon_.setInterval(0);
  connect(&reload_soon_, &QTimer::timeout, this, [this] {
    if (controller_) controller_->reload();
  });
  connect(items, &QAbstractItemModel::modelReset, &reload_soon_, qOverload<>(&QTimer::start));
  connect(items, &QAbstractItemModel::rowsInserted, &reload_soon_, qOverload<>(&QTimer::start));
  connect(items, &QAbstractItemModel::rowsRemoved, &reload_soon_, qOverload<>(&QTimer::start));
  connect(items, &QAbstractItemModel::dataChanged, &reload_soon_, qOverload<>(&QTimer::start));
  // Its chips follow the notes' tags, which no row carries.
  connect(&state_, &state::AppState::noteTagsChanged, &reload_soon_, qOverload<>(&QTimer::start));
  // The open note is the one the tree marks.
  connect(&state_, &state::AppState::selectedNoteIdChanged, this, [this] {
    if (controller_) controller_->show_selected(state_.selected_note_id());
  });
  had_tree_items_ = has_tree_items();
  rebuild();
}

SidebarTreeHost::~SidebarTreeHost() = default;

bool SidebarTreeHost::has_tree_items() const { return state_.tree_items()->rowCount() > 0; }

void SidebarTreeHost::tree_items_changed() {
  const bool has = has_tree_items();
  if (has == had_tree_items_) return;
  had_tree_items_ = has;
  emit hasTreeItemsChanged();
}

void SidebarTreeHost::set_show_file_name(bool show) {
  if (show == show_file_name_) return;
  show_file_name_ = show;
  emit showFileNameChanged();
  // The rows take the choice with the next load.
  if (controller_) controller_->reload();
}

void SidebarTreeHost::rebuild() {
  // The tree reads the window's choice and the note's own when it loads.
  const QPointer<SidebarTreeHost> self(this);
  sheets::NoteDisplayPreferences* preferences = preferences_;
  views::tree::ShowFilename show_filename = [self, preferences](const std::string& note_id) {
    if (self && self->show_file_name_) return true;
    return preferences == nullptr || preferences->show_filename(QString::fromStdString(note_id));
  };
  auto* next = new views::tree::NoteTreeController(views::tree::NoteTreeProviders{state_, state_.labels(), state_.labels()},
                                                   std::move(show_filename), actions_.tree_callbacks(), this);
  if (preferences_ != nullptr) next->set_display_preferences(*preferences_);
  next->set_search_text(search_text_);
  next->set_active_filter(filter_);
  // An alias saved or a conflict resolved rebuilds the tree: the folders
  // the user opened stay open.
  if (controller_) next->set_expanded_directories(controller_->expanded_directories());
  next->show_selected(state_.selected_note_id());
  connect(next, &views::tree::NoteTreeController::activeFilterChanged, this, [this, next] {
    if (controller_ != next || next->active_filter() == filter_) return;
    filter_ = next->active_filter();
    emit treeFilterChanged();
  });
  QPointer<views::tree::NoteTreeController> old = std::exchange(controller_, next);
  emit controllerChanged();
  // QML may still hold the old tree until its bindings follow.
  if (old) old->deleteLater();
}

void SidebarTreeHost::set_search_text(const QString& text) {
  search_text_ = text;
  if (controller_) controller_->set_search_text(text);
}

void SidebarTreeHost::set_filter(views::tree::NoteFilter filter) {
  filter_ = filter;
  if (controller_) controller_->set_active_filter(std::move(filter));
}

}  // namespace mw::views::main_window
