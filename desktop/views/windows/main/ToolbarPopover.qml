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
    // A menu that draws its own background and margins.
    property bool bare: false
    default property alias entries: column.data

    signal dismissed()

    y: parent ? parent.height + 4 : 0
    padding: bare ? 0 : 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    z: 4

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (shown) dismissed()

    background: Rectangle {
        implicitWidth: popover.bare ? 0 : 220
        radius: 6
        color: popover.bare ? "transparent" : Theme.colors.backgroundSecondary
        border.width: popover.bare ? 0 : 1
        border.color: Theme.colors.border
    }

    contentItem: ColumnLayout {
        id: column
        spacing: 0
    }
}
