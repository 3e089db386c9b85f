import QtQuick
import QtQuick.Controls

// A sheet over the window while `shown`, made anew each time it opens so
// that it starts from its own state; it closes through its owner, never by
// a click outside. While it stands the keys are its sheet's: the sheet is
// given the focus (its own first field, where it has one), and gets it back
// when a menu that asked for the sheet finishes closing after it opened.
Popup {
    id: sheetPopup
    property bool shown: false
    property Component sheet: null
    readonly property var sheetItem: sheetLoader.item

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // A closing popup hands the keys to the next one that wants them, or
    // else to the window behind.
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    background: null
    visible: shown
    onOpened: if (sheetLoader.item) sheetLoader.item.forceActiveFocus()
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    Loader {
        id: sheetLoader
        focus: true
        active: sheetPopup.shown
        sourceComponent: sheetPopup.sheet
        onLoaded: item.focus = true
    }
}
