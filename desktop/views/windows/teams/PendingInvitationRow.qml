import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One invitation the team sent that nobody has answered: the address (as
// typed by whoever sent it, so plain text), the role offered, the expiry
// and the "Pending" badge. The row tests nothing against the clock: a date
// that has passed still reads "Expires …". Its one action, asking to cancel
// the invitation, is on the right-click menu, the Delete key and a trailing
// swipe; a full swipe only uncovers the button. A plain click does nothing.
SwipeDelegate {
    id: row
    // { id, email, role, expiresText }.
    property var invitation: ({})
    // A function without arguments; absent, the action is inert.
    property var onCancel: null

    readonly property string email: invitation && invitation.email !== undefined ? String(invitation.email) : ""
    readonly property string role: invitation && invitation.role !== undefined ? String(invitation.role) : ""
    readonly property string expiresText: invitation && invitation.expiresText !== undefined
                                          ? String(invitation.expiresText) : ""

    // "admin" reads "Admin": each word's first letter up, the rest down.
    function capitalised(code) {
        return code.split(" ").map(word => word === "" ? word
                                        : word.charAt(0).toUpperCase() + word.slice(1).toLowerCase()).join(" ")
    }
    function askCancel() {
        if (typeof onCancel === "function") onCancel()
    }
    function contextMenu(parent) { return menuComponent.createObject(parent) }

    implicitHeight: Math.max(44, content.implicitHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.ListItem
    Accessible.name: email + ", " + invitedAs.text + ", Pending"

    onClicked: if (swipe.position !== 0) swipe.close()
    Keys.onDeletePressed: row.askCancel()

    swipe.right: AbstractButton {
        id: cancelAction
        objectName: "invitationCancelAction"
        anchors.right: parent ? parent.right : undefined
        height: row.height
        implicitWidth: Math.max(72, actionColumn.implicitWidth + 16)
        focusPolicy: Qt.NoFocus
        Accessible.name: "Cancel"
        onClicked: {
            row.swipe.close()
            row.askCancel()
        }
        background: Rectangle {
            color: Theme.colors.error
            opacity: cancelAction.down ? 0.85 : 1.0
        }
        contentItem: Item {
            ColumnLayout {
                id: actionColumn
                anchors.centerIn: parent
                spacing: 2
                ThemeIcon {
                    symbol: "xmark.circle"
                    size: 16
                    color: Theme.colors.buttonText
                    Accessible.ignored: true
                    Layout.alignment: Qt.AlignHCenter
                }
                SafeText {
                    text: "Cancel"
                    font: Typography.caption
                    color: Theme.colors.buttonText
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }

    // Over the whole row.
    RightClickableArea {
        objectName: "invitationRightClick"
        anchors.fill: parent
        menuBuilder: row.contextMenu
    }
    Component {
        id: menuComponent
        ContextMenu {
            ActionMenuItem {
                objectName: "invitationCancelEntry"
                title: "Cancel Invitation…"
                icon.name: "xmark.circle"
                isDestructive: true
                actionHandler: row.askCancel
            }
        }
    }

    background: Rectangle {
        radius: 8
        color: row.hovered ? Theme.colors.backgroundSecondary : Theme.colors.background
        FocusRing { target: row; anchors.margins: 0 }
    }

    contentItem: RowLayout {
        id: content
        spacing: 12

        Rectangle {
            objectName: "invitationSymbolTile"
            implicitWidth: 40
            implicitHeight: 40
            Layout.minimumWidth: 40
            radius: 8
            color: Theme.colors.backgroundSecondary
            Layout.alignment: Qt.AlignVCenter
            ThemeIcon {
                objectName: "invitationSymbol"
                anchors.centerIn: parent
                symbol: "envelope.badge.person.crop"
                size: Math.round(Typography.title2.pixelSize)
                color: Theme.colors.warning
                Accessible.ignored: true
            }
        }

        // Takes the room left, as the row's spacer; the badge keeps its size.
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            SafeText {
                objectName: "invitationEmail"
                text: row.email
                font: Typography.headline
                color: Theme.colors.text
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            SafeText {
                id: invitedAs
                objectName: "invitationInvitedAs"
                text: "Invited as " + row.capitalised(row.role)
                font: Typography.caption
                color: Theme.colors.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "invitationExpires"
                text: row.expiresText
                font: Typography.caption2
                color: Theme.colors.textTertiary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Rectangle {
            objectName: "invitationPendingBadge"
            implicitWidth: badgeText.implicitWidth + 16
            implicitHeight: badgeText.implicitHeight + 8
            Layout.minimumWidth: implicitWidth
            radius: height / 2
            color: Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g, Theme.colors.warning.b, 0.15)
            Layout.alignment: Qt.AlignVCenter
            SafeText {
                id: badgeText
                objectName: "invitationPendingBadgeText"
                anchors.centerIn: parent
                text: "Pending"
                font: Typography.caption
                color: Theme.colors.warning
            }
        }
    }
}
