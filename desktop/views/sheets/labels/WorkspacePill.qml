import QtQuick
import Marblewick.Kit

// One workspace as a capsule: its symbol when it names one and its name,
// lit in its colour while selected. At least 44 tall, the capsule centred;
// a click on the capsule signals `tapped`.
Item {
    id: pill

    // {id, name, color ("" or absent: none), icon ("" or absent: none)}.
    property var workspace: ({})
    property bool selected: false
    // The colour it is lit in; the workspace's own unless overridden.
    property color selectedColor: ownColor

    signal tapped()

    readonly property string workspaceName: pill.workspace && pill.workspace.name !== undefined
                                            && pill.workspace.name !== null ? String(pill.workspace.name) : ""
    readonly property string symbol: !!pill.workspace && typeof pill.workspace.icon === "string"
                                     ? pill.workspace.icon : ""
    readonly property color ownColor: !!pill.workspace && typeof pill.workspace.color === "string"
                                      && pill.workspace.color !== "" ? HexColors.fromHex(pill.workspace.color)
                                                                     : Theme.colors.primary

    implicitWidth: capsule.width
    implicitHeight: Math.max(44, capsule.height)

    Accessible.role: Accessible.Button
    Accessible.name: "Workspace: " + workspaceName
    Accessible.selected: selected
    Accessible.onPressAction: tapped()

    Rectangle {
        id: capsule
        objectName: "workspacePillCapsule"
        anchors.verticalCenter: parent.verticalCenter
        width: row.implicitWidth + 16
        height: row.implicitHeight + 8
        radius: height / 2
        color: pill.selected ? Qt.rgba(pill.selectedColor.r, pill.selectedColor.g, pill.selectedColor.b, 0.15)
                             : Theme.colors.backgroundSecondary
        border.width: pill.selected ? 1.5 : 0.5
        border.color: pill.selected ? pill.selectedColor : Theme.colors.border

        Row {
            id: row
            x: 8
            y: 4
            spacing: 4

            ThemeIcon {
                objectName: "workspacePillIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.symbol !== ""
                symbol: pill.symbol
                size: Math.round(Typography.caption2.pixelSize)
                color: pill.selected ? Theme.colors.primary : Theme.colors.textSecondary
                Accessible.ignored: true
            }
            SafeText {
                objectName: "workspacePillName"
                anchors.verticalCenter: parent.verticalCenter
                text: pill.workspaceName
                font: pill.selected ? Typography.captionMedium : Typography.caption
                color: pill.selected ? pill.selectedColor : Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }

        MouseArea {
            objectName: "workspacePillTapArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: pill.tapped()
        }
    }
}
