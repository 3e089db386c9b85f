import QtQuick
import QtQuick.Controls
import Marblewick.Kit
import Marblewick.Editor

// The raw markdown view: the note's source as plain text, coloured by the
// markdown highlighter, in a scroll view that wraps long lines and leaves
// 200 px to scroll past the last one. Each keystroke goes out at once as
// the edit it made (`edited`), never as the whole text; the restyle waits
// for `highlightNow()`, which the screen calls once typing pauses. Text
// given from outside (`text`, or `showText`) replaces the view's, with
// `selectionToApply` when there is one, and is coloured at once.
ScrollView {
    id: view

    // The caller's text. When it differs from the view's, it replaces it.
    property string text
    // Put in with the next text from outside; -1 for none.
    property int selectionToApplyStart: -1
    property int selectionToApplyLength: 0
    property bool readOnly: false
    readonly property alias textArea: area
    readonly property alias highlighter: highlighter
    readonly property alias rawDocument: rawDocument

    // A keystroke, a paste, a cut: `removed` characters at `position` are
    // now `inserted` (line breaks as LF), and the cursor after it.
    signal edited(int position, int removed, string inserted, int cursorPosition)
    // Every selection change, the caret as an empty one (UTF-16 units).
    signal selectionReported(int location, int length)

    function highlightNow() { highlighter.highlight() }
    // View > Focus Editor: the text takes the keys, its caret scrolled
    // into view.
    function focusText() {
        area.forceActiveFocus()
        revealCaret()
    }
    // Scrolls just enough for the caret's line to be in view.
    function revealCaret() {
        const flick = view.contentItem
        if (!flick || flick.contentY === undefined) return
        const caret = area.cursorRectangle
        const top = area.y + caret.y - area.topPadding
        const bottom = area.y + caret.y + caret.height + area.bottomPadding
        let y = flick.contentY
        if (bottom > y + flick.height) y = bottom - flick.height
        if (top < y) y = top
        const last = Math.max(0, flick.contentHeight + flick.bottomMargin - flick.height)
        flick.contentY = Math.max(0, Math.min(last, y))
    }
    // Where an undo or redo leaves the caret.
    function placeCursor(position) {
        area.cursorPosition = rawDocument.view_position(Math.max(0, position))
    }

    // Text from outside, which is no edit of the user's.
    property bool replacing: false

    // Puts `text` in unless the view holds it already.
    function showText(text) {
        if (rawDocument.text() === text) return
        const start = view.selectionToApplyStart
        const length = view.selectionToApplyLength
        // The note's positions: a long line is held in pieces, see
        // RawTextDocument.
        const keptStart = rawDocument.note_position(area.selectionStart)
        const keptEnd = rawDocument.note_position(area.selectionEnd)
        view.replacing = true
        // Several lines to a block: see RawTextDocument.
        area.text = rawDocument.document_text(text)
        view.replacing = false
        const total = text.length
        if (start >= 0) {
            const from = Math.min(start, total)
            area.select(rawDocument.view_position(from), rawDocument.view_position(from + Math.min(length, total - from)))
        } else {
            const from = Math.min(keptStart, total)
            area.select(rawDocument.view_position(from), rawDocument.view_position(Math.min(keptEnd, total)))
        }
        // Reported even when unchanged: the report ends the hand-off.
        view.reportedStart = -2
        view.reportSelection()
        highlighter.highlight()
    }

    onTextChanged: showText(view.text)
    Component.onCompleted: showText(view.text)

    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    background: Rectangle { color: Theme.colors.background }

    TextArea {
        id: area
        objectName: "rawTextArea"
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: view.readOnly
        selectByMouse: true
        persistentSelection: true
        font: Typography.face("SpaceMono-Regular", 14)
        color: Theme.colors.text
        selectionColor: Theme.colors.highlight
        selectedTextColor: Theme.colors.text
        leftPadding: 8
        rightPadding: 8
        topPadding: 8
        // The room below the last line is the scroll area's margin: the
        // field clips its padding away from whatever part of it is in view.
        bottomPadding: 8
        background: Rectangle { color: Theme.colors.background }
        // Inside the field, not among the scroll area's children: an object
        // there outlived the window and was destroyed after the application.
        Binding {
            target: view.contentItem
            property: "bottomMargin"
            value: 200
        }

        onSelectionStartChanged: view.reportSelection()
        onSelectionEndChanged: view.reportSelection()
        onCursorPositionChanged: view.reportSelection()

        // The screen's history answers undo and redo: the text document's
        // own is off, and these keys never reach it.
        Keys.onPressed: (event) => {
            if (event.matches(StandardKey.Undo)) {
                view.undoRequested()
                event.accepted = true
            } else if (event.matches(StandardKey.Redo)) {
                view.redoRequested()
                event.accepted = true
            } else if (event.modifiers === Qt.ControlModifier && event.key === Qt.Key_K) {
                // Otherwise the text field's own "delete to the line's end".
                view.linkRequested()
                event.accepted = true
            } else if (area.readOnly) {
                return
            } else if (event.matches(StandardKey.Paste)) {
                // The pasted lines grouped as the document's are.
                rawDocument.paste(area.selectionStart, area.selectionEnd)
                event.accepted = true
            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                       && (event.modifiers & Qt.ShiftModifier)) {
                // The field's own would put a U+2028 in: a line break, as Return.
                rawDocument.replace(area.selectionStart, area.selectionEnd, "\n")
                event.accepted = true
            } else if (rawDocument.refuses(event.text)) {
                refusedTip.show(refusedTip.text)
                event.accepted = true
            }
        }
    }

    signal undoRequested()
    signal redoRequested()
    signal linkRequested()

    property int reportedStart: -1
    property int reportedEnd: -1
    function reportSelection() {
        const start = rawDocument.note_position(area.selectionStart)
        const end = rawDocument.note_position(area.selectionEnd)
        if (start === reportedStart && end === reportedEnd) return
        reportedStart = start
        reportedEnd = end
        view.selectionReported(start, end - start)
    }

    RawTextDocument {
        id: rawDocument
        document: area.textDocument
        onEdited: (position, removed, inserted) => {
            if (!view.replacing) view.edited(position, removed, inserted, rawDocument.note_position(area.cursorPosition))
        }
        onLineSeparatorRefused: refusedTip.show(refusedTip.text)
        onRegrouped: highlighter.highlight()
    }
    SafeToolTip {
        id: refusedTip
        objectName: "lineSeparatorRefused"
        parent: area
        x: 8
        y: area.cursorRectangle.y + area.cursorRectangle.height + 4
        timeout: 4000
        text: qsTr("The raw view keeps no line separator (U+2028): it was left out.")
    }
    // Where the view is scrolled to: the lines in it are styled first.
    readonly property real scrolledTo: view.contentItem && view.contentItem.contentY !== undefined
                                       ? view.contentItem.contentY : 0
    MarkdownSyntaxHighlighter {
        id: highlighter
        document: area.textDocument
        font: area.font
        deferred: true
        linesGrouped: rawDocument.grouped
        visibleStart: area.positionAt(0, view.scrolledTo)
        // Read again as the text is laid out: read before, it names only the
        // lines laid out so far.
        visibleEnd: {
            void area.contentHeight
            return area.positionAt(area.width, view.scrolledTo + view.height)
        }
    }
}
