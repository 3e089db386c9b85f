import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// One block's text in the rendered editor: plain characters (the markers
// hidden) with the block's inline styles laid over them, growing with its
// content, never scrolling. Every keystroke goes out at once (`edited`);
// the keys that cross the block's edges and the formatting chords go out
// as actions by name for the editor to carry out on the markdown.
//
// Text from the caller replaces the view's own only when it differs from
// what the user typed last: a caller a few keystrokes behind never undoes
// them. While the view changes its own text, selection or focus it reports
// no edit and no selection.
//
// A text with a line past the raw view's long line is held as the raw view
// holds it, in pieces a block each (`inPieces`, see RawTextDocument), so
// the field lays out and draws only the pieces in view and a key redoes
// one; it is drawn plain then. So is a text as long without styles (a long
// code block, say), its lines grouped as the raw view groups them. Every
// position the view reports or takes is the text's, never the field's.
Item {
    id: view

    // The displayed text and its styles ({start, length, style}, UTF-16).
    property string text
    property var spans: []
    property int lineIndex: 0
    // Return ends the block (an action) instead of breaking the line.
    property bool isSingleLine: true
    // When it turns true the view takes the focus, the caret at
    // `cursorPosition` (the end for -1), clamped to the text.
    property bool isFocused: false
    property int cursorPosition: -1
    property font font: Typography.face("Inter-Regular", 17)
    property font codeFont: Typography.face("SpaceMono-Regular", 17)
    property color textColor: Theme.colors.text

    // The text as of the user's last edit while the caller has not given it
    // back; null for none.
    property var pendingEditText: null
    property bool isUpdatingProgrammatically: false
    // While `edited` is out.
    property bool reportingEdit: false
    // Set once built: the text the view starts with is no edit.
    property bool ready: false
    property bool inPieces: false

    readonly property alias textEdit: edit
    readonly property alias highlighter: highlighter

    signal edited(int lineIndex, string text)
    // `first` is the caret or the selection's start, `second` its length.
    signal actionRequested(int lineIndex, string action, int first, int second)
    signal selectionReported(int lineIndex, int start, int length)
    signal focusChangeReported(bool focused)

    implicitWidth: 300
    implicitHeight: Math.max(24, edit.contentHeight)

    // The field's text and positions as the text's.
    function fieldText() { return view.inPieces ? pieces.text() : edit.text }
    function fieldLength() { return view.inPieces ? pieces.note_position(edit.length) : edit.length }
    function fromField(position) { return view.inPieces ? pieces.note_position(position) : position }
    function toField(position) { return view.inPieces ? pieces.view_position(position) : position }

    // The raw view's long line, in UTF-16 units.
    readonly property int longText: 16 * 1024
    function holdsInPieces(text) {
        return text.length > view.longText
                && ((view.spans || []).length === 0 || pieces.holds_long_line(text))
    }

    function reconcileText() {
        const wantsPieces = view.holdsInPieces(view.text)
        const current = view.fieldText()
        if (current === view.text && wantsPieces === view.inPieces) {
            view.pendingEditText = null
            return
        }
        // A caller that answers an edit as it is reported is never behind:
        // its text is the edit's outcome (markers just closed vanish).
        if (wantsPieces === view.inPieces && !view.reportingEdit && view.pendingEditText !== null
                && view.pendingEditText === current) return
        // The selection stays at its place in the text: the same distance
        // from the start or the end while the texts agree there, else at
        // the end of what changed.
        const before = current
        const after = view.text
        let same = 0
        while (same < before.length && same < after.length && before[same] === after[same]) ++same
        let tail = 0
        while (tail < before.length - same && tail < after.length - same
               && before[before.length - 1 - tail] === after[after.length - 1 - tail]) ++tail
        const through = (at) => at <= same ? at
                              : at >= before.length - tail ? at + after.length - before.length
                              : after.length - tail
        const from = through(view.fromField(edit.selectionStart))
        const to = through(view.fromField(edit.selectionEnd))
        view.isUpdatingProgrammatically = true
        view.inPieces = wantsPieces
        edit.text = wantsPieces ? pieces.document_text(after) : after
        const length = view.fieldLength()
        edit.select(view.toField(Math.min(from, length)), view.toField(Math.min(Math.max(from, to), length)))
        view.isUpdatingProgrammatically = false
        view.pendingEditText = null
        view.noteSelection()
    }

    function applyFocus() {
        if (!view.ready || !view.isFocused || edit.activeFocus || press.active) return
        view.isUpdatingProgrammatically = true
        edit.forceActiveFocus()
        const length = view.fieldLength()
        const wanted = view.cursorPosition < 0 ? length : view.cursorPosition
        edit.cursorPosition = view.toField(Math.max(0, Math.min(wanted, length)))
        view.isUpdatingProgrammatically = false
        view.noteSelection()
    }

    // Not while the view is being built: its pieces are not yet bound to
    // the field, and the set-up below puts the text in once.
    onTextChanged: if (view.ready) reconcileText()
    onSpansChanged: if (view.ready && view.holdsInPieces(view.text) !== view.inPieces) reconcileText()
    onIsFocusedChanged: applyFocus()
    onCursorPositionChanged: applyFocus()
    Component.onCompleted: {
        reconcileText()
        view.ready = true
        // A row made for the caret (a Return's new row) takes the keys at
        // once, before the next key is read; again once the row has its
        // place in the list's focus scope, should it not have it yet.
        view.applyFocus()
        if (view.isFocused && !edit.activeFocus) Qt.callLater(view.applyFocus)
    }

    // The last selection the view knows of, reported or not.
    property int knownStart: -1
    property int knownLength: -1
    function noteSelection() {
        view.knownStart = view.fromField(edit.selectionStart)
        view.knownLength = view.fromField(edit.selectionEnd) - view.knownStart
    }
    function reportSelection() {
        const start = view.fromField(edit.selectionStart)
        const length = view.fromField(edit.selectionEnd) - start
        if (view.isUpdatingProgrammatically || !view.ready) return
        if (start === view.knownStart && length === view.knownLength) return
        view.knownStart = start
        view.knownLength = length
        view.selectionReported(view.lineIndex, start, length)
    }

    // The action a key stands for in this block, or null for the text's
    // own handling.
    function blockKeyAction(event) {
        const start = view.fromField(edit.selectionStart)
        const length = view.fromField(edit.selectionEnd) - start
        const atEnd = start === view.fieldLength() && length === 0
        const atStart = start === 0 && length === 0
        const others = Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier
        const plain = (event.modifiers & others) === 0
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (!view.isSingleLine) return null
            return { name: (event.modifiers & Qt.ShiftModifier) ? "softLineBreak" : "enterPressed",
                     first: start, second: 0 }
        case Qt.Key_Backspace:
            return plain && atStart ? { name: "backspaceAtStart", first: 0, second: 0 } : null
        case Qt.Key_Delete:
            return plain && atEnd ? { name: "deleteAtEnd", first: 0, second: 0 } : null
        case Qt.Key_Up:
            return (event.modifiers & ~Qt.KeypadModifier) === 0 && atStart
                    ? { name: "moveToPreviousBlock", first: 0, second: 0 } : null
        case Qt.Key_Down:
            return (event.modifiers & ~Qt.KeypadModifier) === 0 && atEnd
                    ? { name: "moveToNextBlock", first: 0, second: 0 } : null
        case Qt.Key_Tab:
            return plain && !(event.modifiers & Qt.ShiftModifier) ? { name: "indent", first: 0, second: 0 } : null
        case Qt.Key_Backtab:
            return plain ? { name: "outdent", first: 0, second: 0 } : null
        }
        return null
    }

    // The formatting chords: Ctrl with B, I, K, or with Shift and S or C.
    function chordAction(event) {
        if (!(event.modifiers & Qt.ControlModifier)) return null
        const start = view.fromField(edit.selectionStart)
        const length = view.fromField(edit.selectionEnd) - start
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        let name = null
        switch (event.key) {
        case Qt.Key_B: name = "toggleBold"; break
        case Qt.Key_I: name = "toggleItalic"; break
        case Qt.Key_S: if (shift) name = "toggleStrikethrough"; break
        case Qt.Key_C: if (shift) name = "toggleCode"; break
        case Qt.Key_K: name = "insertLink"; break
        }
        return name === null ? null : { name: name, first: start, second: length }
    }

    TextEdit {
        id: edit
        objectName: "blockTextEdit"
        width: view.width
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        // Kept when the focus leaves, so a toolbar command still sees it.
        persistentSelection: true
        font: view.font
        color: view.textColor
        selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
        selectedTextColor: Theme.colors.text
        padding: 0

        onTextChanged: {
            if (view.isUpdatingProgrammatically || !view.ready) return
            // The caller's own text arriving late from the field's set-up,
            // or pieces parted again.
            const shown = view.fieldText()
            if (shown === (view.pendingEditText === null ? view.text : view.pendingEditText)) return
            view.pendingEditText = shown
            view.reportingEdit = true
            view.edited(view.lineIndex, shown)
            view.reportingEdit = false
        }
        onSelectionStartChanged: view.reportSelection()
        onSelectionEndChanged: view.reportSelection()
        onCursorPositionChanged: view.reportSelection()
        onActiveFocusChanged: view.focusChangeReported(edit.activeFocus)

        // A press in the field: the caret goes where the user pressed, not
        // where a requested focus would put it.
        PointHandler {
            id: press
            acceptedButtons: Qt.LeftButton | Qt.RightButton
        }

        // Ahead of the window's shortcuts: a chord inside a block is the
        // block's.
        Keys.onShortcutOverride: (event) => {
            if (view.chordAction(event) !== null) event.accepted = true
        }
        Keys.onPressed: (event) => {
            // The note's one history answers undo and redo, not the field's.
            if (event.matches(StandardKey.Undo) || event.matches(StandardKey.Redo)) {
                event.accepted = true
                view.actionRequested(view.lineIndex, event.matches(StandardKey.Undo) ? "undo" : "redo", 0, 0)
                return
            }
            // Ctrl+End and Ctrl+Home: the note's last or first line,
            // wherever its row is; the field moves its own caret as well
            // when it is that row. Another row's, it keeps its caret: the
            // row stays while it still has the keys, and its caret moving
            // would take the focus back.
            if (event.key === Qt.Key_End && (event.modifiers & Qt.ControlModifier)) {
                view.actionRequested(view.lineIndex, "moveToNoteEnd", 0, 0)
                event.accepted = !view.isFocused
                return
            }
            if (event.key === Qt.Key_Home && (event.modifiers & Qt.ControlModifier)) {
                view.actionRequested(view.lineIndex, "moveToNoteStart", 0, 0)
                event.accepted = !view.isFocused
                return
            }
            const action = view.blockKeyAction(event) || view.chordAction(event)
            if (action === null) return
            event.accepted = true
            view.actionRequested(view.lineIndex, action.name, action.first, action.second)
        }
    }

    RawTextDocument {
        id: pieces
        document: view.inPieces ? edit.textDocument : null
    }

    BlockSpansHighlighter {
        id: highlighter
        document: edit.textDocument
        // Spans count the text's positions, not the pieces'.
        spans: view.inPieces ? [] : (view.spans || [])
        font: view.font
        codeFont: view.codeFont
    }
}
