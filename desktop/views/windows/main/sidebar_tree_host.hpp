#pragma once

// The sidebar's note tree over the application state: one NoteTreeController
// at a time, built anew on each rebuild (a tree refresh), which keeps the
// window's search text and filter. Its callbacks are the window's note
// actions.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "desktop/state/app_state.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"

namespace mw::views::sheets {
class NoteDisplayPreferences;
}

namespace mw::views::main_window {

class NoteActions;

class SidebarTreeHost final : public QObject {
  Q_OBJECT
  // The current NoteTreeController.
  Q_PROPERTY(QObject* controller READ controller NOTIFY controllerChanged)
  // The state holds tree items: false shows the empty state.
  Q_PROPERTY(bool hasTreeItems READ has_tree_items NOTIFY hasTreeItemsChanged)
  // The window's "showFileName": every aliased note shows its file name;
  // the tree loads again when it changes.
  Q_PROPERTY(bool showFileName READ show_file_name WRITE set_show_file_name NOTIFY showFileNameChanged)

 public:
  // `preferences` (may be null) outlives this object.
  SidebarTreeHost(state::AppState& state, NoteActions& actions, sheets::NoteDisplayPreferences* preferences,
                  QObject* parent = nullptr);
  ~SidebarTreeHost() override;
  SidebarTreeHost(const SidebarTreeHost&) = delete;
  SidebarTreeHost& operator=(const SidebarTreeHost&) = delete;

  [[nodiscard]] QObject* controller() const { return controller_.data(); }
  [[nodiscard]] views::tree::NoteTreeController* tree_controller() const { return controller_.data(); }
  [[nodiscard]] bool has_tree_items() const;
  [[nodiscard]] bool show_file_name() const noexcept { return show_file_name_; }
  void set_show_file_name(bool show);

  // A new tree in place of the current one, with the same search, filter
  // and open folders; the old one goes once QML has let go of it.
  void rebuild();
  void set_search_text(const QString& text);
  void set_filter(views::tree::NoteFilter filter);
  [[nodiscard]] const QString& search_text() const noexcept { return search_text_; }
  [[nodiscard]] const views::tree::NoteFilter& filter() const noexcept { return filter_; }

 signals:
  void controllerChanged();
  void hasTreeItemsChanged();
  void showFileNameChanged();
  // The tree changed its own filter (a chip's x, a label's new name); the
  // toolbar reads it from filter().
  void treeFilterChanged();

 private:
  void tree_items_changed();

  state::AppState& state_;
  NoteActions& actions_;
  sheets::NoteDisplayPreferences* preferences_;
  // A child of this object.
  QPointer<views::tree::NoteTreeController> controller_;
  QString search_text_;
  views::tree::NoteFilter filter_;
  bool show_file_name_ = false;
  bool had_tree_items_ = false;
  QTimer reload_soon_;
};

}  // namespace mw::views::main_window
