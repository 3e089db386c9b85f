import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Tree

// Above the tree while it is narrowed: "Filtered by:", a chip for the
// workspace and one for the tag (each with its own remove button), and a
// small spinner while the workspace's notes are looked up.
Rectangle {
    id: bar
    // {id, name, color (none: left out or null), isShared}, or null.
    property var workspace: null
    // {id, name, color (none: left out or null)}, or null.
    property var tag: null
    property bool isLoading: false

    signal clearWorkspace()
    signal clearTag()

    function tintOf(part) {
        return part && part.color ? HexColors.fromHex(part.color) : undefined
    }

    implicitWidth: line.implicitWidth + 32
    implicitHeight: line.implicitHeight + 16
    color: Theme.colors.background

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        SafeText {
            objectName: "treeFilterLabel"
            text: "Filtered by:"
            font: Typography.caption2
            color: Theme.colors.textTertiary
            Layout.alignment: Qt.AlignVCenter
        }
        TreeFilterChip {
            objectName: "treeFilterWorkspaceChip"
            visible: !!bar.workspace
            icon: bar.workspace && bar.workspace.isShared ? "person.3.fill" : "diamond.fill"
            title: bar.workspace ? bar.workspace.name || "" : ""
            tint: bar.tintOf(bar.workspace)
            onRemove: bar.clearWorkspace()
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
        }
        TreeFilterChip {
            objectName: "treeFilterTagChip"
            visible: !!bar.tag
            icon: "tag.fill"
            title: bar.tag ? bar.tag.name || "" : ""
            tint: bar.tintOf(bar.tag)
            onRemove: bar.clearTag()
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
        }
        BusyIndicator {
            objectName: "treeFilterSpinner"
            visible: bar.isLoading
            running: bar.isLoading && bar.visible
            implicitWidth: 12
            implicitHeight: 12
            padding: 0
            // Basic tints its spinner with dark, Fusion with text.
            palette.dark: Theme.colors.primary
            palette.text: Theme.colors.primary
            Accessible.name: "Loading filter results"
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 0
        }
    }
}
