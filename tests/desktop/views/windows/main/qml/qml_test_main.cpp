// The main window's views under Qt Quick Test, with the kit, the ping,
// tree, note sheet and editor views and the main window registered in each test's engine as the application
// registers them.
//
// `AlertsFixture` is a real application state (built as a test builds it,
// in a temporary home, the core's run time not started) with the real
// MainWindowAlerts over it as `alerts`; its invokables set and read the
// state values the alerts follow, and `conflictsShown` tells whether the
// conflict screen was asked for. The toolbar's, the window's and the
// creation flows' objects are stand-in QtObjects defined in the tests.
// `settingsPanes` counts the settings panes made, by name, and makes none.
// `AnimationTime` runs animations on a clock the test moves: take() hands
// every animation of the process to it, advance(ms) moves it, release()
// gives them back to the real clock.

#include <QAnimationDriver>
#include <QDir>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QString>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/user_paths.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/editor/markdown/qml_types.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/settings/qml_types.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "desktop/views/windows/auth/qml_types.hpp"
#include "desktop/views/windows/teams/qml_types.hpp"
#include "desktop/views/windows/conflicts/qml_types.hpp"
#include "desktop/views/windows/main/main_window_alerts.hpp"
#include "desktop/views/windows/main/qml_types.hpp"
#include "desktop/views/windows/ping/qml_types.hpp"

