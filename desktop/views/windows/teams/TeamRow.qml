import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One team in the list: its symbol and name, edit and delete for those who
// manage it, and the chevron of a row that opens. A click on the row opens
// the team; its buttons only ask for their own action. Tab reaches the row
// and then its buttons; Space or Return presses what has the keys.
AbstractButton {
    id: row
    // { id, name, description, canManage }.
    property var team: ({})

    readonly property string teamName: team && team.name !== undefined ? String(team.name) : ""
    readonly property bool canManage: !!team && team.canManage === true

    signal editRequested()
    signal deleteRequested()
    signal opened()

    implicitHeight: Math.max(28, content.implicitHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Accessible.role: Accessible.Button
    Accessible.name: teamName

    onClicked: row.opened()

    background: Rectangle {
        radius: 8
        color: row.down ? Theme.colors.backgroundTertiary
             : row.hovered ? Theme.colors.backgroundSecondary : "transparent"
        FocusRing { target: row; anchors.margins: 0 }
    }

    contentItem: RowLayout {
        id: content
        spacing: 8

        ThemeIcon {
            objectName: "teamRowSymbol"
            symbol: "person.3.fill"
            size: 20
            color: Theme.colors.primary
            Accessible.ignored: true
            Layout.preferredWidth: 20
            Layout.alignment: Qt.AlignVCenter
        }
        // Takes the room left, as the row's spacer.
        SafeText {
            objectName: "teamRowName"
            text: row.teamName
            font: Typography.body
            color: Theme.colors.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        RowIconButton {
            objectName: "teamEditButton"
            visible: row.canManage
            symbol: "pencil"
            Accessible.name: "Edit " + row.teamName
            onClicked: row.editRequested()
        }
        RowIconButton {
            objectName: "teamDeleteButton"
            visible: row.canManage
            symbol: "trash"
            Accessible.name: "Delete " + row.teamName
            onClicked: row.deleteRequested()
        }
        ThemeIcon {
            objectName: "teamRowChevron"
            symbol: "chevron.right"
            size: Math.round(Typography.footnote.pixelSize)
            color: Theme.colors.textTertiary
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
    }

    // A borderless symbol button; it takes its own clicks, so the row under
    // it does not open.
    component RowIconButton: ToolButton {
        id: iconButton
        property string symbol
        flat: true
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        implicitWidth: 32
        implicitHeight: 32
        Layout.alignment: Qt.AlignVCenter
        contentItem: Item {
            ThemeIcon {
                anchors.centerIn: parent
                symbol: iconButton.symbol
                size: Math.round(Typography.caption.pixelSize)
                color: Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }
        background: Item {
            FocusRing { target: iconButton }
        }
    }
}
