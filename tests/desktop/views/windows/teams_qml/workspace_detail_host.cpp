// What a Quick Test of a shared workspace's page stands on: the real page
// controller over the in-memory workspace backend, signed in as the owner
// of a team with one workspace, "Field Notes". The test puts notes into
// it, opens pages, and reads and steers the backend's calls.

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include "core/security/uuid.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"
#include "tests/desktop/views/windows/teams_qml/workspace_backend_host.hpp"

namespace mw::test::team_qml {

class WorkspaceDetailHost : public WorkspaceBackendHost {
  Q_OBJECT
  Q_PROPERTY(QString workspaceName READ workspace_name CONSTANT)
  Q_PROPERTY(QString workspaceId READ workspace_id CONSTANT)

 public:
  explicit WorkspaceDetailHost(QObject* parent = nullptr) : WorkspaceBackendHost(parent) {
    workspaces_.sign_in(owner_id, "owner@example.com");
    const auto team = teams_.add_team("Design", owner_id);
    workspace_ = workspaces_.add_workspace(team.id, "Field Notes", "#6EE7B7", "folder.fill", owner_id);
  }

  [[nodiscard]] QString workspace_name() const { return kit::qt_text(workspace_.name); }
  [[nodiscard]] QString workspace_id() const { return kit::qt_text(workspace_.id); }

  // A note the cloud holds with sync on, shared into the workspace unless
  // `shared` is false; answers its id.
  Q_INVOKABLE QString addNote(const QString& name, const QString& alias = QString(), bool shared = true) {
    models::Note note;
    note.id = security::generate_uuid_v4();
    note.directory_id = "root";
    note.name = name.toStdString();
    if (!alias.isEmpty()) note.alias = alias.toStdString();
    note.sync = true;
    workspaces_.add_hosted_note(note);
    if (shared) workspaces_.add_link(workspace_.id, note.id);
    return kit::qt_text(note.id);
  }
  // Puts a note added earlier into the workspace.
  Q_INVOKABLE void share(const QString& noteId) { workspaces_.add_link(workspace_.id, noteId.toStdString()); }

  // A new page's controller over the workspace; it lives as long as the host.
  Q_INVOKABLE QObject* newPage() {
    return keep(new views::teams::SharedWorkspaceDetailController(workspaces_, workspace_, this));
  }

  Q_INVOKABLE void clearCalls() { workspaces_.calls.clear(); }
  Q_INVOKABLE QStringList storedNoteIds() const { return qt_texts(workspaces_.stored_note_ids(workspace_.id)); }

 private:
  models::SharedWorkspace workspace_;
};

void register_workspace_detail_host() {
  qmlRegisterType<WorkspaceDetailHost>("Marblewick.TeamsTest", 1, 0, "WorkspaceDetailHost");
}

Q_COREAPP_STARTUP_FUNCTION(register_workspace_detail_host)

}  // namespace mw::test::team_qml

#include "workspace_detail_host.moc"
