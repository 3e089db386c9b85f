import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One shared workspace of a team: its symbol on a tile in the workspace's
// colour, its name and its description. The symbol is a name chosen by
// another user; it is only ever looked up in the kit's fixed table of
// symbols, and a name the table lacks draws the neutral fallback. Tab
// reaches the row; Space or Return presses it.
AbstractButton {
    id: row
    // { id, name, description, hasDescription, icon, color, hasColor }.
    property var workspace: ({})

    readonly property string name: workspace && workspace.name !== undefined ? String(workspace.name) : ""
    readonly property bool hasDescription: !!workspace && workspace.hasDescription === true
    readonly property string description: workspace && workspace.description !== undefined
                                          ? String(workspace.description) : ""
    readonly property string symbol: workspace && workspace.icon !== undefined ? String(workspace.icon) : "folder.fill"
    readonly property bool hasColor: !!workspace && workspace.hasColor === true
    readonly property color tint: hasColor ? HexColors.fromHex(String(workspace.color)) : Theme.colors.primary

    implicitHeight: Math.max(44, content.implicitHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    hoverEnabled: true

    Accessible.role: Accessible.ListItem
    Accessible.name: name

    background: Rectangle {
        radius: 8
        color: row.hovered ? Theme.colors.backgroundSecondary : Theme.colors.background
        FocusRing { target: row; anchors.margins: 0 }
    }

    contentItem: RowLayout {
        id: content
        spacing: 12

        Rectangle {
            objectName: "workspaceSymbolTile"
            implicitWidth: 40
            implicitHeight: 40
            Layout.minimumWidth: 40
            radius: 8
            color: Theme.colors.backgroundSecondary
            Layout.alignment: Qt.AlignVCenter
            ThemeIcon {
                objectName: "workspaceSymbol"
                anchors.centerIn: parent
                symbol: row.symbol
                size: Math.round(Typography.title2.pixelSize)
                color: row.tint
                Accessible.ignored: true
            }
        }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            SafeText {
                objectName: "workspaceName"
                text: row.name
                font: Typography.headline
                color: Theme.colors.text
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "workspaceDescription"
                visible: row.hasDescription
                text: row.description
                font: Typography.caption
                color: Theme.colors.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
    }
}
