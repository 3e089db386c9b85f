import QtQuick
import QtQuick.Controls
import QtQml.Models
import Marblewick.Kit
import Marblewick.Editor

// The rendered note: one row per block of the editor model's list, 4 points
// apart inside 12 points of padding, on the theme's background. An edit
// changes only the rows it touched, in place, and adds or removes rows only
// where it changed their count, so typing never rebuilds the row being
// typed into nor any row outside the edit; a row whose block changes kind
// swaps only its inner row. Each row reports its edits, selections, focus
// and key actions by its current position, so a moved row always reaches
// the block now under it. The row with the caret (the one that has the
// keys, or had them last) is kept while it is scrolled out of view, keys
// and all, so typing there goes on and Focus Editor finds it. Below the
// last row, in an editable note, a 200-point area, and whatever the page
// shows below it, puts the caret at the end of the last line.
Item {
    id: preview

    // A RenderedEditorModel: `blocks`, `isEditable` and the row handlers.
    property var model: null
    readonly property bool isEditable: preview.model ? preview.model.isEditable : false
    // The rows': kept while the model goes away, as its rows go with it and
    // a row made read-only first would lay its text out again for nothing
    // (seconds on a long line). Read from the model itself, never from a
    // property the list may reach before it is brought up to date.
    function rowsEditable() { return preview.model ? preview.model.isEditable : preview.rowsWereEditable }
    property bool rowsWereEditable: false
    onIsEditableChanged: if (preview.model) preview.rowsWereEditable = preview.isEditable
    readonly property alias listView: list

    // Undo or redo asked for in a row: the note's history answers it.
    signal historyRequested(string action)

    // The row file of each kind that has one of its own, beside this file.
    readonly property var kindRows: ({
        // lists, checkboxes, quotes, callouts, indented code lines:
        bullet: "ListItemRow.qml",
        numbered: "ListItemRow.qml",
        checkbox: "CheckboxRow.qml",
        quote: "QuoteRow.qml",
        callout: "CalloutRow.qml",
        codeLine: "CodeLineRow.qml",
        // code blocks, footnotes, tables:
        code: "CodeBlockRow.qml",
        footnote: "FootnoteRow.qml",
        table: "TableRow.qml",
        // images, rules:
        image: "ImageRow.qml",
        rule: "RuleRow.qml",
    })

    // One component per row file, made on first use. The rows' Loaders are
    // only ever given components: a Loader given a source and a component
    // in turn can drop the row it just loaded when a block changes kind.
    property var rowFileComponents: ({})
    function rowFileComponent(file) {
        if (!preview.rowFileComponents[file])
            preview.rowFileComponents[file] = Qt.createComponent(Qt.resolvedUrl(file))
        return preview.rowFileComponents[file]
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ListView {
        id: list
        objectName: "renderedRows"
        anchors.fill: parent
        clip: true
        spacing: 4
        topMargin: 12
        bottomMargin: 12
        leftMargin: 12
        rightMargin: 12
        boundsBehavior: Flickable.StopAtBounds
        // No current row: the list would hand its focus to that row each
        // time rows come or go above it, taking it from the row typed in.
        currentIndex: -1
        model: preview.model ? preview.model.blocks : null
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: FocusScope {
            id: rowItem
            required property int index
            required property var model

            // Scrolled away, the list would destroy the row, its text field
            // and the keys with it.
            DelegateModel.inPersistedItems: rowItem.activeFocus
                || (!!preview.model && rowItem.model.lineIndex === preview.model.lastFocusedLine)

            width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
            height: inner.item ? inner.item.implicitHeight : 0

            Accessible.name: rowItem.model.accessibleName || ""
            Accessible.description: rowItem.model.accessibleDescription || ""
            Accessible.role: preview.accessibleRoleFor(rowItem.model.accessibleRole)

            function reportEdit(line, text) { if (preview.model) preview.model.rowEdited(rowItem.index, text) }
            function reportAction(line, action, first, second) {
                if (action === "undo" || action === "redo") preview.historyRequested(action)
                else if (action === "moveToNoteEnd") preview.focusNoteEnd()
                else if (action === "moveToNoteStart") preview.focusNoteStart()
                else if (preview.model) preview.model.rowAction(rowItem.index, action, first, second)
            }
            function reportSelection(line, start, length) {
                if (preview.model) preview.model.rowSelectionChanged(rowItem.index, start, length)
            }
            readonly property var editorModel: preview.model
            readonly property int rowIndex: rowItem.index
            function reportFocus(line, focused) {
                if (preview.model) preview.model.rowFocusChanged(rowItem.index, focused)
            }

            // The kinds drawn by a row file of their own, else one of the
            // rows below.
            readonly property string kindRow: preview.kindRows[rowItem.model.kind] || ""

            Loader {
                id: inner
                width: rowItem.width
                sourceComponent: {
                    if (rowItem.kindRow !== "") return preview.rowFileComponent(rowItem.kindRow)
                    switch (rowItem.model.kind) {
                    case "paragraph": return paragraphRow
                    case "heading": return headingRow
                    case "empty": return preview.rowsEditable() ? paragraphRow : emptyRow
                    default: return null
                    }
                }
                // A row file reads its block through `row`, reports through
                // `reporter` (reportEdit, reportAction, reportSelection,
                // reportFocus; `reporter.editorModel` for the rest) and
                // edits only while `isEditable`.
                onLoaded: {
                    if (rowItem.kindRow === "") return
                    item.row = Qt.binding(() => rowItem.model)
                    item.reporter = rowItem
                    item.isEditable = Qt.binding(() => preview.rowsEditable())
                }
            }

            Component {
                id: paragraphRow
                ParagraphRow {
                    text: rowItem.model.displayedText
                    spans: rowItem.model.spans
                    lineIndex: rowItem.model.lineIndex
                    isEditable: preview.rowsEditable()
                    isFocused: rowItem.model.isFocused
                    cursorPosition: rowItem.model.cursorPosition
                    onEdited: (line, text) => rowItem.reportEdit(line, text)
                    onActionRequested: (line, action, first, second) => rowItem.reportAction(line, action, first, second)
                    onSelectionReported: (line, start, length) => rowItem.reportSelection(line, start, length)
                    onFocusChangeReported: (line, focused) => rowItem.reportFocus(line, focused)
                }
            }
            Component {
                id: headingRow
                HeadingRow {
                    text: rowItem.model.displayedText
                    spans: rowItem.model.spans
                    level: rowItem.model.headingLevel
                    markdownText: rowItem.model.blockContent
                    lineIndex: rowItem.model.lineIndex
                    isEditable: preview.rowsEditable()
                    isFocused: rowItem.model.isFocused
                    cursorPosition: rowItem.model.cursorPosition
                    onEdited: (line, text) => rowItem.reportEdit(line, text)
                    onActionRequested: (line, action, first, second) => rowItem.reportAction(line, action, first, second)
                    onSelectionReported: (line, start, length) => rowItem.reportSelection(line, start, length)
                    onFocusChangeReported: (line, focused) => rowItem.reportFocus(line, focused)
                }
            }
            Component {
                id: emptyRow
                EmptyLineRow { lineIndex: rowItem.model.lineIndex }
            }
        }

        footer: preview.isEditable ? tapArea : null
    }

    Component {
        id: tapArea
        Item {
            objectName: "belowRowsTapArea"
            width: list.width - list.leftMargin - list.rightMargin
            height: 200
            MouseArea {
                anchors.fill: parent
                onClicked: preview.focusNoteEnd()
            }
        }
    }

    // The page below the list's own area, while the note is shorter than
    // the view.
    MouseArea {
        objectName: "belowListTapArea"
        readonly property real blankTop: list.footerItem
                                    ? list.y + list.contentItem.y + list.footerItem.y + list.footerItem.height
                                    : preview.height
        enabled: preview.isEditable && blankTop < preview.height
        x: 0
        y: Math.max(0, blankTop)
        width: preview.width
        height: Math.max(0, preview.height - y)
        onClicked: preview.focusNoteEnd()
    }

    // The row given the keys is brought into view, where the list makes it:
    // a row far from the view does not exist to take them.
    // The focused line's row brought into view. Far from the view the list
    // knows only estimated places for rows it has not laid out, so the
    // caret is brought in again once they are.
    function revealFocusedRow() {
        if (!preview.model) return
        const row = preview.model.rowOfLine(preview.model.focusedLine)
        if (row < 0) return
        list.positionViewAtIndex(row, ListView.Contain)
        revealSettling.row = row
        revealSettling.rounds = 0
        revealSettling.restart()
    }
    // Whether `item` is one of the rows' own.
    function holdsItem(item) {
        for (let at = item; at; at = at.parent) {
            if (at === list.contentItem) return true
        }
        return false
    }
    // Scrolls just enough for the caret of the row that has the keys to be
    // in view; answers whether it is.
    function revealCaret() {
        const focused = preview.Window.activeFocusItem
        if (!focused || focused.cursorRectangle === undefined || !preview.holdsItem(focused)) return false
        const caret = focused.cursorRectangle
        const top = focused.mapToItem(list.contentItem, caret.x, caret.y).y - list.spacing
        const bottom = top + caret.height + 2 * list.spacing
        const first = list.originY - list.topMargin
        const last = Math.max(first, list.originY + list.contentHeight + list.bottomMargin - list.height)
        let y = list.contentY
        if (bottom > y + list.height) y = bottom - list.height
        if (top < y) y = top
        y = Math.max(first, Math.min(last, y))
        if (y === list.contentY) return true
        list.contentY = y
        return false
    }
    Timer {
        id: revealSettling
        property int row: -1
        property int rounds: 0
        interval: 16
        repeat: true
        onTriggered: {
            list.forceLayout()
            if (preview.revealCaret() || ++rounds >= 20) stop()
        }
    }
    // The model moved the keys: to a row the list may not have made. The
    // row given them is made at once (rows an edit just added, or one out
    // of the list's reach), so it has them before the next key comes in,
    // however long the edit took.
    Connections {
        target: preview.model
        ignoreUnknownSignals: true
        function onFocusRequested() {
            list.forceLayout()
            const row = preview.model.rowOfLine(preview.model.focusedLine)
            if (row >= 0 && !list.itemAtIndex(row)) list.positionViewAtIndex(row, ListView.Contain)
            Qt.callLater(preview.revealFocusedRow)
        }
    }
    // Shown again (Ctrl+P), the caret's row is brought into view.
    onVisibleChanged: if (preview.visible) Qt.callLater(preview.revealFocusedRow)
    // Typing moves the caret, a Return puts it in a new row: it stays in view.
    Connections {
        target: preview.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() { Qt.callLater(preview.revealCaret) }
    }
    Connections {
        target: preview.holdsItem(preview.Window.activeFocusItem) ? preview.Window.activeFocusItem : null
        ignoreUnknownSignals: true
        function onCursorRectangleChanged() { Qt.callLater(preview.revealCaret) }
        function onHeightChanged() { Qt.callLater(preview.revealCaret) }
    }
    // Focus Editor: the row with the caret takes the keys again, brought
    // into view.
    function focusCaret() {
        if (!preview.isEditable || !preview.model) return
        preview.model.focusCaretLine()
        preview.revealFocusedRow()
    }
    function focusNoteEnd() {
        if (!preview.isEditable || !preview.model) return
        preview.model.focusLastLine()
        preview.revealFocusedRow()
    }
    // `text` typed at the caret of the row that has the keys, as the user
    // types it there; answers whether a row had them.
    function typeAtCaret(text) {
        const focused = preview.Window.activeFocusItem
        if (!focused || !preview.holdsItem(focused) || typeof focused.insert !== "function") return false
        focused.insert(focused.cursorPosition, text)
        return true
    }
    function focusNoteStart() {
        if (!preview.isEditable || !preview.model) return
        preview.model.focusFirstLine()
        preview.revealFocusedRow()
    }

    function accessibleRoleFor(name) {
        switch (name) {
        case "heading": return Accessible.Heading
        case "button": return Accessible.Button
        case "listItem": return Accessible.ListItem
        case "text": return Accessible.StaticText
        default: return Accessible.NoRole
        }
    }
}
