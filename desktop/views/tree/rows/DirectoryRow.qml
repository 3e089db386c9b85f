import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One folder on one line: its icon, its name and the disclosure chevron. A
// click on the row emits tap(); a click on the 28 by 28 target over the
// chevron emits toggleExpand() alone. The owner decides what either means
// and sets isExpanded and isSelected. Neither takes keyboard focus.
Item {
    id: row
    // {id, name}.
    property var directory: ({})
    property bool isExpanded: false
    property bool isSelected: false
    // The surrounding text's font.
    property font font: Typography.body

    signal tap()
    signal toggleExpand()

    readonly property string name: row.directory.name || ""
    readonly property bool isHovered: hover.hovered
    // Fades with the pointer; selection shows at once and wins.
    property real hoverLevel: isHovered ? 1 : 0
    Behavior on hoverLevel { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    readonly property color rowBackgroundColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                        Theme.colors.primary.b,
                                                        isSelected ? 0.15 : 0.08 * hoverLevel)
    readonly property color markColor: isSelected ? Theme.colors.primary : Theme.colors.textSecondary

    implicitWidth: line.implicitWidth + 16
    implicitHeight: Math.max(28, line.implicitHeight + 16)

    Accessible.role: Accessible.Button
    Accessible.name: "Folder: " + row.name
    Accessible.selectable: true
    Accessible.selected: row.isSelected
    Accessible.onPressAction: row.tap()

    Rectangle {
        objectName: "directoryRowBackground"
        anchors.fill: parent
        radius: 6
        color: row.rowBackgroundColor
    }

    HoverHandler { id: hover }
    MouseArea {
        objectName: "directoryRowArea"
        anchors.fill: parent
        onClicked: row.tap()
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Item {
            Layout.preferredWidth: 20
            Layout.minimumWidth: 20
            Layout.preferredHeight: 16
            Accessible.ignored: true
            ThemeIcon {
                objectName: "directoryRowIcon"
                anchors.centerIn: parent
                symbol: row.isExpanded ? "folder.fill" : "folder"
                size: 16
                color: row.markColor
                Accessible.ignored: true
            }
        }

        SafeText {
            objectName: "directoryRowName"
            text: row.name
            font: row.font
            color: row.isSelected ? Theme.colors.primary : Theme.colors.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Accessible.ignored: true
        }

        Item {
            Layout.preferredWidth: 12
            Layout.minimumWidth: 12
            Layout.preferredHeight: 12
            Accessible.ignored: true
            ThemeIcon {
                objectName: "directoryRowChevron"
                anchors.centerIn: parent
                symbol: row.isExpanded ? "chevron.down" : "chevron.right"
                size: 11
                color: row.markColor
                Accessible.ignored: true
            }
        }
    }

    // Over the chevron: its own button, so that expanding never selects.
    MouseArea {
        objectName: "directoryRowToggle"
        width: 28
        height: 28
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        onClicked: row.toggleExpand()
        Accessible.role: Accessible.Button
        Accessible.name: (row.isExpanded ? "Collapse " : "Expand ") + row.name
        Accessible.onPressAction: row.toggleExpand()
    }
}