namespace {

using mw::views::main_window::MainWindowAlerts;

class MainAnimationDriver final : public QAnimationDriver {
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
    driver_ = std::make_unique<MainAnimationDriver>();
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
  std::unique_ptr<MainAnimationDriver> driver_;
};

class AlertsFixture final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* alerts READ alerts CONSTANT)
  Q_PROPERTY(bool conflictsShown READ conflicts_shown NOTIFY conflictsShownChanged)

 public:
  AlertsFixture() {
    const std::filesystem::path home = home_.path().toStdString();
    QDir().mkpath(home_.filePath(QStringLiteral("config")));
    state_ = std::make_unique<mw::state::AppState>(mw::state::AppStateOptions{
        .paths = {.home = home, .config_dir = home / "config", .xdg_config_home = std::nullopt}, .testing = true});
    alerts_ = std::make_unique<MainWindowAlerts>(*state_, [this] {
      conflicts_shown_ = true;
      emit conflictsShownChanged();
    });
  }
  ~AlertsFixture() override {
    alerts_.reset();
    state_.reset();
  }
  AlertsFixture(const AlertsFixture&) = delete;
  AlertsFixture& operator=(const AlertsFixture&) = delete;

  [[nodiscard]] QObject* alerts() const { return alerts_.get(); }
  [[nodiscard]] bool conflicts_shown() const { return conflicts_shown_; }

  // Every value the alerts follow back to nothing.
  Q_INVOKABLE void reset() {
    state_->set_error_message(std::nullopt);
    state_->set_last_sync_error(std::nullopt);
    state_->push_queues().notes().clear();
    state_->push_queues().deletions().clear();
    state_->push_queues().folders_and_labels().clear();
    state_->set_show_sync_exhaustion_alert(false);
    state_->set_permanently_failed_sync_notes({});
    state_->set_selected_note_remotely_modified(false);
    state_->set_remote_modifying_device_name(std::nullopt);
    state_->set_remotely_deleted_item(std::nullopt);
    state_->edited_note().forget_text();
    state_->set_editor_has_unsaved_edits(false);
    alerts_->closeSaveConflict();
    conflicts_shown_ = false;
    emit conflictsShownChanged();
  }
  // A save of the note named so met a newer version.
  Q_INVOKABLE void meetConflict(const QString& note_name) { alerts_->save_conflict_met(note_name.toStdString()); }
  Q_INVOKABLE bool saveConflictShown() const { return alerts_->save_conflict_shown(); }
  Q_INVOKABLE void setError(const QString& text) { state_->set_error_message(text.toStdString()); }
  Q_INVOKABLE bool hasError() const { return state_->error_message().has_value(); }
  Q_INVOKABLE void queueRetries(int count) {
    for (int i = 0; i < count; ++i) state_->push_queues().notes().set("note-" + std::to_string(i), 1);
  }
  Q_INVOKABLE void setSyncError(const QString& text) { state_->set_last_sync_error(text.toStdString()); }
  Q_INVOKABLE bool hasSyncError() const { return state_->last_sync_error().has_value(); }
  Q_INVOKABLE void giveUpNotes(int count) {
    mw::state::PermanentSyncFailures failed;
    for (int i = 0; i < count; ++i) failed["failed-" + std::to_string(i)] = "timeout";
    state_->set_permanently_failed_sync_notes(std::move(failed));
    state_->set_show_sync_exhaustion_alert(true);
  }
  Q_INVOKABLE bool syncFailedShown() const { return state_->show_sync_exhaustion_alert(); }
  Q_INVOKABLE int givenUpCount() const { return static_cast<int>(state_->permanently_failed_sync_notes().size()); }
  // The open note, its editor holding unsaved edits, changed on another
  // device. An empty name: the device is not known.
  Q_INVOKABLE void modifyElsewhere(const QString& device) {
    state_->set_editor_has_unsaved_edits(true);
    state_->set_remote_modifying_device_name(device.isEmpty() ? std::nullopt
                                                              : std::optional<std::string>(device.toStdString()));
    state_->set_selected_note_remotely_modified(true);
  }
  Q_INVOKABLE bool noteModifiedShown() const { return state_->selected_note_remotely_modified(); }
  Q_INVOKABLE bool hasDeviceName() const { return state_->remote_modifying_device_name().has_value(); }
  // The open note (or folder) deleted on another device; `unsaved` text
  // left in the editor that was never written, or none.
  Q_INVOKABLE void deleteElsewhere(const QString& name, const QString& type, const QString& unsaved) {
    state_->edited_note().text_in_step(unsaved.toStdString());
    state_->set_editor_has_unsaved_edits(!unsaved.isEmpty());
    state_->set_remotely_deleted_item(mw::state::RemotelyDeletedItem{name.toStdString(), type.toStdString()});
  }
  Q_INVOKABLE bool remotelyDeletedShown() const { return state_->remotely_deleted_item().has_value(); }
  Q_INVOKABLE void endSession() { state_->set_cloud_session_ended(true); }
  Q_INVOKABLE bool sessionEndedShown() const { return state_->cloud_session_ended(); }
  Q_INVOKABLE QString editorText() const {
    return QString::fromStdString(state_->edited_note().written_text().value_or(std::string()));
  }

 signals:
  void conflictsShownChanged();

 private:
  QTemporaryDir home_;
  std::unique_ptr<mw::state::AppState> state_;
  std::unique_ptr<MainWindowAlerts> alerts_;
  bool conflicts_shown_ = false;
};

// The Teams pane's controller as far as the pane reads it, signed out,
// counting its appearance work.
class AppearCounter final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int appeared MEMBER appeared_ NOTIFY appearedChanged)
  Q_PROPERTY(bool isMarblewickCloudConnected READ no CONSTANT)
  Q_PROPERTY(bool teamsAvailable READ no CONSTANT)
  Q_PROPERTY(int teamCount READ none CONSTANT)
  Q_PROPERTY(int invitationCount READ none CONSTANT)

 public:
  Q_INVOKABLE void appear() {
    ++appeared_;
    emit appearedChanged();
  }
  void reset() {
    appeared_ = 0;
    emit appearedChanged();
  }
  [[nodiscard]] bool no() const { return false; }
  [[nodiscard]] int none() const { return 0; }

 signals:
  void appearedChanged();

 private:
  int appeared_ = 0;
};

