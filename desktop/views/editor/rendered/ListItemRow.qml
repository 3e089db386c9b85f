import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A bullet or numbered list item: its marker, then the item's text in the
// row text cell, 8 points apart and top-aligned, inset by the row's indent
// (12 points per level of nesting plus 12). A numbered marker is at least
// 20 points wide and ends at its trailing edge, so the dots of one level
// line up.
Item {
    id: listRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property var details: listRow.row && listRow.row.details ? listRow.row.details : ({})
    readonly property bool isNumbered: listRow.row ? listRow.row.kind === "numbered" : false
    readonly property real indent: listRow.row ? Math.max(0, listRow.row.indent) : 0
    readonly property alias marker: markerLabel
    readonly property alias cell: cell

    implicitHeight: Math.max(markerLabel.implicitHeight, cell.implicitHeight)

    Text {
        id: markerLabel
        objectName: "listMarker"
        x: listRow.indent
        width: listRow.isNumbered ? Math.max(20, implicitWidth) : implicitWidth
        horizontalAlignment: listRow.isNumbered ? Text.AlignRight : Text.AlignLeft
        textFormat: Text.PlainText
        text: listRow.details.marker || ""
        font: Typography.body
        color: Theme.colors.mdListMarker
        Accessible.ignored: true
    }

    RowTextCell {
        id: cell
        x: markerLabel.x + markerLabel.width + 8
        width: Math.max(0, listRow.width - x)
        text: listRow.row ? listRow.row.displayedText : ""
        spans: listRow.row ? listRow.row.spans : []
        lineIndex: listRow.row ? listRow.row.lineIndex : 0
        isEditable: listRow.isEditable
        isSingleLine: true
        isFocused: listRow.row ? listRow.row.isFocused : false
        cursorPosition: listRow.row ? listRow.row.cursorPosition : -1
        font: Typography.face("Inter-Regular", 17)
        codeFont: Typography.face("SpaceMono-Regular", 17)
        readOnlyFont: Typography.body
        readOnlyColor: Theme.colors.text
        onEdited: (line, text) => { if (listRow.reporter) listRow.reporter.reportEdit(line, text) }
        onActionRequested: (line, action, first, second) => {
            if (listRow.reporter) listRow.reporter.reportAction(line, action, first, second)
        }
        onSelectionReported: (line, start, length) => { if (listRow.reporter) listRow.reporter.reportSelection(line, start, length) }
        onFocusChangeReported: (line, focused) => { if (listRow.reporter) listRow.reporter.reportFocus(line, focused) }
    }
}
