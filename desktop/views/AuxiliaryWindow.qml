import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Marblewick.Kit
import Marblewick.Ping

// One of the auxiliary windows, opened by its id through the shell's
// window registry. A window for one note shows the placeholder while it
// has none; the views inside come with their own work.
ApplicationWindow {
    id: auxiliary
    property string windowId
    property bool resizable: false
    // "", "selected", "editingTags" or "editingWorkspaces".
    property string noteSource
    property string placeholderSymbol
    property string placeholderMessage
    readonly property string noteId: noteSource === "selected" ? stateView.selectedNoteId
                                   : noteSource === "editingTags" ? stateView.editingTagsForNoteId
                                   : noteSource === "editingWorkspaces" ? stateView.editingWorkspacesForNoteId
                                   : ""
    readonly property bool showsPlaceholder: noteSource !== "" && noteId === ""
    readonly property bool isPingWindow: windowId === "ping-notifications"
    // The ping window's state, made for this window and gone with it.
    property QtObject pingWindowState: null

    objectName: windowId
    color: Theme.colors.background
    flags: Qt.Window

    // Fixed at the size given, or growing from it.
    Component.onCompleted: {
        minimumWidth = width
        minimumHeight = height
        if (!resizable) {
            maximumWidth = width
            maximumHeight = height
        }
        if (isPingWindow) pingWindowState = pings.newWindowState(auxiliary)
    }

    Loader {
        anchors.fill: parent
        focus: true
        active: auxiliary.pingWindowState !== null
        sourceComponent: PingWindowView { window: auxiliary.pingWindowState }
    }

    WindowPlaceholder {
        anchors.centerIn: parent
        visible: auxiliary.showsPlaceholder
        symbol: auxiliary.placeholderSymbol
        title: "No Note Selected"
        message: auxiliary.placeholderMessage
    }

    SafeText {
        objectName: "notAvailable"
        anchors.centerIn: parent
        visible: !auxiliary.showsPlaceholder && !auxiliary.isPingWindow
        text: auxiliary.title + " is not available yet."
        color: Theme.colors.textSecondary
    }
}
