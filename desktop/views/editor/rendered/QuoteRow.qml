import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A quote line: one 3-point bar per quote level (at least one), 4 points
// apart and as tall as the text, then the line's text in the row text
// cell, 8 points after the bars; the row is inset 8 points at every depth.
// Read-only, the text is italic in the secondary colour.
Item {
    id: quoteRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property var details: quoteRow.row && quoteRow.row.details ? quoteRow.row.details : ({})
    readonly property int barCount: Math.max(1, quoteRow.details.bars || 0)
    readonly property real indent: quoteRow.row ? Math.max(0, quoteRow.row.indent) : 0
    readonly property alias bars: bars
    readonly property alias cell: cell

    implicitHeight: cell.implicitHeight

    Item {
        id: bars
        objectName: "quoteBars"
        x: quoteRow.indent
        width: quoteRow.barCount * 3 + (quoteRow.barCount - 1) * 4
        height: cell.height
        Accessible.ignored: true

        Repeater {
            model: quoteRow.barCount
            Rectangle {
                required property int index
                objectName: "quoteBar"
                x: index * (3 + 4)
                width: 3
                height: bars.height
                color: Theme.colors.primary
            }
        }
    }

    RowTextCell {
        id: cell
        x: bars.x + bars.width + 8
        width: Math.max(0, quoteRow.width - x)
        text: quoteRow.row ? quoteRow.row.displayedText : ""
        spans: quoteRow.row ? quoteRow.row.spans : []
        lineIndex: quoteRow.row ? quoteRow.row.lineIndex : 0
        isEditable: quoteRow.isEditable
        isSingleLine: true
        isFocused: quoteRow.row ? quoteRow.row.isFocused : false
        cursorPosition: quoteRow.row ? quoteRow.row.cursorPosition : -1
        font: Typography.face("Inter-Regular", 17)
        codeFont: Typography.face("SpaceMono-Regular", 17)
        readOnlyFont: Typography.body
        readOnlyColor: Theme.colors.textSecondary
        italic: true
        onEdited: (line, text) => { if (quoteRow.reporter) quoteRow.reporter.reportEdit(line, text) }
        onActionRequested: (line, action, first, second) => {
            if (quoteRow.reporter) quoteRow.reporter.reportAction(line, action, first, second)
        }
        onSelectionReported: (line, start, length) => { if (quoteRow.reporter) quoteRow.reporter.reportSelection(line, start, length) }
        onFocusChangeReported: (line, focused) => { if (quoteRow.reporter) quoteRow.reporter.reportFocus(line, focused) }
    }
}
