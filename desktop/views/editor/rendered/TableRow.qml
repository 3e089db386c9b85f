import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A table: a grid of its header line, a separator and its body lines, the
// cells rendered from their inline markdown and placed by their column's
// alignment, on a tinted box. In an editable note a click on the grid opens
// the table's markdown in a block text view in the code face, the caret at
// its end; every edit there goes out as the whole source, the formatting
// chords do nothing, and the grid comes back when the source loses the
// focus. Which of the two shows follows the model's focused line, so a move
// from the line above opens the source too.
Item {
    id: tableRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property var details: tableRow.row && tableRow.row.details ? tableRow.row.details : ({})
    readonly property int columnCount: tableRow.details.columnCount || 0
    readonly property var alignments: tableRow.details.alignments || []
    readonly property var headerCells: tableRow.details.headerCells || []
    readonly property var bodyRows: tableRow.details.bodyRows || []
    readonly property int lineIndex: tableRow.row ? tableRow.row.lineIndex : 0
    readonly property string source: tableRow.row ? tableRow.row.displayedText : ""
    readonly property font codeFont: Typography.face("SpaceMono-Regular", 17)

    // Set by a click until the source editor has the focus (and so the model
    // has this line as its focused one).
    property bool openingSource: false
    readonly property bool showsSource: tableRow.isEditable
                                        && ((tableRow.row && tableRow.row.isFocused) || tableRow.openingSource)
    // The source editor's field while it shows; null otherwise.
    readonly property Item sourceTextItem: sourceLoader.item ? sourceLoader.item.textEdit : null
    readonly property alias grid: gridBox

    implicitHeight: tableRow.showsSource ? sourceBox.height : gridBox.height

    // Backspace at the start and Delete at the end would merge a block of
    // many lines into its neighbour as if it were one line, writing its
    // lines twice; at the source's edges they do nothing.
    function mergesAcrossLines(action) {
        return action === "backspaceAtStart" || action === "deleteAtEnd"
    }

    // Opens the source with the caret after its last character.
    function beginSourceEditing() {
        if (!tableRow.isEditable) return
        tableRow.openingSource = true
    }

    readonly property real cellWidth: tableRow.columnCount > 0
                                      ? Math.max(0, (grid.width - 8 * (tableRow.columnCount - 1)) / tableRow.columnCount)
                                      : 0

    Rectangle {
        id: gridBox
        objectName: "tableGrid"
        visible: !tableRow.showsSource
        width: tableRow.width
        height: grid.implicitHeight + 16
        radius: 4
        color: Theme.colors.backgroundSecondary

        Accessible.role: Accessible.Table
        Accessible.name: qsTr("Markdown table")
        Accessible.description: tableRow.isEditable ? qsTr("Double tap to edit source") : ""

        Column {
            id: grid
            x: 8
            y: 8
            width: gridBox.width - 16
            spacing: 4

            Row {
                objectName: "tableHeaderLine"
                spacing: 8
                Repeater {
                    model: tableRow.headerCells
                    TableCellText {
                        required property var modelData
                        required property int index
                        width: tableRow.cellWidth
                        cell: modelData
                        alignment: tableRow.alignments[index] || "leading"
                        isHeader: true
                        codeFont: tableRow.codeFont
                    }
                }
            }

            Rectangle {
                objectName: "tableSeparator"
                width: grid.width
                height: 1
                color: Theme.colors.separator
            }

            Repeater {
                model: tableRow.bodyRows
                Row {
                    id: bodyLine
                    required property var modelData
                    objectName: "tableBodyLine"
                    spacing: 8
                    Repeater {
                        model: bodyLine.modelData
                        TableCellText {
                            required property var modelData
                            required property int index
                            width: tableRow.cellWidth
                            cell: modelData
                            alignment: tableRow.alignments[index] || "leading"
                            codeFont: tableRow.codeFont
                        }
                    }
                }
            }
        }

        MouseArea {
            objectName: "tableClickArea"
            anchors.fill: parent
            enabled: tableRow.isEditable
            onClicked: tableRow.beginSourceEditing()
        }
    }

    Rectangle {
        id: sourceBox
        objectName: "tableSource"
        visible: tableRow.showsSource
        width: tableRow.width
        height: (sourceLoader.item ? sourceLoader.item.implicitHeight : 0) + 16
        radius: 4
        color: Theme.colors.backgroundSecondary

        Loader {
            id: sourceLoader
            x: 8
            y: 8
            width: sourceBox.width - 16
            active: tableRow.showsSource
            sourceComponent: EditableTextView {
                text: tableRow.source
                spans: []
                lineIndex: tableRow.lineIndex
                isSingleLine: false
                isFocused: (tableRow.row && tableRow.row.isFocused) || tableRow.openingSource
                // -1: the end of the source.
                cursorPosition: tableRow.openingSource ? -1 : (tableRow.row ? tableRow.row.cursorPosition : -1)
                font: tableRow.codeFont
                codeFont: tableRow.codeFont
                onEdited: (line, text) => {
                    if (tableRow.reporter && tableRow.reporter.editorModel)
                        tableRow.reporter.editorModel.rowSourceEdited(tableRow.reporter.rowIndex, text)
                }
                onActionRequested: (line, action, first, second) => {
                    if (tableRow.reporter && !tableRow.mergesAcrossLines(action))
                        tableRow.reporter.reportAction(line, action, first, second)
                }
                onSelectionReported: (line, start, length) => {
                    if (tableRow.reporter) tableRow.reporter.reportSelection(line, start, length)
                }
                onFocusChangeReported: (focused) => {
                    if (tableRow.reporter) tableRow.reporter.reportFocus(tableRow.lineIndex, focused)
                    // From here the model's focused line keeps the source open.
                    tableRow.openingSource = false
                }
            }
        }
    }
}
