import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Ping

// The main window: the menu's commands, the notes of the notebook and the
// open note. The full tree, editor and settings views come with their own
// work; this window is what they are placed in.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    // The open note named first, so that a window list tells them apart.
    title: stateView.selectedNoteTitle !== "" ? stateView.selectedNoteTitle + " — Marblewick" : "Marblewick"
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
            Action { text: "Quit Marblewick"; shortcut: StandardKey.Quit; onTriggered: Qt.quit() }
        }
        Menu {
            title: qsTr("&Edit")
            Action { text: "Cut"; shortcut: StandardKey.Cut; onTriggered: editor.cut() }
            Action { text: "Copy"; shortcut: StandardKey.Copy; onTriggered: editor.copy() }
            Action { text: "Paste"; shortcut: StandardKey.Paste; onTriggered: editor.paste() }
            MenuSeparator {}
            Action { objectName: "save"; text: "Save"; shortcut: "Ctrl+S"; enabled: commands.canSave; onTriggered: commands.save() }
        }
        Menu {
            title: qsTr("&View")
            Action { objectName: "focusEditor"; text: "Focus Editor"; shortcut: "Ctrl+Shift+E"; onTriggered: commands.focusEditor() }
            Action { objectName: "focusSidebar"; text: "Focus Sidebar"; shortcut: "Ctrl+0"; onTriggered: commands.focusSidebar() }
        }
        Menu {
            title: qsTr("&Window")
            Action { text: "Version History"; onTriggered: windows.open("version-history") }
            Action { text: "Note Info"; onTriggered: windows.open("note-info") }
            Action { text: "Tags"; onTriggered: windows.open("tags") }
            Action { text: "Workspaces"; onTriggered: windows.open("workspaces") }
            Action { text: "File Mirrors"; onTriggered: windows.open("mirrors") }
            Action { text: "Teams"; onTriggered: windows.open("teams") }
            Action { text: "Ping Notifications"; onTriggered: windows.open("ping-notifications") }
        }
    }

    // The notebook held by another program: its text, Retry and Quit.
    DatabaseLockedView {
        objectName: "databaseLocked"
        anchors.fill: parent
        z: 2
        visible: stateView.databaseLockedMessage !== ""
        onVisibleChanged: if (visible) forceActiveFocus()
        message: stateView.databaseLockedMessage
        onRetry: shell.retryStartUp()
        onQuit: Qt.quit()
    }

    SplitView {
        anchors.fill: parent

        ColumnLayout {
            SplitView.preferredWidth: 260
            SplitView.minimumWidth: 180
            spacing: 0

            ListView {
                id: sidebar
                objectName: "sidebar"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: stateView.notes
                delegate: ItemDelegate {
                    id: noteRow
                    required property string noteId
                    required property string title
                    width: ListView.view.width
                    text: title
                    highlighted: noteId === stateView.selectedNoteId
                    onClicked: stateView.openNote(noteId)
                    // A note's name is the user's own text: never markup.
                    contentItem: SafeText {
                        text: noteRow.text
                        color: noteRow.highlighted ? Theme.colors.buttonText : Theme.colors.text
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    running: stateView.isLoading
                    visible: running
                }
            }

            // The sidebar's footer: the agents' pings waiting for an answer.
            PingSidebarButton {
                button: pings.sidebarButton
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            spacing: 0
            SafeText {
                objectName: "noteTitle"
                color: Theme.colors.text
                text: stateView.selectedNoteTitle
                font.pixelSize: 17
                font.weight: Font.DemiBold
                padding: 12
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: editor
                    objectName: "editor"
                    enabled: stateView.selectedNoteId !== ""
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    placeholderText: stateView.selectedNoteId === "" ? "No note open" : ""
                    text: stateView.selectedNoteContent
                    onTextChanged: if (text !== stateView.selectedNoteContent) stateView.selectedNoteContent = text
                }
            }
            SafeText {
                objectName: "errorText"
                visible: stateView.errorMessage !== ""
                text: stateView.errorMessage
                color: Theme.colors.error
                padding: 8
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                MouseArea { anchors.fill: parent; onClicked: stateView.dismissError() }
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

    // The settings, as far as they are built: the agents' pings.
    Connections {
        target: appSignals
        function onShowSettings() { settingsView.visible = true; settingsView.forceActiveFocus() }
    }
    FocusScope {
        id: settingsView
        objectName: "settingsView"
        anchors.fill: parent
        z: 3
        visible: false
        Keys.onEscapePressed: visible = false
        Rectangle { anchors.fill: parent; color: Theme.colors.background }
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                SafeText {
                    text: "Settings"
                    color: Theme.colors.text
                    font: Typography.headline
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "settingsDone"
                    text: "Done"
                    onClicked: settingsView.visible = false
                }
            }
            PingSettingsView {
                settings: pings.settings
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
