import QtQuick
import QtQuick.Controls

// An encryption sheet over the whole window, modal and dimming what lies
// beneath; only the sheet itself closes it (Cancel, Escape, completion).
Popup {
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    background: null
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
}
