import QtQuick
import QtQuick.Controls

// A note sheet over the window while `shown`, made anew each time it opens
// so that it starts from its own state; it closes through its owner,
// never by a click outside.
Popup {
    id: sheetPopup
    property bool shown: false
    property Component sheet: null
    readonly property var sheetItem: sheetLoader.item

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    background: null
    visible: shown
    onOpened: if (sheetLoader.item) sheetLoader.item.forceActiveFocus()
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    Loader {
        id: sheetLoader
        active: sheetPopup.shown
        sourceComponent: sheetPopup.sheet
    }
}
