import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The line between groups of a right-click menu.
MenuSeparator {
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    contentItem: Rectangle {
        objectName: "contextMenuSeparatorLine"
        implicitWidth: 164
        implicitHeight: 1
        color: Theme.colors.separator
    }
}
