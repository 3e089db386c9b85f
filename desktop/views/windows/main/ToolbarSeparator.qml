import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// The line between groups of a toolbar popover.
Item {
    implicitHeight: 9
    Layout.fillWidth: true
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        width: parent.width - 16
        height: 1
        color: Theme.colors.separator
    }
}
