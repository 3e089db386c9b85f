import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A paragraph (and, in an editable note, an empty line): the row text cell
// in the body face and the theme's text colour, with no inset of its own.
Item {
    id: row

    property string text
    property var spans: []
    property int lineIndex: 0
    property bool isEditable: false
    property bool isFocused: false
    property int cursorPosition: -1
    readonly property alias cell: cell

    signal edited(int lineIndex, string text)
    signal actionRequested(int lineIndex, string action, int first, int second)
    signal selectionReported(int lineIndex, int start, int length)
    signal focusChangeReported(int lineIndex, bool focused)

    implicitHeight: cell.implicitHeight

    RowTextCell {
        id: cell
        width: row.width
        text: row.text
        spans: row.spans
        lineIndex: row.lineIndex
        isEditable: row.isEditable
        isSingleLine: true
        isFocused: row.isFocused
        cursorPosition: row.cursorPosition
        font: Typography.face("Inter-Regular", 17)
        codeFont: Typography.face("SpaceMono-Regular", 17)
        readOnlyFont: Typography.body
        readOnlyColor: Theme.colors.text
        onEdited: (line, text) => row.edited(line, text)
        onActionRequested: (line, action, first, second) => row.actionRequested(line, action, first, second)
        onSelectionReported: (line, start, length) => row.selectionReported(line, start, length)
        onFocusChangeReported: (line, focused) => row.focusChangeReported(line, focused)
    }
}
