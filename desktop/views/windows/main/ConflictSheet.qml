import QtQuick
import QtQuick.Controls
import Marblewick.Kit
import Marblewick.Conflicts

// The conflict screen over the main window, open while the window's
// `showConflictResolution` is set, which only the user does (Window > Sync
// Conflicts, a notice's or a settings row's button): a conflict met by a
// save is told by the window's notice and waits there. A fresh screen
// state for each opening (from the context's `historyViews`), gone with
// the sheet's content when it closes. Done and Escape clear the flag
// through the state.
Dialog {
    id: sheet

    property var view: typeof contentView !== "undefined" ? contentView : null
    readonly property bool shown: !!view && view.showConflictResolution === true

    parent: Overlay.overlay
    anchors.centerIn: parent
    // Room for the merge editor, which needs 500 × 400, within the window.
    width: Math.min(parent ? parent.width - 32 : 560, 640)
    height: Math.min(parent ? parent.height - 32 : 440, 520)
    modal: true
    focus: true
    // Beneath the conflict screen's own sheets and alerts.
    z: 3
    padding: 0
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: if (screen.item) screen.item.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: Loader {
        id: screen
        objectName: "conflictScreenLoader"
        active: sheet.shown && typeof historyViews !== "undefined"
        focus: true
        sourceComponent: ConflictsView {
            focus: true
            conflicts: historyViews.newConflicts(this)
        }
    }
}
