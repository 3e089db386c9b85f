#pragma once

// The main window's note actions, sidebar tree and detail editor over a
// started application state with the real core in a temporary home, and,
// for the views, an offscreen window holding the sidebar's notes content
// and the detail column with the context properties they read.

#include <gtest/gtest.h>

#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>
#include <utility>

#include "desktop/models/note.hpp"
#include "desktop/views/editor/markdown/qml_types.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "desktop/views/windows/main/detail_editor_host.hpp"
#include "desktop/views/windows/main/note_actions.hpp"
#include "desktop/views/windows/main/sidebar_tree_host.hpp"
#include "desktop/views/windows/ping/qml_types.hpp"
#include "desktop/views/windows/teams/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/state/providers/provider_answers.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test::note_actions_fixture {

// What the window's frame tells the sidebar: whether the notebook is up
// and whether a newer release is out.
class ContentViewStandIn final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool initialized MEMBER initialized NOTIFY changed)
  Q_PROPERTY(bool loading MEMBER loading NOTIFY changed)
  Q_PROPERTY(bool hasUpdate MEMBER has_update NOTIFY changed)
  Q_PROPERTY(bool updateRecalled MEMBER update_recalled NOTIFY changed)
  Q_PROPERTY(QString updateVersion MEMBER update_version NOTIFY changed)
  Q_PROPERTY(QString updateText MEMBER update_text NOTIFY changed)

 public:
  void set(const char* name, const QVariant& value) { setProperty(name, value); }
  Q_INVOKABLE void openDownloadPage() {
    ++download_pages_opened;
    setProperty("hasUpdate", false);
  }

  bool initialized = true;
  bool loading = false;
  bool has_update = false;
  bool update_recalled = false;
  QString update_version;
  QString update_text;
  int download_pages_opened = 0;

 signals:
  void changed();
};

// The window registry and the creation flows, as far as the sidebar uses
// them: what was asked of them.
class WindowsStandIn final : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void open(const QString& identifier) { opened.append(identifier); }
  QStringList opened;
};

class CreationFlowsStandIn final : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void createNewNote() { ++new_notes; }
  int new_notes = 0;
};

class PingsStandIn final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* sidebarButton READ sidebar_button CONSTANT)
 public:
  [[nodiscard]] QObject* sidebar_button() const { return nullptr; }
};

class NoteActionsHome : public StartedStateHome {
 protected:
  NoteActionsHome()
      : settings_(QString::fromStdString((home() / "preferences.ini").string()), QSettings::IniFormat),
        preferences_(&settings_, [this](const QString& /*note_id*/) { ++tree_refreshes_; }) {}

  void SetUp() override {
    StartedStateHome::SetUp();
    actions_ = std::make_unique<views::main_window::NoteActions>(
        *state_, [this](const QString& identifier) { opened_windows_.append(identifier); },
        [this] { ++tree_refreshes_; }, &preferences_);
  }

  void TearDown() override {
    detail_.reset();
    sidebar_.reset();
    actions_.reset();
  }

  void make_hosts() {
    sidebar_ = std::make_unique<views::main_window::SidebarTreeHost>(*state_, *actions_, &preferences_);
    detail_ = std::make_unique<views::main_window::DetailEditorHost>(*state_, *actions_, &settings_,
                                                                     home() / "config-recovery");
  }

  models::Note note_named(const std::string& name) {
    return provided(state_->create_note(root_id(), name, "About " + name + ".\n"));
  }

  // Opens the note as a click in the tree does, and waits for it.
  void select(const models::Note& note) {
    actions_->open_note(note.id);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state_->selected_note() && state_->selected_note()->id == note.id; }, 30000));
  }

  QSettings settings_;
  // Its announcement rebuilds the tree, as the shell wires it.
  views::sheets::NoteDisplayPreferences preferences_;
  int tree_refreshes_ = 0;
  QStringList opened_windows_;
  std::unique_ptr<views::main_window::NoteActions> actions_;
  std::unique_ptr<views::main_window::SidebarTreeHost> sidebar_;
  std::unique_ptr<views::main_window::DetailEditorHost> detail_;
};

// The sidebar's notes content and the detail column side by side.
class MainColumnsWindow {
 public:
  MainColumnsWindow(QObject* content_view, views::main_window::SidebarTreeHost& sidebar,
                    views::main_window::NoteActions& actions, views::main_window::DetailEditorHost& detail) {
    kit::register_kit(engine_);
    views::editor::register_editor_views(engine_);
    views::sheets::register_note_sheets(engine_);
    views::tree::register_tree_views(engine_);
    views::ping::register_ping_views(engine_);
    views::teams::register_team_views(engine_);
    QQmlContext* context = engine_.rootContext();
    context->setContextProperty(QStringLiteral("contentView"), content_view);
    context->setContextProperty(QStringLiteral("sidebarTree"), &sidebar);
    context->setContextProperty(QStringLiteral("noteActions"), &actions);
    context->setContextProperty(QStringLiteral("noteDetail"), &detail);
    context->setContextProperty(QStringLiteral("windows"), &windows);
    context->setContextProperty(QStringLiteral("creationFlows"), &creation_flows);
    context->setContextProperty(QStringLiteral("pings"), &pings_);
    QQmlComponent component(&engine_);
    component.setData(QByteArrayLiteral("import QtQuick\nimport \"qrc:/views/windows/main\"\n"
                                        "Window { width: 900; height: 640; visible: true\n"
                                        "  SidebarNotesContent { x: 0; y: 0; width: 300; height: 640 }\n"
                                        "  NoteDetailContent { x: 300; y: 0; width: 600; height: 640 }\n"
                                        "}\n"),
                      QUrl(QStringLiteral("qrc:/tests/main_columns.qml")));
    root_.reset(component.create());
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    if (window_ != nullptr) exposed_ = QTest::qWaitForWindowExposed(window_);
  }

  [[nodiscard]] bool ready() const { return window_ != nullptr && exposed_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] QQuickWindow* window() const { return window_; }
  // The item of that name, wherever it stands (popups included).
  [[nodiscard]] QQuickItem* item(const char* name) const {
    if (QQuickItem* found = item_named(window_, name)) return found;
    return root_->findChild<QQuickItem*>(QString::fromUtf8(name));
  }
  [[nodiscard]] bool shows(const char* name) const {
    QQuickItem* found = item(name);
    return found != nullptr && found->isVisible();
  }
  // Whether the popup of that name is open.
  [[nodiscard]] bool popup_open(const char* name) const {
    QObject* found = root_->findChild<QObject*>(QString::fromUtf8(name));
    return found != nullptr && found->property("opened").toBool();
  }
  void click(QQuickItem* target) const {
    ASSERT_NE(target, nullptr);
    const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, {}, middle.toPoint());
  }

  WindowsStandIn windows;
  CreationFlowsStandIn creation_flows;

 private:
  QQmlEngine engine_;
  PingsStandIn pings_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  bool exposed_ = false;
  std::string error_;
};

// Waits for what a user would see settle; fails the test when it never does.
template <class Holds>
bool settles(Holds holds) {
  return QTest::qWaitFor(holds, 10000);
}

}  // namespace mw::test::note_actions_fixture
