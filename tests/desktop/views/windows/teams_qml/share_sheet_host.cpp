// What the Quick Test of the Share to Team sheet stands on: the real
// controller over the in-memory workspace backend and a notebook of sync
// flags, signed in as a user who makes the teams the test adds. The test
// opens the sheet for one note, and reads and steers the backend's and the
// notebook's calls.

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/windows/teams/notebook_sync.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::share_sheet_qml {

using kit::qt_text;

// The sheet as a presenter holds it: shown from `open` until it asks to be
// dismissed, noting what it was told.
class ShareSheetHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY sheetChanged)
  Q_PROPERTY(QString noteId READ note_id CONSTANT)
  // "share" and "dismiss", in the order told.
  Q_PROPERTY(QStringList events READ events NOTIFY eventsChanged)

 public:
  explicit ShareSheetHost(QObject* parent = nullptr) : QObject(parent) {
    workspaces_.sign_in(user_id, "me@example.com");
  }
  ~ShareSheetHost() override {
    // The sheet goes first, so that answers let go below find it gone.
    delete sheet_.data();
    for (const auto& operation : held_) workspaces_.release(operation);
  }

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] bool shown() const { return shown_; }
  [[nodiscard]] static QString note_id() { return QString::fromLatin1(shared_note_id); }
  [[nodiscard]] QStringList events() const { return events_; }

  // A team the user owns; answers its id.
  Q_INVOKABLE QString addTeam(const QString& name) { return qt_text(teams_.add_team(name.toStdString(), user_id).id); }
  // A workspace of the team; answers its id.
  Q_INVOKABLE QString addWorkspace(const QString& teamId, const QString& name) {
    return qt_text(workspaces_.add_workspace(teamId.toStdString(), name.toStdString()).id);
  }

  // The sheet for the note "Plan", under `alias` when it is a text, its
  // sync flag in the notebook `synced`.
  Q_INVOKABLE void open(const QVariant& alias, bool synced) {
    notebook_.flags[shared_note_id] = synced;
    const models::Note note{.id = shared_note_id,
                            .name = "Plan",
                            .alias = alias.typeId() == QMetaType::QString
                                         ? std::optional<std::string>(alias.toString().toStdString())
                                         : std::nullopt,
                            .sync = synced};
    const QPointer<ShareSheetHost> self(this);
    delete sheet_.data();
    sheet_ = new views::teams::ShareToTeamSheetController(
        workspaces_, notebook_.sync_switch(), note,
        [self] {
          if (self) self->tell(QStringLiteral("share"));
        },
        [self] {
          if (!self) return;
          self->tell(QStringLiteral("dismiss"));
          self->shown_ = false;
          emit self->sheetChanged();
        },
        this);
    QJSEngine::setObjectOwnership(sheet_, QJSEngine::CppOwnership);
    shown_ = true;
    emit sheetChanged();
  }

  // The backend's calls, then the notebook's, by operation.
  Q_INVOKABLE QStringList calls() const { return names(workspaces_.calls); }
  Q_INVOKABLE QStringList syncCalls() const { return names(notebook_.calls); }
  // The notebook's flag for the note.
  Q_INVOKABLE bool noteSynced() { return notebook_.flags[shared_note_id]; }
  // The ids of the notes the workspace holds, in the order put.
  Q_INVOKABLE QStringList sharedNoteIds(const QString& workspaceId) const {
    return names(workspaces_.stored_note_ids(workspaceId.toStdString()));
  }
  Q_INVOKABLE QStringList storedWorkspaceNames() const {
    QStringList found;
    for (const auto& workspace : workspaces_.stored_workspaces()) found.append(qt_text(workspace.name));
    return found;
  }

  // The next call of `operation` (the notebook's too) fails as the network
  // would; answers the text a view shows for it.
  Q_INVOKABLE QString failNext(const QString& operation, const QString& message) {
    const models::MarblewickError error{models::MarblewickErrorKind::network, message.toStdString()};
    const std::string name = operation.toStdString();
    if (name == "is_note_sync_enabled" || name == "set_note_sync") {
      notebook_.fail_next(name, error);
    } else {
      workspaces_.fail_next(name, error);
    }
    return qt_text(error.description());
  }
  Q_INVOKABLE void hold(const QString& operation) {
    held_.insert(operation.toStdString());
    workspaces_.hold(operation.toStdString());
  }
  Q_INVOKABLE void release(const QString& operation) {
    held_.erase(operation.toStdString());
    workspaces_.release(operation.toStdString());
  }
  Q_INVOKABLE void releaseOne(const QString& operation, int position) {
    workspaces_.release_one(operation.toStdString(), static_cast<std::size_t>(position));
  }
  Q_INVOKABLE int waiting(const QString& operation) const {
    return static_cast<int>(workspaces_.waiting(operation.toStdString()));
  }

 signals:
  void sheetChanged();
  void eventsChanged();

 private:
  static constexpr const char* user_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
  static constexpr const char* shared_note_id = "6f1ed002-ab5f-4a3c-9d1e-0c4b2f1a7e55";

  static QStringList names(const std::vector<std::string>& texts) {
    QStringList found;
    for (const auto& text : texts) found.append(qt_text(text));
    return found;
  }
  void tell(const QString& event) {
    events_.append(event);
    emit eventsChanged();
  }

  ManualClock clock_;
  FakeTeamDataProvider teams_{clock_};
  FakeSharedWorkspaceProvider workspaces_{teams_, clock_};
  NotebookSync notebook_;
  QPointer<views::teams::ShareToTeamSheetController> sheet_;
  bool shown_ = false;
  QStringList events_;
  std::set<std::string> held_;
};

void register_share_sheet_host() { qmlRegisterType<ShareSheetHost>("Marblewick.TeamsTest", 1, 0, "ShareSheetHost"); }

// Inside the namespace: the macro names its helpers after the function.
Q_COREAPP_STARTUP_FUNCTION(register_share_sheet_host)

}  // namespace mw::test::share_sheet_qml

#include "share_sheet_host.moc"
