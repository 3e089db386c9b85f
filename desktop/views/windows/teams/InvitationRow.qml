import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One invitation to a team: the role offered, when it runs out (in the
// colour of how near that is), and its two answers. An expired invitation
// can only be dismissed.
Item {
    id: row
    // { id, role, isExpired, expiryText, expiryTone: "expired" | "soon" | "later",
    //   teamName: empty while the team cannot be read }.
    property var invitation: ({})

    readonly property bool isExpired: !!invitation && invitation.isExpired === true
    readonly property string role: invitation && invitation.role !== undefined ? String(invitation.role) : ""
    readonly property string expiryText: invitation && invitation.expiryText !== undefined
                                         ? String(invitation.expiryText) : ""
    readonly property string teamName: invitation && invitation.teamName !== undefined
                                       ? String(invitation.teamName) : ""
    readonly property string expiryTone: invitation && invitation.expiryTone !== undefined
                                         ? String(invitation.expiryTone) : ""

    signal acceptRequested()
    signal declineRequested()

    implicitWidth: column.implicitWidth + 16
    implicitHeight: column.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.colors.backgroundSecondary
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        SafeText {
            objectName: "invitationTitle"
            text: "Team Invitation"
            font: Typography.headline
            color: Theme.colors.text
            Layout.fillWidth: true
        }
        SafeText {
            objectName: "invitationTeam"
            visible: text !== ""
            text: row.teamName
            font: Typography.subheadline
            color: Theme.colors.text
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        SafeText {
            objectName: "invitationRole"
            text: "Invited to join as " + row.role
            font: Typography.caption
            color: Theme.colors.textSecondary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        SafeText {
            objectName: "invitationExpiry"
            visible: text !== ""
            text: row.expiryText
            font: Typography.caption
            color: row.expiryTone === "expired" ? Theme.colors.error
                 : row.expiryTone === "soon" ? Theme.colors.warning : Theme.colors.textSecondary
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 4
            DialogButton {
                objectName: "acceptInvitationButton"
                text: "Accept"
                variant: "primary"
                font: Typography.subheadline
                enabled: !row.isExpired
                Accessible.name: "Accept invitation"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: row.acceptRequested()
            }
            DialogButton {
                objectName: "declineInvitationButton"
                text: row.isExpired ? "Dismiss" : "Decline"
                variant: "secondary"
                font: Typography.subheadline
                Accessible.name: row.isExpired ? "Dismiss invitation" : "Decline invitation"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: row.declineRequested()
            }
        }
    }
}
