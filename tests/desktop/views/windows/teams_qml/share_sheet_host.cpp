// What the Quick Test of the Share to Team sheet stands on: the real
// controller over the in-memory workspace backend and a notebook of sync
// flags, signed in as a user who makes the teams the test adds. The test
// opens the sheet for one note, and reads and steers the backend's and the
// notebook's calls.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <string>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"
#include "tests/desktop/views/windows/teams/notebook_sync.hpp"
#include "tests/desktop/views/windows/teams_qml/workspace_backend_host.hpp"

namespace mw::test::share_sheet_qml {

using kit::qt_text;

// The sheet for one note, shown from `open`; the sheet tells "share" and
// "dismiss".
class ShareSheetHost : public team_qml::SheetHost {
  Q_OBJECT
  Q_PROPERTY(QString noteId READ note_id CONSTANT)

 public:
  explicit ShareSheetHost(QObject* parent = nullptr) : SheetHost(parent) {
    workspaces_.sign_in(owner_id, "me@example.com");
  }
  // The sheet reaches the notebook: it goes first.
  ~ShareSheetHost() override { let_go(); }

  [[nodiscard]] static QString note_id() { return QString::fromLatin1(shared_note_id); }

  // A team the user owns; answers its id.
  Q_INVOKABLE QString addTeam(const QString& name) { return qt_text(teams_.add_team(name.toStdString(), owner_id).id); }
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
    delete sheet();
    present(new views::teams::ShareToTeamSheetController(
        workspaces_, notebook_.sync_switch(), note,
        [self] {
          if (self) self->tell(QStringLiteral("share"));
        },
        dismissal(), this));
  }

  // The notebook's calls, by operation.
  Q_INVOKABLE QStringList syncCalls() const { return qt_texts(notebook_.calls); }
  // The notebook's flag for the note.
  Q_INVOKABLE bool noteSynced() { return notebook_.flags[shared_note_id]; }
  // The ids of the notes the workspace holds, in the order put.
  Q_INVOKABLE QStringList sharedNoteIds(const QString& workspaceId) const {
    return qt_texts(workspaces_.stored_note_ids(workspaceId.toStdString()));
  }
  Q_INVOKABLE QStringList storedWorkspaceNames() const { return stored_workspace_names(); }
  Q_INVOKABLE void signOut() { workspaces_.sign_out(); }

 protected:
  // The notebook's two operations fail in the notebook.
  void fail_next(const std::string& operation, const models::MarblewickError& error) override {
    if (operation == "is_note_sync_enabled" || operation == "set_note_sync") {
      notebook_.fail_next(operation, error);
    } else {
      WorkspaceBackendHost::fail_next(operation, error);
    }
  }

 private:
  static constexpr const char* shared_note_id = "6f1ed002-ab5f-4a3c-9d1e-0c4b2f1a7e55";

  NotebookSync notebook_;
};

void register_share_sheet_host() { qmlRegisterType<ShareSheetHost>("Marblewick.TeamsTest", 1, 0, "ShareSheetHost"); }

// Inside the namespace: the macro names its helpers after the function.
Q_COREAPP_STARTUP_FUNCTION(register_share_sheet_host)

}  // namespace mw::test::share_sheet_qml

#include "share_sheet_host.moc"
