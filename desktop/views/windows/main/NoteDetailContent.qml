import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Teams
import Marblewick.Editor
import Marblewick.Tree

// The detail column in notes mode: the selected note's editor, a new
// screen for each note, or the logo while none is selected; the editor's
// share and move sheets stand over the window for the note they were
// opened for.
Rectangle {
    id: detail
    objectName: "noteDetailContent"
    color: Theme.colors.background

    readonly property bool hasEditor: !!noteDetail.editor

    // View > Focus Editor: the open note's text takes the keys, once it has
    // its text (keys typed into a note still loading would be replaced).
    property bool focusWhenLoaded: false
    function focusScreen() {
        const screen = screens.count > 0 ? screens.itemAt(0) : null
        if (!screen) return
        if (screen.controller && screen.controller.isLoading) {
            detail.focusWhenLoaded = true
            return
        }
        detail.focusWhenLoaded = false
        screen.focusText()
    }
    Connections {
        target: typeof appSignals === "undefined" ? null : appSignals
        function onFocusEditor() { detail.focusScreen() }
    }
    Connections {
        target: detail.hasEditor ? noteDetail.editor : null
        function onIsLoadingChanged() { if (detail.focusWhenLoaded) detail.focusScreen() }
    }
    onHasEditorChanged: focusWhenLoaded = false

    // One screen per controller: another note's editor is another screen.
    Repeater {
        id: screens
        objectName: "noteDetailScreens"
        model: detail.hasEditor ? [noteDetail.editor] : []
        delegate: NoteEditorScreen {
            required property var modelData
            objectName: "noteDetailEditor"
            controller: modelData
            // The window's Edit → Save answers Ctrl+S.
            saveShortcut: false
            width: detail.width
            height: detail.height
        }
    }

    ColumnLayout {
        objectName: "noteDetailPlaceholder"
        visible: !detail.hasEditor
        anchors.centerIn: parent
        spacing: 16
        ThemeIcon {
            objectName: "noteDetailLogo"
            symbol: "Logo"
            size: 80
            color: Theme.colors.textTertiary
            opacity: 0.6
            Accessible.ignored: true
            Layout.alignment: Qt.AlignHCenter
        }
    }

    ShareToTeamSheet {
        objectName: "editorShareSheet"
        sheet: noteActions.shareSheet
        shown: noteActions.showEditorShareToTeam && !!noteActions.shareSheet
    }
    NoteSheetPopup {
        objectName: "editorMoveSheetPopup"
        shown: noteActions.showEditorMoveSheet
        sheet: Component {
            MoveItemSheet {
                objectName: "editorMoveSheet"
                itemName: noteActions.moveSheetNoteName
                directories: noteActions.moveDirectories
                onMove: (directoryId) => noteActions.moveNoteTo(directoryId)
                onDismissed: noteActions.closeMoveSheet()
            }
        }
    }
}
