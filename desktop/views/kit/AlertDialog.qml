import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A modal alert over the whole window in the theme's colours: its title
// above whatever it holds, its buttons (DialogButtons in a
// DialogButtonBox whose background is left out) below.
Dialog {
    id: alert

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 16
    topPadding: 8

    background: Rectangle {
        color: Theme.colors.backgroundSecondary
        radius: 10
        border.width: 1
        border.color: Theme.colors.border
    }
    header: SafeText {
        objectName: "alertDialogTitle"
        text: alert.title
        visible: text !== ""
        color: Theme.colors.text
        font: Typography.headline
        padding: 16
        bottomPadding: 0
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
}
