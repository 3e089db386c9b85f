// What the Quick Tests of the New Workspace sheet and of a team's list of
// shared workspaces stand on: the real controllers over the in-memory
// workspace backend, signed in as a plain member of the team "Design",
// with every creation and deletion noted as the controllers sent it. The
// tests add workspaces, open sheets and lists, and read and steer the
// backend's calls.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "desktop/models/teams.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"
#include "desktop/views/windows/teams/shared_workspace_list_controller.hpp"
#include "tests/desktop/views/windows/teams_qml/workspace_backend_host.hpp"

namespace mw::test::workspace_list_qml {

using kit::qt_text;

// A New Workspace sheet for the team, shown from `open`; the sheet tells
// "save:<name>" and "dismiss".
class CreateWorkspaceSheetHost : public team_qml::SheetHost {
  Q_OBJECT
  Q_PROPERTY(QString teamId READ team_id CONSTANT)

 public:
  explicit CreateWorkspaceSheetHost(QObject* parent = nullptr)
      : SheetHost(parent), team_(sign_in_as_member_of("Design")) {}

  [[nodiscard]] QString team_id() const { return qt_text(team_.id); }

  Q_INVOKABLE void open() {
    const QPointer<CreateWorkspaceSheetHost> self(this);
    present(new views::teams::CreateSharedWorkspaceSheetController(
        recorder_, team_.id,
        [self](models::SharedWorkspace workspace) {
          if (self) self->tell(QStringLiteral("save:") + qt_text(workspace.name));
        },
        dismissal(), this));
  }

  Q_INVOKABLE QStringList storedNames() const { return stored_workspace_names(); }
  // Each creation as sent: {teamId, name, hasDescription, color, icon}.
  Q_INVOKABLE QVariantList creations() const {
    QVariantList sent;
    for (const auto& creation : recorder_.creations) {
      sent.append(QVariantMap{{QStringLiteral("teamId"), qt_text(creation.team_id)},
                              {QStringLiteral("name"), qt_text(creation.name)},
                              {QStringLiteral("hasDescription"), creation.description.has_value()},
                              {QStringLiteral("color"), qt_text(creation.color.value_or("(none)"))},
                              {QStringLiteral("icon"), qt_text(creation.icon.value_or("(none)"))}});
    }
    return sent;
  }

 private:
  const models::Team team_;
};

// Lists of the team's workspaces, made when the test asks.
class WorkspaceListHost : public team_qml::WorkspaceBackendHost {
  Q_OBJECT

 public:
  explicit WorkspaceListHost(QObject* parent = nullptr)
      : WorkspaceBackendHost(parent), team_(sign_in_as_member_of("Design")) {}

  Q_INVOKABLE QObject* newList() {
    return keep(new views::teams::SharedWorkspaceListController(recorder_, team_, this));
  }

  // A workspace of the team, the member's own (which they may delete)
  // unless `mine` is false; answers its id.
  Q_INVOKABLE QString addWorkspace(const QString& name, bool mine = true) {
    const auto workspace = workspaces_.add_workspace(team_.id, name.toStdString(), std::nullopt, std::nullopt,
                                                     mine ? member_id : owner_id);
    return qt_text(workspace.id);
  }
  Q_INVOKABLE QStringList storedNames() const { return stored_workspace_names(); }
  // The ids of the deletions asked, in order.
  Q_INVOKABLE QStringList deletions() const { return qt_texts(recorder_.deletions); }

 private:
  const models::Team team_;
};

}  // namespace mw::test::workspace_list_qml

// At namespace scope: the macro names its helpers after the function.
static void register_workspace_list_hosts() {
  using namespace mw::test::workspace_list_qml;
  qmlRegisterType<CreateWorkspaceSheetHost>("Marblewick.TeamsTest", 1, 0, "CreateWorkspaceSheetHost");
  qmlRegisterType<WorkspaceListHost>("Marblewick.TeamsTest", 1, 0, "WorkspaceListHost");
}
Q_COREAPP_STARTUP_FUNCTION(register_workspace_list_hosts)

#include "workspace_list_hosts.moc"
