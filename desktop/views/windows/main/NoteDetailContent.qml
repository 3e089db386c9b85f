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
    // A note Ctrl+N made: its caret goes after its heading, and what was
    // typed while it was made goes in there.
    property bool newNoteWhenLoaded: false
    property string heldText: ""
    // The new note took what was held, but its text has not taken the keys
    // yet (a rendered row is made a moment later): what is typed meanwhile
    // goes in at its end too, never nowhere.
    property bool typingLate: false
    // A note chosen in the sidebar and typed into before its text shows:
    // the keys held go to that note's screen, never to the one it replaces.
    property string heldFor: ""
    // Answers whether `text` went to the note: only the note chosen last
    // takes it (while its text is still being read too), never one merely
    // marked in the sidebar.
    function typeIntoNote(noteId, text) {
        if (noteId === "" || noteDetail.chosenNoteId !== noteId) return false
        // Keys held for another chosen note are its own; those held for a
        // new note the choice replaced go on with the keys typed after it.
        if (detail.heldFor !== noteId && detail.heldFor !== "") detail.heldText = ""
        detail.heldText += text
        detail.heldFor = noteId
        detail.typingLate = false
        detail.newNoteWhenLoaded = true
        keyHolder.forceActiveFocus()
        detail.focusScreen()
        return true
    }
    function focusScreen() {
        const screen = screens.count > 0 ? screens.itemAt(0) : null
        if (!screen) return
        // A note chosen since (its text still being read) came last: the
        // screen it replaces takes the keys from no one.
        if (screen.controller && noteDetail.chosenNoteId !== "" && screen.controller.note.id !== noteDetail.chosenNoteId) return
        if (detail.newNoteWhenLoaded && detail.heldFor !== ""
                && (!screen.controller || screen.controller.note.id !== detail.heldFor)) return
        if (screen.controller && screen.controller.isLoading) {
            detail.focusWhenLoaded = true
            return
        }
        detail.focusWhenLoaded = false
        if (!detail.newNoteWhenLoaded) {
            screen.focusText()
            return
        }
        detail.newNoteWhenLoaded = false
        detail.heldFor = ""
        const held = detail.heldText
        detail.heldText = ""
        detail.typingLate = keyHolder.activeFocus
        screen.startTypingAtEnd(held)
    }
    Connections {
        target: typeof appSignals === "undefined" ? null : appSignals
        function onFocusEditor() { detail.focusScreen() }
        function onNewNoteStarted() {
            detail.heldText = ""
            detail.heldFor = ""
            detail.typingLate = false
            keyHolder.forceActiveFocus()
        }
        function onFocusNewNote(made) {
            if (!made) {
                // Another note chosen meanwhile keeps what was typed into it.
                if (detail.heldFor === "") detail.heldText = ""
                return
            }
            detail.newNoteWhenLoaded = true
            detail.focusScreen()
        }
    }
    Connections {
        target: detail.hasEditor ? noteDetail.editor : null
        function onIsLoadingChanged() { if (detail.focusWhenLoaded) detail.focusScreen() }
    }
    Connections {
        target: typeof noteDetail === "undefined" ? null : noteDetail
        function onEditorChanged() { if (detail.newNoteWhenLoaded && detail.heldFor !== "") Qt.callLater(detail.focusScreen) }
    }
    onHasEditorChanged: {
        focusWhenLoaded = false
        if (newNoteWhenLoaded && hasEditor) Qt.callLater(detail.focusScreen)
    }

    // Holds the keys typed between Ctrl+N and its note showing, which
    // would otherwise go to whatever had the focus, or nowhere.
    Item {
        id: keyHolder
        objectName: "newNoteKeyHolder"
        onActiveFocusChanged: if (!activeFocus) detail.typingLate = false
        Keys.onPressed: (event) => {
            if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return
            const screen = detail.typingLate && screens.count > 0 ? screens.itemAt(0) : null
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                if (screen) screen.startTypingAtEnd("\n")
                else detail.heldText += "\n"
            } else if (event.key === Qt.Key_Backspace) {
                if (screen) screen.eraseAtEnd()
                else detail.heldText = detail.heldText.slice(0, -1)
            } else if (event.text.length > 0 && event.text.charCodeAt(0) >= 32 && event.text !== "\u007f") {
                if (screen) screen.startTypingAtEnd(event.text)
                else detail.heldText += event.text
            } else {
                return
            }
            event.accepted = true
        }
    }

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
