import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A horizontal rule: a thin divider. In an editable note a click on it
// opens the rule's line as written in a one-line source editor in the code
// face, the caret at its end; the divider returns when the focus leaves
// the line.
Item {
    id: ruleRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    // The line as written, or the marker three times when there is none.
    readonly property string source: {
        if (ruleRow.row && ruleRow.row.source) return ruleRow.row.source
        const marker = ruleRow.row && ruleRow.row.details && ruleRow.row.details.marker
                       ? ruleRow.row.details.marker : "-"
        return marker.repeat(3)
    }
    readonly property bool showsSource: ruleRow.isEditable && ruleRow.row !== null && ruleRow.row.isFocused === true
    // Set by a click: the source editor opens with the caret at its end.
    property bool openedByClick: false
    // The source editor while it shows, else null.
    readonly property Item sourceEditor: sourceLoader.item
    readonly property alias divider: divider

    onShowsSourceChanged: if (!ruleRow.showsSource) ruleRow.openedByClick = false

    implicitHeight: ruleRow.showsSource ? (sourceLoader.item ? sourceLoader.item.implicitHeight : 0) : divider.height + 8

    Accessible.role: Accessible.Separator
    Accessible.name: ruleRow.showsSource ? "" : qsTr("Horizontal rule")
    Accessible.description: ruleRow.isEditable && !ruleRow.showsSource ? qsTr("Double tap to edit source") : ""

    Rectangle {
        id: divider
        objectName: "ruleDivider"
        visible: !ruleRow.showsSource
        y: 4
        width: ruleRow.width
        height: 1
        color: Theme.colors.separator
    }

    MouseArea {
        objectName: "ruleClickArea"
        anchors.fill: parent
        enabled: ruleRow.isEditable && !ruleRow.showsSource
        visible: enabled
        onClicked: (mouse) => {
            if (!ruleRow.reporter || !ruleRow.row) return
            ruleRow.openedByClick = true
            ruleRow.reporter.reportFocus(ruleRow.row.lineIndex, true)
        }
    }

    Loader {
        id: sourceLoader
        active: ruleRow.showsSource
        width: ruleRow.width
        sourceComponent: EditableTextView {
            objectName: "ruleSource"
            text: ruleRow.source
            lineIndex: ruleRow.row ? ruleRow.row.lineIndex : 0
            isSingleLine: true
            isFocused: ruleRow.showsSource
            cursorPosition: ruleRow.openedByClick ? ruleRow.source.length : ruleRow.row.cursorPosition
            font: Typography.code
            codeFont: Typography.code
            onEdited: (line, text) => {
                if (ruleRow.reporter) ruleRow.reporter.editorModel.rowSourceEdited(ruleRow.reporter.rowIndex, text)
            }
            onActionRequested: (line, action, first, second) => {
                if (ruleRow.reporter) ruleRow.reporter.reportAction(line, action, first, second)
            }
            onSelectionReported: (line, start, length) => {
                if (ruleRow.reporter) ruleRow.reporter.reportSelection(line, start, length)
            }
            onFocusChangeReported: (focused) => {
                if (ruleRow.reporter) ruleRow.reporter.reportFocus(lineIndex, focused)
            }
        }
    }
}
