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
    // From the first held key that moves the caret or indents (an arrow,
    // Tab, Home, End, Delete) on, every key held as pressed, {key,
    // modifiers, text}: pressed again in order once the note's text has the
    // keys, so that each acts where it would have.
    property var heldKeys: []
    // The held keys were given to the note's screen, which takes them once
    // its text has the focus.
    property bool pressWhenFocused: false
    // The new note took what was held, but its text has not taken the keys
    // yet (a rendered row is made a moment later): what is typed meanwhile
    // goes in at its end too, never nowhere.
    property bool typingLate: false
    // The note the keys held are for, chosen in the sidebar or made by
    // Ctrl+N: they go to that note's screen, never to the one it replaces.
    property string heldFor: ""
    // Ctrl+N began a note that is not made yet: the keys held for no chosen
    // note are its own.
    property bool newNotePending: false
    // What was typed for that note before another was chosen: it goes into
    // the new note once it is made.
    property string newNoteText: ""
    // The Ctrl+N whose note the keys are held for, and what was typed for
    // each earlier one (by its number) before the next Ctrl+N: that goes
    // into its own note, the keys after it into the later one.
    property int newNoteTicket: 0
    property var earlierNewNotes: ({})
    // A Ctrl+S typed while keys were held, before any move: the note is
    // saved once they are in its text.
    property bool saveWhenTyped: false
    // The note chosen last that closed without another chosen (it could
    // not be opened): keys typed for it in the sidebar are kept for it.
    property string unopened: ""
    property string lastChosen: ""

    function isCharacter(text) {
        return text.length > 0 && text.charCodeAt(0) >= 32 && text !== "\u007f"
    }
    // The keys held as the text they type, for a note they go into unseen:
    // the moves, which need the text shown, pass; every character stays.
    function heldAsText() {
        let text = detail.heldText
        for (const held of detail.heldKeys) {
            if (held.key === Qt.Key_Backspace) text = text.slice(0, -1)
            else if (held.key === Qt.Key_Return || held.key === Qt.Key_Enter) text += "\n"
            else if (detail.isCharacter(held.text)) text += held.text
        }
        return text
    }
    function dropHeld() {
        detail.heldText = ""
        detail.heldKeys = []
        detail.pressWhenFocused = false
        detail.saveWhenTyped = false
    }
    function holdsKeys() {
        return detail.heldText !== "" || detail.heldKeys.length > 0 || detail.heldFor !== ""
                || detail.newNotePending || detail.pressWhenFocused
    }
    function saveShown() {
        const screen = screens.count > 0 ? screens.itemAt(0) : null
        if (screen && screen.controller) screen.controller.save_now()
    }
    // The keys held for `noteId`, which its screen will not take: into the
    // note's end all the same, or kept where the user gets them back.
    function keepHeldFor(noteId) {
        const text = detail.heldAsText()
        detail.dropHeld()
        if (text !== "") noteDetail.keepTypedInNote(noteId, text)
    }
    function screenHasFocus(screen) {
        const window = detail.Window.window
        for (let item = window ? window.activeFocusItem : null; item; item = item.parent) {
            if (item === screen) return true
        }
        return false
    }
    function pressHeldKeys() {
        const keys = detail.heldKeys
        detail.heldKeys = []
        detail.pressWhenFocused = false
        for (const held of keys) {
            if (held.save) detail.saveShown()
            else noteDetail.pressKey(detail.Window.window, held.key, held.modifiers, held.text)
        }
    }

    // Answers whether `text` went to the note: only the note chosen last
    // takes it (while its text is still being read too), never one merely
    // marked in the sidebar.
    function typeIntoNote(noteId, text) {
        // The note chosen last could not be opened (and is no longer
        // marked): what is typed for it is kept for it.
        if (noteDetail.chosenNoteId === "" && detail.unopened !== "" && (noteId === "" || noteId === detail.unopened)) {
            noteDetail.keepTypedInNote(detail.unopened, text)
            return true
        }
        if (noteId === "" || noteDetail.chosenNoteId !== noteId) return false
        if (detail.heldFor !== noteId) {
            // Keys held for a note chosen before are its own; those typed
            // after Ctrl+N, before this choice, the new note's.
            if (detail.heldFor !== "") {
                detail.keepHeldFor(detail.heldFor)
            } else if (detail.newNotePending) {
                detail.newNoteText += detail.heldAsText()
                detail.dropHeld()
            } else {
                detail.dropHeld()
            }
        }
        if (detail.heldKeys.length > 0) detail.heldKeys.push({ key: 0, modifiers: 0, text: text })
        else detail.heldText += text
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
        const target = detail.heldFor
        detail.heldFor = ""
        // A note whose text could not be read has none to type into.
        if (screen.controller && screen.controller.readOnly) {
            detail.keepHeldFor(target !== "" ? target : screen.controller.note.id)
            return
        }
        const held = detail.heldText
        detail.heldText = ""
        detail.typingLate = keyHolder.activeFocus
        screen.startTypingAtEnd(held)
        if (detail.saveWhenTyped) {
            detail.saveWhenTyped = false
            detail.saveShown()
        }
        if (detail.heldKeys.length === 0) return
        if (keyHolder.activeFocus) detail.pressWhenFocused = true
        else detail.pressHeldKeys()
    }
    Connections {
        target: typeof appSignals === "undefined" ? null : appSignals
        function onFocusEditor() { detail.focusScreen() }
        function onNewNoteStarted(ticket) {
            // A note chosen before keeps what was typed for it, and so does
            // the note of a Ctrl+N before this one, not made yet.
            if (detail.heldFor !== "") detail.keepHeldFor(detail.heldFor)
            if (detail.newNotePending) {
                const earlier = detail.newNoteText + detail.heldAsText()
                if (earlier !== "") detail.earlierNewNotes[detail.newNoteTicket] = earlier
                detail.newNoteText = ""
            }
            detail.dropHeld()
            detail.newNoteTicket = ticket
            detail.heldFor = ""
            // Whatever note was still opening to take the keys (an earlier
            // Ctrl+N's, one chosen, Focus Editor's) has had its own: the
            // keys from here are this note's, whichever note shows first.
            detail.newNoteWhenLoaded = false
            detail.focusWhenLoaded = false
            detail.typingLate = false
            detail.newNotePending = true
            keyHolder.forceActiveFocus()
        }
        function onFocusNewNote(made, noteId, ticket) {
            if (ticket !== detail.newNoteTicket) {
                // An earlier Ctrl+N's note: the keys held go on for the later.
                const earlier = detail.earlierNewNotes[ticket]
                delete detail.earlierNewNotes[ticket]
                if (earlier !== undefined) noteDetail.keepTypedInNote(noteId, earlier)
                return
            }
            detail.newNotePending = false
            let aside = detail.newNoteText
            detail.newNoteText = ""
            if (detail.heldFor === "") {
                if (!made) {
                    // Another note chosen meanwhile, or none made: what was
                    // typed for the new note goes into it (or is kept).
                    aside += detail.heldAsText()
                    detail.dropHeld()
                } else {
                    detail.heldFor = noteId
                    detail.newNoteWhenLoaded = true
                }
            }
            if (aside !== "") noteDetail.keepTypedInNote(noteId, aside)
            if (made) {
                detail.focusScreen()
            } else if (keyHolder.activeFocus && detail.heldFor === "") {
                // Nothing holds the keys for: the note shown takes them.
                detail.focusScreen()
            }
        }
    }
    Connections {
        target: detail.hasEditor ? noteDetail.editor : null
        function onIsLoadingChanged() { if (detail.focusWhenLoaded) detail.focusScreen() }
        function onLoadErrorChanged() { if (detail.focusWhenLoaded) detail.focusScreen() }
    }
    Connections {
        target: typeof noteDetail === "undefined" ? null : noteDetail
        function onEditorChanged() { if (detail.newNoteWhenLoaded && detail.heldFor !== "") Qt.callLater(detail.focusScreen) }
        // Another note chosen before the one typed for showed, or that one
        // could not be opened: the keys go into it all the same.
        function onChosenNoteIdChanged() {
            detail.unopened = noteDetail.chosenNoteId === "" ? detail.lastChosen : ""
            detail.lastChosen = noteDetail.chosenNoteId
            if (detail.heldFor === "" || noteDetail.chosenNoteId === detail.heldFor) return
            detail.keepHeldFor(detail.heldFor)
            detail.heldFor = ""
            detail.newNoteWhenLoaded = false
            detail.typingLate = false
            // None open: the sidebar takes the keys typed next, as it shows.
            if (noteDetail.chosenNoteId === "" && keyHolder.activeFocus && typeof appSignals !== "undefined") appSignals.focusSidebar()
        }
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
        onActiveFocusChanged: {
            if (activeFocus) return
            detail.typingLate = false
            if (!detail.pressWhenFocused) return
            const screen = screens.count > 0 ? screens.itemAt(0) : null
            if (screen && detail.screenHasFocus(screen)) {
                detail.pressHeldKeys()
            } else if (screen && screen.controller) {
                // The keys went elsewhere (a click): what they type goes into
                // the note they were typed for, never nowhere.
                detail.keepHeldFor(screen.controller.note.id)
            }
        }
        // Ctrl+S saves what was typed before it: taken here while keys are
        // held, before the window's Save would save the text without them.
        function isSave(event) {
            return event.key === Qt.Key_S && (event.modifiers & ~Qt.KeypadModifier) === Qt.ControlModifier
        }
        Keys.onShortcutOverride: (event) => { if (isSave(event) && detail.holdsKeys()) event.accepted = true }
        Keys.onPressed: (event) => {
            if (isSave(event)) {
                if (!detail.holdsKeys()) return
                if (detail.heldKeys.length > 0) detail.heldKeys.push({ key: 0, modifiers: 0, text: "", save: true })
                else if (detail.typingLate) detail.saveShown()
                else detail.saveWhenTyped = true
                event.accepted = true
                return
            }
            if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return
            const screen = detail.typingLate && screens.count > 0 ? screens.itemAt(0) : null
            const moves = [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down, Qt.Key_Home, Qt.Key_End,
                           Qt.Key_PageUp, Qt.Key_PageDown, Qt.Key_Tab, Qt.Key_Backtab, Qt.Key_Delete]
            const isReturn = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
            const isText = detail.isCharacter(event.text)
            // Once a move is held, every key after it waits behind it; a
            // Backspace with nothing held before it acts on the note's text.
            if (detail.heldKeys.length > 0 || moves.includes(event.key)
                    || (event.key === Qt.Key_Backspace && !screen && detail.heldText === "")) {
                if (!isReturn && !isText && !moves.includes(event.key) && event.key !== Qt.Key_Backspace) return
                detail.heldKeys.push({ key: event.key, modifiers: event.modifiers, text: event.text })
            } else if (isReturn) {
                if (screen) screen.startTypingAtEnd("\n")
                else detail.heldText += "\n"
            } else if (event.key === Qt.Key_Backspace) {
                if (screen) screen.eraseAtEnd()
                else detail.heldText = detail.heldText.slice(0, -1)
            } else if (isText) {
                if (screen) screen.startTypingAtEnd(event.text)
                else detail.heldText += event.text
            } else {
                return
            }
            if (screen && detail.heldKeys.length > 0) detail.pressWhenFocused = true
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
