import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A heading: the row text cell in the level's semibold face (editable) or
// the level's text style (read-only), in the theme's heading colour, below
// a top inset of 12 points for levels 1 and 2 and 8 from level 3 on.
Item {
    id: row

    property string text
    property var spans: []
    property int level: 1
    property int lineIndex: 0
    property bool isEditable: false
    property bool isFocused: false
    property int cursorPosition: -1
    // The heading's text as written, markers included, for the reader.
    property string markdownText: row.text
    readonly property alias cell: cell

    // The point sizes of the editable face by level; any other level is
    // drawn as level 4.
    function headingSize(level) {
        switch (level) {
        case 1: return 28
        case 2: return 22
        case 3: return 19
        case 5: return 16
        case 6: return 15
        default: return 18
        }
    }
    function headingTextStyle(level) {
        switch (level) {
        case 1: return Typography.title
        case 2: return Typography.title2
        case 3: return Typography.title3
        case 5: return Typography.subheadline
        case 6: return Typography.caption
        default: return Typography.headline
        }
    }
    readonly property int topInset: row.level < 3 ? 12 : 8

    signal edited(int lineIndex, string text)
    signal actionRequested(int lineIndex, string action, int first, int second)
    signal selectionReported(int lineIndex, int start, int length)
    signal focusChangeReported(int lineIndex, bool focused)

    implicitHeight: row.topInset + cell.implicitHeight

    Accessible.role: Accessible.Heading
    Accessible.name: "Heading level " + row.level + ": " + row.markdownText

    RowTextCell {
        id: cell
        y: row.topInset
        width: row.width
        text: row.text
        spans: row.spans
        lineIndex: row.lineIndex
        isEditable: row.isEditable
        isSingleLine: true
        isFocused: row.isFocused
        cursorPosition: row.cursorPosition
        font: Typography.face("Inter-SemiBold", row.headingSize(row.level))
        codeFont: Typography.face("SpaceMono-Regular", 17)
        readOnlyFont: row.headingTextStyle(row.level)
        readOnlyColor: Theme.colors.mdHeading
        onEdited: (line, text) => row.edited(line, text)
        onActionRequested: (line, action, first, second) => row.actionRequested(line, action, first, second)
        onSelectionReported: (line, start, length) => row.selectionReported(line, start, length)
        onFocusChangeReported: (line, focused) => row.focusChangeReported(line, focused)
    }
}