// `settingsPanes` as the settings' pane stack asks it: it counts the panes
// made, by name, and makes none but the Teams pane's counter (the others
// then show without their controller).
class CountedSettingsPanes final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* teamsController READ teams_controller CONSTANT)
  Q_PROPERTY(int generalMade MEMBER general_ NOTIFY made)
  Q_PROPERTY(int appearanceMade MEMBER appearance_ NOTIFY made)
  Q_PROPERTY(int securityMade MEMBER security_ NOTIFY made)
  Q_PROPERTY(int dictationMade MEMBER dictation_ NOTIFY made)
  Q_PROPERTY(int aboutMade MEMBER about_ NOTIFY made)
  Q_PROPERTY(int accountMade MEMBER account_ NOTIFY made)
  Q_PROPERTY(int mirrorsMade MEMBER mirrors_ NOTIFY made)
  Q_PROPERTY(int syncMade MEMBER sync_ NOTIFY made)
  Q_PROPERTY(int teamsMade MEMBER teams_ NOTIFY made)

 public:
  Q_INVOKABLE QObject* general(QObject* /*view*/) { return counted(general_); }
  Q_INVOKABLE QObject* appearance(QObject* /*view*/) { return counted(appearance_); }
  Q_INVOKABLE QObject* security(QObject* /*view*/) { return counted(security_); }
  Q_INVOKABLE QObject* dictation(QObject* /*view*/) { return counted(dictation_); }
  Q_INVOKABLE QObject* about(QObject* /*view*/) { return counted(about_); }
  Q_INVOKABLE QObject* account(QObject* /*view*/) { return counted(account_); }
  Q_INVOKABLE QObject* mirrors(QObject* /*view*/) { return counted(mirrors_); }
  Q_INVOKABLE QObject* sync(QObject* /*view*/) { return counted(sync_); }
  Q_INVOKABLE QObject* teams(QObject* /*view*/) {
    (void)counted(teams_);
    QQmlEngine::setObjectOwnership(&teams_controller_, QQmlEngine::CppOwnership);
    return &teams_controller_;
  }
  Q_INVOKABLE void reset() {
    general_ = appearance_ = security_ = dictation_ = about_ = account_ = mirrors_ = sync_ = teams_ = 0;
    teams_controller_.reset();
    emit made();
  }
  QObject* teams_controller() { return &teams_controller_; }

 signals:
  void made();

 private:
  QObject* counted(int& count) {
    ++count;
    emit made();
    return nullptr;
  }

  int general_ = 0;
  int appearance_ = 0;
  int security_ = 0;
  int dictation_ = 0;
  int about_ = 0;
  int account_ = 0;
  int mirrors_ = 0;
  int sync_ = 0;
  int teams_ = 0;
  AppearCounter teams_controller_;
};

class MainWindowSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  MainWindowSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void applicationAvailable() {
    // Nothing of this user's: the state's home is the fixture's own.
    qputenv("HOME", home_.path().toLocal8Bit());
    qputenv("MARBLEWICK_CONFIG_DIR", home_.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("xdg")).toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    fixture_ = std::make_unique<AlertsFixture>();
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    mw::views::ping::register_ping_views(*engine);
    mw::views::tree::register_tree_views(*engine);
    mw::views::sheets::register_note_sheets(*engine);
    mw::views::editor::register_editor_views(*engine);
    mw::views::main_window::register_main_window_views(*engine);
    mw::views::settings::register_settings_views(*engine);
    mw::views::conflicts::register_conflict_views(*engine);
    mw::views::auth::register_auth_views(*engine);
    mw::views::teams::register_team_views(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("AlertsFixture"), fixture_.get());
    engine->rootContext()->setContextProperty(QStringLiteral("AnimationTime"), &animation_time_);
    engine->rootContext()->setContextProperty(QStringLiteral("settingsPanes"), &settings_panes_);
  }
  void cleanupTestCase() {
    animation_time_.release();
    fixture_.reset();
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<AlertsFixture> fixture_;
  AnimationTime animation_time_;
  CountedSettingsPanes settings_panes_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(main_window, MainWindowSetup)

#include "qml_test_main.moc"
