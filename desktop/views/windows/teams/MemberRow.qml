import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One member of a team: the role, the member's short id (the record names
// nobody, and two admins must still be told apart), when they joined and
// the owner's badge. Where the viewer may act on the member, a click asks
// to change the role, and the right-click menu, the Delete key and a
// trailing swipe ask to remove them. A full swipe only uncovers the button:
// removing takes a press of its own. The row decides nothing.
SwipeDelegate {
    id: row
    // { userId, shortId, role, joinedText, isOwner, canRemove, canChangeRole }.
    property var member: ({})
    // Functions without arguments; an absent one leaves its gesture inert.
    property var onRemove: null
    property var onChangeRole: null

    readonly property string role: member && member.role !== undefined ? String(member.role) : ""
    readonly property string roleName: capitalised(role)
    readonly property string shortId: member && member.shortId !== undefined ? String(member.shortId) : ""
    readonly property string joinedText: member && member.joinedText !== undefined ? String(member.joinedText) : ""
    readonly property bool isOwner: !!member && member.isOwner === true
    readonly property bool canRemove: !!member && member.canRemove === true
    readonly property bool canChangeRole: !!member && member.canChangeRole === true

    // "admin" reads "Admin": each word's first letter up, the rest down.
    function capitalised(code) {
        return code.split(" ").map(word => word === "" ? word
                                        : word.charAt(0).toUpperCase() + word.slice(1).toLowerCase()).join(" ")
    }
    function askRemove() {
        if (canRemove && typeof onRemove === "function") onRemove()
    }
    function askChangeRole() {
        if (canChangeRole && typeof onChangeRole === "function") onChangeRole()
    }
    // The menu holds only what the row allows.
    function contextMenu(parent) {
        if (!canRemove && !canChangeRole) return null
        const menu = menuComponent.createObject(parent)
        if (!canRemove) menu.removeItem(menu.itemAt(1))
        if (!canChangeRole) menu.removeItem(menu.itemAt(0))
        return menu
    }

    implicitHeight: Math.max(44, content.implicitHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    // Tab reaches the row: Space or Return asks to change the role, Delete
    // to remove the member.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: roleName + " " + shortId + (isOwner ? ", Owner" : "")
    Accessible.description: canChangeRole ? "Change role" : ""

    onClicked: {
        // A click on an uncovered row covers it again, and does no more.
        if (swipe.position !== 0) {
            swipe.close()
            return
        }
        askChangeRole()
    }
    Keys.onDeletePressed: row.askRemove()

    swipe.right: canRemove ? removeAction : null

    Component {
        id: removeAction
        SwipeActionButton {
            objectName: "memberRemoveAction"
            anchors.right: parent ? parent.right : undefined
            height: row.height
            title: "Remove"
            symbol: "person.badge.minus"
            onClicked: {
                row.swipe.close()
                row.askRemove()
            }
        }
    }

    // Over the whole row; the menu offers what the row allows.
    RightClickableArea {
        objectName: "memberRightClick"
        anchors.fill: parent
        menuBuilder: row.canRemove || row.canChangeRole ? row.contextMenu : null
    }
    Component {
        id: menuComponent
        ContextMenu {
            ActionMenuItem {
                objectName: "memberChangeRoleEntry"
                title: "Change Role…"
                icon.name: "person.circle"
                actionHandler: row.askChangeRole
            }
            ActionMenuItem {
                objectName: "memberRemoveEntry"
                title: "Remove…"
                icon.name: "person.badge.minus"
                isDestructive: true
                actionHandler: row.askRemove
            }
        }
    }

    background: Rectangle {
        radius: 8
        color: row.down ? Theme.colors.backgroundTertiary
             : row.hovered ? Theme.colors.backgroundSecondary : Theme.colors.background
        FocusRing { target: row; anchors.margins: 0 }
    }

    contentItem: RowLayout {
        id: content
        spacing: 12

        Rectangle {
            objectName: "memberAvatar"
            implicitWidth: 40
            implicitHeight: 40
            Layout.minimumWidth: 40
            radius: 8
            color: Theme.colors.backgroundSecondary
            Layout.alignment: Qt.AlignVCenter
            ThemeIcon {
                anchors.centerIn: parent
                symbol: "person.circle.fill"
                size: Math.round(Typography.title2.pixelSize)
                color: Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                SafeText {
                    objectName: "memberRoleName"
                    text: row.roleName
                    font: Typography.headline
                    color: Theme.colors.text
                }
                SafeText {
                    objectName: "memberShortId"
                    text: row.shortId
                    font: Typography.code
                    color: Theme.colors.textSecondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                objectName: "memberChangeRoleHint"
                visible: row.canChangeRole
                spacing: 4
                SafeText {
                    text: "Change role"
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                ThemeIcon {
                    symbol: "chevron.right"
                    size: Math.round(Typography.caption2.pixelSize)
                    color: Theme.colors.textTertiary
                    Accessible.ignored: true
                }
            }
            SafeText {
                objectName: "memberJoined"
                text: row.joinedText
                font: Typography.caption2
                color: Theme.colors.textTertiary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Rectangle {
            objectName: "memberOwnerBadge"
            visible: row.isOwner
            implicitWidth: badgeText.implicitWidth + 16
            implicitHeight: badgeText.implicitHeight + 8
            Layout.minimumWidth: implicitWidth
            radius: height / 2
            color: Theme.colors.highlight
            Layout.alignment: Qt.AlignVCenter
            SafeText {
                id: badgeText
                objectName: "memberOwnerBadgeText"
                anchors.centerIn: parent
                text: "Owner"
                font: Typography.caption
                color: Theme.colors.primary
            }
        }
    }

    // The destructive button a trailing swipe uncovers.
    component SwipeActionButton: AbstractButton {
        id: action
        property string title
        property string symbol
        implicitWidth: Math.max(72, actionColumn.implicitWidth + 16)
        focusPolicy: Qt.NoFocus
        Accessible.name: title
        background: Rectangle {
            color: Theme.colors.error
            opacity: action.down ? 0.85 : 1.0
        }
        contentItem: Item {
            ColumnLayout {
                id: actionColumn
                anchors.centerIn: parent
                spacing: 2
                ThemeIcon {
                    symbol: action.symbol
                    size: 16
                    color: Theme.colors.buttonText
                    Accessible.ignored: true
                    Layout.alignment: Qt.AlignHCenter
                }
                SafeText {
                    text: action.title
                    font: Typography.caption
                    color: Theme.colors.buttonText
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }
}
