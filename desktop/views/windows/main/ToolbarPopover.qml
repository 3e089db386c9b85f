import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// A toolbar button's popover, under the button it belongs to. It is open
// while `shown`; closed from inside (a click outside, Escape) it asks its
// owner to clear the flag through `dismissed`. A click on its own button
// does not close it here: the button toggles the flag.
Popup {
    id: popover

    property bool shown: false
    default property alias entries: column.data

    signal dismissed()

    y: parent ? parent.height + 4 : 0
    padding: 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    z: 4

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (shown) dismissed()

    background: Rectangle {
        implicitWidth: 220
        radius: 6
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: Theme.colors.border
    }

    contentItem: ColumnLayout {
        id: column
        spacing: 0
    }
}
