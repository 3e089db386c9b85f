import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// An indented code line: the whole line as typed, indentation included, in
// the code face on a tinted box with 8 points of padding; no inline
// formatting. Editable, its text view edits the whole line; its edits,
// selections and key actions go out counted from the line's start (the
// model takes the indentation off for the block actions).
Item {
    id: codeLineRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property string lineText: codeLineRow.row ? codeLineRow.row.displayedText : ""
    readonly property alias box: box
    readonly property Item textItem: codeLineLoader.item ? (codeLineRow.isEditable ? codeLineLoader.item.textEdit : codeLineLoader.item) : null

    implicitHeight: box.height

    Rectangle {
        id: box
        objectName: "codeLineBox"
        width: codeLineRow.width
        height: (codeLineLoader.item ? codeLineLoader.item.implicitHeight : 0) + 16
        radius: 4
        clip: true
        color: Theme.colors.mdCodeBackground

        Loader {
            id: codeLineLoader
            x: 8
            y: 8
            width: Math.max(0, box.width - 16)
            sourceComponent: codeLineRow.isEditable ? editableLine : readOnlyLine
        }
    }

    Component {
        id: editableLine
        EditableTextView {
            text: codeLineRow.lineText
            spans: []
            lineIndex: codeLineRow.row ? codeLineRow.row.lineIndex : 0
            isSingleLine: true
            isFocused: codeLineRow.row ? codeLineRow.row.isFocused : false
            cursorPosition: codeLineRow.row ? codeLineRow.row.cursorPosition : -1
            font: Typography.face("SpaceMono-Regular", 17)
            codeFont: Typography.face("SpaceMono-Regular", 17)
            onEdited: (line, text) => { if (codeLineRow.reporter) codeLineRow.reporter.reportEdit(line, text) }
            onActionRequested: (line, action, first, second) => {
                if (codeLineRow.reporter) codeLineRow.reporter.reportAction(line, action, first, second)
            }
            onSelectionReported: (line, start, length) => {
                if (codeLineRow.reporter) codeLineRow.reporter.reportSelection(line, start, length)
            }
            onFocusChangeReported: (focused) => {
                if (codeLineRow.reporter) codeLineRow.reporter.reportFocus(codeLineRow.row ? codeLineRow.row.lineIndex : 0, focused)
            }
        }
    }

    Component {
        id: readOnlyLine
        Text {
            objectName: "codeLineText"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: codeLineRow.lineText
            font: Typography.face("SpaceMono-Regular", 17)
            color: Theme.colors.mdCode
        }
    }
}
