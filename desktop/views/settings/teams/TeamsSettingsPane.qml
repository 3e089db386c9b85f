import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Teams pane: the user's teams and waiting invitations with the way to
// the teams window, or, without Cloud Sync, a notice asking for it.
// Everything it shows and does is its controller's; the pane stack calls
// the controller's appear().
SettingsFormPane {
    id: pane
    objectName: "teamsSettingsPane"

    // A TeamsPaneController, or a test's stand-in with the same members.
    property var controller: null
    readonly property bool showsTeams: pane.controller !== null && pane.controller.isMarblewickCloudConnected
                                       && pane.controller.teamsAvailable
    readonly property bool signedIn: pane.controller !== null && pane.controller.isMarblewickCloudConnected
    // Whether this run has a cloud to sign in to, and what to say when not.
    property bool cloudConfigured: true
    property string noCloudMessage: ""
    readonly property bool signInPossible: pane.signedIn || pane.cloudConfigured
    readonly property int teamCount: pane.controller ? pane.controller.teamCount : 0
    readonly property int invitationCount: pane.controller ? pane.controller.invitationCount : 0

    // Shown while `shown`, fading in and out.
    component Fade: Item {
        property bool shown: false
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
    }

    SettingsSection {
        objectName: "teamsSection"
        visible: pane.showsTeams
        title: "Teams"

        SettingsValueRow {
            objectName: "yourTeamsRow"
            label: "Your Teams"
            Fade {
                shown: pane.teamCount < 1
                implicitWidth: noTeams.implicitWidth
                implicitHeight: noTeams.implicitHeight
                SafeText {
                    id: noTeams
                    objectName: "yourTeamsNone"
                    text: "None"
                    color: Theme.colors.textSecondary
                    font: Typography.body
                }
            }
            Fade {
                shown: pane.teamCount >= 1
                implicitWidth: teamsBadge.implicitWidth
                implicitHeight: teamsBadge.implicitHeight
                CountBadge {
                    id: teamsBadge
                    objectName: "yourTeamsBadge"
                    count: pane.teamCount
                    fill: Theme.colors.primary
                }
            }
        }

        Fade {
            objectName: "pendingInvitationsRow"
            shown: pane.invitationCount >= 1
            Layout.fillWidth: true
            implicitHeight: pendingRow.implicitHeight
            SettingsValueRow {
                id: pendingRow
                anchors.left: parent.left
                anchors.right: parent.right
                label: "Pending Invitations"
                CountBadge {
                    objectName: "pendingInvitationsBadge"
                    count: pane.invitationCount
                    fill: Theme.colors.warning
                }
            }
        }

        DialogButton {
            objectName: "teamsManageButton"
            text: "Manage Teams"
            font: Typography.body
            enabled: pane.controller !== null
            Layout.alignment: Qt.AlignLeft
            onClicked: pane.controller.manageTeams()
        }
    }

    SettingsSection {
        objectName: "teamsAboutSection"
        visible: pane.showsTeams
        title: "About"

        SafeText {
            objectName: "teamsAboutText"
            text: "Teams allow you to collaborate with others by sharing workspaces and notes. Create or join teams to work together."
            color: Theme.colors.textSecondary
            font: Typography.body
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ThemeIcon {
                symbol: "lightbulb.fill"
                size: Math.round(Typography.body.pixelSize)
                color: Theme.colors.warning
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
            }
            SafeText {
                objectName: "teamsTipText"
                text: "Tip: Share workspaces with team members to collaborate on notes in real-time."
                color: Theme.colors.textSecondary
                font: Typography.body
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    SettingsSection {
        objectName: "teamsCloudSyncNotice"
        visible: !pane.showsTeams

        ThemeIcon {
            symbol: "cloud.fill"
            size: 40
            color: Theme.colors.textTertiary
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            Accessible.ignored: true
        }
        SafeText {
            objectName: "teamsCloudSyncTitle"
            // Signed out, the Sync pane has no Cloud Sync switch to point to:
            // signing in is what can be done.
            text: !pane.signInPossible ? "Marblewick Cloud Not Configured"
                  : pane.signedIn ? "Cloud Sync Required" : "Sign In Required"
            color: Theme.colors.text
            font: Typography.headline
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
        }
        SafeText {
            objectName: "teamsCloudSyncMessage"
            text: !pane.signInPossible ? pane.noCloudMessage
                  : pane.signedIn
                  ? "Teams require Cloud Sync to be enabled. Go to Sync settings and enable Cloud Sync to use Teams."
                  : "Teams need a Marblewick Cloud account. Sign in with Sign In in the main window's toolbar to use Teams."
            color: Theme.colors.textSecondary
            font: Typography.subheadline
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 16
        }
    }
}
