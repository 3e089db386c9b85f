// The tree views under Qt Quick Test, with the kit and the tree registered
// in each test's engine as the application registers them.
//
// `StoredChoices` stands in for the shell's display preferences over a
// settings file of its own: store(id, show) writes a note's choice and
// announces it as the shell does, clear() forgets every choice.
// `MarkedNotes` marks notes as left unsynced for the rows.
// `AnimationTime` runs animations on a clock the test moves: take() hands
// every animation of the process to it, advance(ms) moves it, release()
// gives them back to the real clock.
// `TreeHosts` makes a NoteTreeController over fake providers that answer
// at once: make([{id, kind: "note" or "folder", parent}]) loads those items
// under the folder "root"; the notes handed to the owner as selected and
// the provider calls are recorded (`opened`, `calls`).

#include <QAnimationDriver>
#include <QJSEngine>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "desktop/models/tree_item.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "desktop/views/tree/rows/note_names.hpp"
#include "desktop/views/tree/rows/sync_marks.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

namespace {

using mw::views::sheets::NoteDisplayPreferences;
using mw::views::tree::NoteNames;
using mw::views::tree::SyncMarks;

class TreeAnimationDriver final : public QAnimationDriver {
 public:
  [[nodiscard]] qint64 elapsed() const override { return elapsed_; }
  void move(qint64 ms) {
    // In frame-sized steps, as the real driver ticks.
    constexpr qint64 frame = 16;
    for (qint64 moved = 0; moved < ms;) {
      const qint64 step = std::min(frame, ms - moved);
      elapsed_ += step;
      moved += step;
      advance();
    }
  }

 private:
  qint64 elapsed_ = 0;
};

class AnimationTime final : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void take() {
    if (driver_) return;
    driver_ = std::make_unique<TreeAnimationDriver>();
    driver_->install();
  }
  Q_INVOKABLE void advance(int ms) {
    if (driver_) driver_->move(ms);
  }
  Q_INVOKABLE void release() {
    if (!driver_) return;
    driver_->uninstall();
    driver_.reset();
  }

 private:
  std::unique_ptr<TreeAnimationDriver> driver_;
};

class StoredChoices final : public QObject {
  Q_OBJECT

 public:
  StoredChoices()
      : settings_(dir_.filePath(QStringLiteral("desktop.ini")), QSettings::IniFormat),
        preferences_(&settings_, [](const QString& id) { NoteNames::shared().preferenceChanged(id); }) {
    NoteNames::shared().set_preferences(&preferences_);
  }
  ~StoredChoices() override { NoteNames::shared().set_preferences(nullptr); }
  StoredChoices(const StoredChoices&) = delete;
  StoredChoices& operator=(const StoredChoices&) = delete;

  Q_INVOKABLE void store(const QString& noteId, bool show) { preferences_.set_show_filename(show, noteId); }
  Q_INVOKABLE void clear() {
    settings_.clear();
    settings_.sync();
    NoteNames::shared().preferenceChanged({});
  }

 private:
  QTemporaryDir dir_;
  QSettings settings_;
  NoteDisplayPreferences preferences_;
};

// `MarkedNotes` stands in for the application state's notes left
// unsynced: mark(id) adds one, clear() takes every mark away.
class MarkedNotes final : public QObject {
  Q_OBJECT

 public:
  MarkedNotes() {
    SyncMarks::shared().set_source([this](const std::string& id) { return marked_.contains(id); });
  }
  ~MarkedNotes() override { SyncMarks::shared().set_source(nullptr); }
  MarkedNotes(const MarkedNotes&) = delete;
  MarkedNotes& operator=(const MarkedNotes&) = delete;

  Q_INVOKABLE void mark(const QString& noteId) {
    marked_.insert(noteId.toStdString());
    SyncMarks::shared().refresh();
  }
  Q_INVOKABLE void clear() {
    marked_.clear();
    SyncMarks::shared().refresh();
  }

 private:
  std::set<std::string> marked_;
};

class TreeHosts final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList opened READ opened NOTIFY changed)
  Q_PROPERTY(QStringList calls READ calls NOTIFY changed)

 public:
  [[nodiscard]] QStringList opened() const { return opened_; }
  [[nodiscard]] QStringList calls() const {
    QStringList texts;
    if (!fake_) return texts;
    for (const auto& call : fake_->calls()) {
      texts.append(QString::fromStdString(call.name + "(" + call.argument + ")"));
    }
    return texts;
  }

  Q_INVOKABLE QObject* make(const QVariantList& items) {
    controller_.reset();
    fake_ = std::make_unique<mw::test::FakeTreeProviders>(mw::test::FakeTreeProviders::Mode::immediate);
    fake_->root.id = "root";
    fake_->root.name = "Notes";
    for (const QVariant& each : items) {
      const QVariantMap fields = each.toMap();
      const std::string id = fields.value(QStringLiteral("id")).toString().toStdString();
      const std::string parent = fields.value(QStringLiteral("parent"), QStringLiteral("root")).toString().toStdString();
      if (fields.value(QStringLiteral("kind")).toString() == QLatin1String("folder")) {
        fake_->items.push_back(mw::test::folder_item(id, id, parent));
      } else {
        fake_->items.push_back(mw::models::TreeItem::note(mw::test::note_named(id, parent)));
      }
    }
    opened_.clear();
    mw::views::tree::TreeOwnerCallbacks callbacks;
    callbacks.on_select_note = [this](const mw::models::Note& note) {
      opened_.append(QString::fromStdString(note.id));
      emit changed();
    };
    controller_ = std::make_unique<mw::views::tree::NoteTreeController>(
        mw::views::tree::NoteTreeProviders{*fake_, *fake_, *fake_}, [](const std::string&) { return true; },
        std::move(callbacks));
    connect(controller_.get(), &mw::views::tree::NoteTreeController::treeLoaded, this, &TreeHosts::changed);
    QJSEngine::setObjectOwnership(controller_.get(), QJSEngine::CppOwnership);
    emit changed();
    return controller_.get();
  }
  Q_INVOKABLE void done() {
    controller_.reset();
    fake_.reset();
  }

 signals:
  void changed();

 private:
  // Declared first, so the controller goes before its providers.
  std::unique_ptr<mw::test::FakeTreeProviders> fake_;
  std::unique_ptr<mw::views::tree::NoteTreeController> controller_;
  QStringList opened_;
};

class TreeSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  TreeSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    mw::views::sheets::register_note_sheets(*engine);
    mw::views::tree::register_tree_views(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("StoredChoices"), &choices_);
    engine->rootContext()->setContextProperty(QStringLiteral("AnimationTime"), &animation_time_);
    engine->rootContext()->setContextProperty(QStringLiteral("MarkedNotes"), &marked_);
    engine->rootContext()->setContextProperty(QStringLiteral("TreeHosts"), &hosts_);
  }
  void cleanupTestCase() {
    animation_time_.release();
    hosts_.done();
  }

 private:
  StoredChoices choices_;
  AnimationTime animation_time_;
  MarkedNotes marked_;
  TreeHosts hosts_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(tree_views, TreeSetup)

#include "qml_test_main.moc"
