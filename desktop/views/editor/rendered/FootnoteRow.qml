import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A footnote definition: its label as "[^label]" in the link colour, then
// its text in the row text cell, inside 8 points of padding on a tinted box
// as wide as the row. The label is decoration: the row's accessible name
// already says which footnote it is.
Item {
    id: footnoteRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property string label: footnoteRow.row && footnoteRow.row.details
                                    ? (footnoteRow.row.details.label || "") : ""
    readonly property alias cell: cell
    readonly property alias labelItem: labelText

    implicitHeight: Math.max(labelText.implicitHeight, cell.implicitHeight) + 16

    Rectangle {
        objectName: "footnoteBox"
        anchors.fill: parent
        radius: 4
        color: Theme.colors.backgroundSecondary
    }

    Text {
        id: labelText
        objectName: "footnoteLabel"
        x: 8
        y: 8
        textFormat: Text.PlainText
        text: qsTr("[^%1]").arg(footnoteRow.label)
        font: Typography.caption
        color: Theme.colors.mdLink
        Accessible.ignored: true
    }

    RowTextCell {
        id: cell
        x: labelText.x + labelText.implicitWidth + 8
        y: 8
        width: Math.max(0, footnoteRow.width - x - 8)
        text: footnoteRow.row ? footnoteRow.row.displayedText : ""
        spans: footnoteRow.row ? footnoteRow.row.spans : []
        lineIndex: footnoteRow.row ? footnoteRow.row.lineIndex : 0
        isEditable: footnoteRow.isEditable
        isSingleLine: true
        isFocused: footnoteRow.row ? footnoteRow.row.isFocused : false
        cursorPosition: footnoteRow.row ? footnoteRow.row.cursorPosition : -1
        font: Typography.face("Inter-Regular", 17)
        codeFont: Typography.face("SpaceMono-Regular", 17)
        readOnlyFont: Typography.subheadline
        readOnlyColor: Theme.colors.textSecondary
        onEdited: (line, text) => { if (footnoteRow.reporter) footnoteRow.reporter.reportEdit(line, text) }
        onActionRequested: (line, action, first, second) => {
            if (footnoteRow.reporter) footnoteRow.reporter.reportAction(line, action, first, second)
        }
        onSelectionReported: (line, start, length) => {
            if (footnoteRow.reporter) footnoteRow.reporter.reportSelection(line, start, length)
        }
        onFocusChangeReported: (line, focused) => {
            if (footnoteRow.reporter) footnoteRow.reporter.reportFocus(line, focused)
        }
    }
}
