import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The container of a right-click menu, in the theme's colours; its
// entries are ActionMenuItems and ContextMenuSeparators.
Menu {
    id: menu
    padding: 4
    margins: 0
    overlap: 0

    background: Rectangle {
        objectName: "contextMenuBackground"
        implicitWidth: 188
        implicitHeight: 32
        radius: 6
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: Theme.colors.border
    }
}
