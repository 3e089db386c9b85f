import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Ping
import Marblewick.MainWindow

// The main window: the menu's commands over the main content (sidebar,
// detail area, toolbar, sheets and alerts), or the locked screen in its
// place while another program holds the notebook.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    // The open note named first, so that a window list tells them apart;
    // the pane's title in settings.
    title: contentView.showSettings ? contentView.settingsTitle + " — Marblewick"
         : stateView.selectedNoteTitle !== "" ? stateView.selectedNoteTitle + " — Marblewick" : "Marblewick"
    width: 1100
    height: 700
    minimumWidth: 800
    minimumHeight: 500
    visible: true
    color: Theme.colors.background
    palette.window: Theme.colors.background
    palette.base: Theme.colors.backgroundSecondary
    palette.text: Theme.colors.text
    palette.windowText: Theme.colors.text
    palette.buttonText: Theme.colors.text
    palette.button: Theme.colors.backgroundTertiary
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.buttonText
    palette.placeholderText: Theme.colors.textTertiary

    // A close that ends the application is a Quit: the text is kept first.
    onClosing: (close) => {
        if (!shell.closingMainWindowQuits()) return
        close.accepted = false
        shell.requestQuit()
    }

    // The edit commands act on whatever text field has the keys.
    function editFocused(command) {
        const item = mainWindow.activeFocusItem
        if (item !== null && typeof item[command] === "function") item[command]()
    }

    menuBar: MenuBar {
        Menu {
            title: qsTr("&File")
            Action { objectName: "newNote"; text: "New Note"; shortcut: "Ctrl+N"; onTriggered: commands.newNote() }
            Action { objectName: "newFolder"; text: "New Folder"; shortcut: "Ctrl+Shift+N"; onTriggered: commands.newFolder() }
            MenuSeparator {}
            Action { objectName: "discoverFiles"; text: "Discover Files..."; shortcut: "Ctrl+Shift+D"; onTriggered: commands.discoverFiles() }
            Action { objectName: "importFromObsidian"; text: "Import from Obsidian..."; shortcut: "Ctrl+Shift+I"; onTriggered: commands.importFromObsidian() }
            MenuSeparator {}
            Action { objectName: "refresh"; text: "Refresh"; shortcut: "Ctrl+R"; enabled: commands.canRefresh; onTriggered: commands.refresh() }
            MenuSeparator {}
            Action { objectName: "settings"; text: "Settings..."; shortcut: "Ctrl+,"; onTriggered: commands.showSettings() }
            Action { objectName: "quit"; text: "Quit Marblewick"; shortcut: StandardKey.Quit; onTriggered: shell.requestQuit() }
        }
        Menu {
            title: qsTr("&Edit")
            Action { text: "Cut"; shortcut: StandardKey.Cut; onTriggered: mainWindow.editFocused("cut") }
            Action { text: "Copy"; shortcut: StandardKey.Copy; onTriggered: mainWindow.editFocused("copy") }
            Action { text: "Paste"; shortcut: StandardKey.Paste; onTriggered: mainWindow.editFocused("paste") }
            MenuSeparator {}
            Action {
                objectName: "save"
                text: "Save"
                shortcut: "Ctrl+S"
                enabled: noteDetail.editor !== null && noteDetail.editor.canSave
                onTriggered: if (noteDetail.editor !== null) noteDetail.editor.save_now()
            }
        }
        Menu {
            title: qsTr("&View")
            Action { objectName: "focusEditor"; text: "Focus Editor"; shortcut: "Ctrl+Shift+E"; onTriggered: commands.focusEditor() }
            Action { objectName: "focusSidebar"; text: "Focus Sidebar"; shortcut: "Ctrl+0"; onTriggered: commands.focusSidebar() }
        }
        Menu {
            title: qsTr("&Window")
            Action { text: "Version History"; onTriggered: commands.openWindow("version-history") }
            Action { text: "Note Info"; onTriggered: commands.openWindow("note-info") }
            Action { text: "Tags"; onTriggered: commands.openWindow("tags") }
            Action { text: "Workspaces"; onTriggered: commands.openWindow("workspaces") }
            Action { text: "File Mirrors"; onTriggered: commands.openWindow("mirrors") }
            Action { text: "Teams"; onTriggered: commands.openWindow("teams") }
            Action { text: "Ping Notifications"; onTriggered: commands.openWindow("ping-notifications") }
            Action { objectName: "syncConflicts"; text: "Sync Conflicts"; onTriggered: contentView.showConflictResolution = true }
        }
    }

    // The notebook held by another program: its text, Retry and Quit. The
    // main content goes meanwhile, and is built anew after a retry.
    DatabaseLockedView {
        objectName: "databaseLocked"
        anchors.fill: parent
        visible: contentView.databaseLockedMessage !== ""
        onVisibleChanged: if (visible) forceActiveFocus()
        message: contentView.databaseLockedMessage
        onRetry: contentView.retryAfterLock()
        onQuit: shell.requestQuit()
    }

    Loader {
        id: mainContent
        objectName: "mainContentLoader"
        anchors.fill: parent
        active: contentView.databaseLockedMessage === ""
        sourceComponent: MainContent {}
    }

    // A quit whose text could neither be saved nor kept waits on the user.
    AlertDialog {
        id: quitProblemAlert
        objectName: "quitProblemAlert"
        title: "Your Text Could Not Be Kept"
        // The message's own width would stretch the alert across the window.
        contentWidth: 380
        visible: shell.quitProblem !== ""
        closePolicy: Popup.CloseOnEscape
        onRejected: shell.cancelQuit()
        onClosed: if (shell.quitProblem !== "") shell.cancelQuit()
        SafeText {
            objectName: "quitProblemMessage"
            text: shell.quitProblem + "\n\nQuitting now loses the unsaved text of the open note."
            color: Theme.colors.text
            wrapMode: Text.Wrap
            width: 380
        }
        footer: DialogButtonBox {
            background: null
            DialogButton {
                objectName: "quitProblemCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            DialogButton {
                objectName: "quitProblemQuitAnyway"
                text: "Quit Anyway"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: shell.quitAnyway()
            }
        }
    }

    // The ping the notification manager shows, answered here; the manager
    // closes the sheet or moves it on to the next ping.
    Popup {
        id: pingSheet
        objectName: "pingSheet"
        readonly property var presenter: pings.presenter
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        height: Math.min(implicitHeight, mainWindow.height - 40)
        modal: true
        // Its answer field keeps the keys while it stands.
        focus: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        visible: presenter !== null && presenter.visible
        onClosed: if (presenter !== null && presenter.visible) presenter.visible = false
        contentItem: ColumnLayout {
            spacing: 0
            RichResponseSheet {
                sheet: pingSheet.presenter !== null ? pingSheet.presenter.sheet : null
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            SafeText {
                objectName: "pingResponseError"
                visible: text !== ""
                text: pingSheet.presenter !== null ? pingSheet.presenter.responseError : ""
                color: Theme.colors.error
                wrapMode: Text.Wrap
                padding: 8
                Layout.fillWidth: true
            }
        }
    }
}
