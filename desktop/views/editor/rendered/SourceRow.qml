import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// The stand-in row of the kinds whose own rows are still to come: the
// block's markdown in the code face. A one-line block of inline text (a list
// item, a checkbox, a quote, a callout, a footnote) stays editable: its line
// prefix as written, then its text in a block text view whose edits and keys
// go out like a paragraph's. Every other block shows its source read-only.
Item {
    id: row

    property string kind
    property string source
    property string text
    property var spans: []
    property string prefix
    property int lineIndex: 0
    property int endLine: 0
    property bool isEditable: false
    property bool isFocused: false
    property int cursorPosition: -1

    readonly property bool editsInline: row.isEditable && row.lineIndex === row.endLine
                                        && ["bullet", "numbered", "checkbox", "quote", "callout",
                                            "footnote"].indexOf(row.kind) >= 0
    readonly property Item textItem: row.editsInline ? cell.textItem : sourceText

    signal edited(int lineIndex, string text)
    signal actionRequested(int lineIndex, string action, int first, int second)
    signal selectionReported(int lineIndex, int start, int length)
    signal focusChangeReported(int lineIndex, bool focused)

    implicitHeight: row.editsInline ? Math.max(prefixText.implicitHeight, cell.implicitHeight)
                                    : sourceText.implicitHeight

    Text {
        id: sourceText
        objectName: "sourceText"
        visible: !row.editsInline
        width: row.width
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: row.source
        font: Typography.code
        color: Theme.colors.text
    }

    Text {
        id: prefixText
        objectName: "sourcePrefix"
        visible: row.editsInline
        textFormat: Text.PlainText
        text: row.prefix
        font: Typography.code
        color: Theme.colors.textSecondary
    }

    RowTextCell {
        id: cell
        visible: row.editsInline
        x: prefixText.implicitWidth
        width: Math.max(0, row.width - x)
        text: row.text
        spans: row.spans
        lineIndex: row.lineIndex
        isEditable: row.editsInline
        isSingleLine: true
        isFocused: row.isFocused && row.editsInline
        cursorPosition: row.cursorPosition
        font: Typography.code
        codeFont: Typography.code
        onEdited: (line, text) => row.edited(line, text)
        onActionRequested: (line, action, first, second) => row.actionRequested(line, action, first, second)
        onSelectionReported: (line, start, length) => row.selectionReported(line, start, length)
        onFocusChangeReported: (line, focused) => row.focusChangeReported(line, focused)
    }
}
