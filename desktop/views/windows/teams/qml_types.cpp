/*
 * Makes the Teams controllers and views known to QML under one module name. Controllers are
 * registered as types that markup can refer to but not create, since the application builds them;
 * views are registered from their .qml resources, one type for each name in view_files. All of it
 * happens inside a single call_once, so repeated calls do nothing more. It has to run before any
 * QML that imports the module is loaded.
 */
#include "desktop/views/windows/teams/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"
#include "desktop/views/windows/teams/invite_member_sheet_controller.hpp"
#include "desktop/views/windows/teams/member_role_sheet_controller.hpp"
#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"
#include "desktop/views/windows/teams/shared_workspace_list_controller.hpp"
#include "desktop/views/windows/teams/team_detail_controller.hpp"
#include "desktop/views/windows/teams/team_edit_sheet_controller.hpp"
#include "desktop/views/windows/teams/teams_controller.hpp"

namespace mw::views::teams {
namespace team_types {

// The name QML imports; every registration below uses it with version 1.0, so changing it here
// means changing the import in each .qml file that uses it.
constexpr const char* module_uri = "Marblewick.Teams";

// The views written in QML, by their file names.
constexpr std::array view_files{"TeamsView",
                                "TeamRow",
                                "InvitationRow",
                                "TeamCreateSheet",
                                "TeamEditSheet",
                                "TeamDetailView",
                                "MemberRow",
                                "SharedWorkspaceRow",
                                "InviteMemberSheet",
                                "PendingInvitationRow",
                                "MemberRoleSheet",
                                "SharedWorkspaceDetailView",
                                "CreateSharedWorkspaceSheet",
                                "SharedWorkspaceListView",
                                "ShareToTeamSheet"};

}  // namespace team_types

void register_team_views(QQmlEngine& /*engine*/) {
  // One flag for the whole process, because QML type registration is global and not tied to an
  // engine. A second engine finds the types already there, and a concurrent caller waits until the
  // first has finished.
  static std::once_flag types;
  std::call_once(types, [] {
    // Made by the host, which hands them to the views.
    qmlRegisterUncreatableType<TeamsController>(team_types::module_uri, 1, 0, "TeamsController",
                                                QStringLiteral("TeamsController is made by the application"));
    // Markup can name such a type and use its properties and invokables; trying to create one as
    // an element fails with the message given here.
    qmlRegisterUncreatableType<TeamEditSheetController>(
        team_types::module_uri, 1, 0, "TeamEditSheetController",
        QStringLiteral("TeamEditSheetController is made by the Teams window"));
    qmlRegisterUncreatableType<TeamDetailController>(
        team_types::module_uri, 1, 0, "TeamDetailController",
        QStringLiteral("TeamDetailController is made by the Teams window"));
    qmlRegisterUncreatableType<InviteMemberSheetController>(
        team_types::module_uri, 1, 0, "InviteMemberSheetController",
        QStringLiteral("InviteMemberSheetController is made by a team's page"));
    // Its constructor takes a member and callbacks, which markup has no way to pass.
    qmlRegisterUncreatableType<MemberRoleSheetController>(
        team_types::module_uri, 1, 0, "MemberRoleSheetController",
        QStringLiteral("MemberRoleSheetController is made by a team's page"));
    qmlRegisterUncreatableType<SharedWorkspaceDetailController>(
        team_types::module_uri, 1, 0, "SharedWorkspaceDetailController",
        QStringLiteral("SharedWorkspaceDetailController is made by whoever opens a shared workspace"));
    qmlRegisterUncreatableType<CreateSharedWorkspaceSheetController>(
        team_types::module_uri, 1, 0, "CreateSharedWorkspaceSheetController",
        QStringLiteral("CreateSharedWorkspaceSheetController is made by whoever opens the sheet"));
    qmlRegisterUncreatableType<SharedWorkspaceListController>(
        team_types::module_uri, 1, 0, "SharedWorkspaceListController",
        QStringLiteral("SharedWorkspaceListController is made by the list's host"));
    qmlRegisterUncreatableType<ShareToTeamSheetController>(
        team_types::module_uri, 1, 0, "ShareToTeamSheetController",
        QStringLiteral("ShareToTeamSheetController is made by whoever shares a note"));
    for (const char* name : team_types::view_files) {
      // The name serves both as the file name and as the QML type name: "TeamRow" loads
      // qrc:/views/windows/teams/TeamRow.qml and is written TeamRow in markup. A new view
      // therefore needs its entry in view_files and a resource at that path, and must start with a
      // capital letter, as QML types do.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/teams/%1.qml").arg(QLatin1String(name))),
                      team_types::module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::teams
