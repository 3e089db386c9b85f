import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A fenced code block: its language, when it has one, in a small tinted
// label, above the code in the code face on the code background. In an
// editable note the code area is a block text view over the code alone
// (the fences are not shown); Return breaks the line inside the code, every
// edit goes out as the code area's whole text, and the fences are written
// back as they stood. The formatting chords do nothing here.
Item {
    id: codeRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property string language: codeRow.row && codeRow.row.details
                                       ? (codeRow.row.details.language || "") : ""
    readonly property string code: codeRow.row ? codeRow.row.displayedText : ""
    readonly property int lineIndex: codeRow.row ? codeRow.row.lineIndex : 0
    readonly property font codeFont: Typography.face("SpaceMono-Regular", 17)
    // The code's text item: the block text view's field, or the read-only text.
    readonly property Item textItem: codeRow.isEditable ? (codeLoader.item ? codeLoader.item.textEdit : null)
                                                        : codeLoader.item
    readonly property alias languageLabel: languageText

    implicitHeight: column.implicitHeight

    // Backspace at the start and Delete at the end would merge a block of
    // many lines into its neighbour as if it were one line, writing its
    // lines twice; at the source's edges they do nothing.
    function mergesAcrossLines(action) {
        return action === "backspaceAtStart" || action === "deleteAtEnd"
    }

    Column {
        id: column
        width: codeRow.width
        spacing: 4

        Rectangle {
            objectName: "codeLanguageLabel"
            visible: codeRow.language !== ""
            width: languageText.implicitWidth + 16
            height: languageText.implicitHeight + 8
            radius: 4
            color: Theme.colors.backgroundTertiary

            Text {
                id: languageText
                objectName: "codeLanguageText"
                x: 8
                y: 4
                textFormat: Text.PlainText
                text: codeRow.language
                font: Typography.caption
                color: Theme.colors.textTertiary
            }
        }

        Rectangle {
            objectName: "codeArea"
            width: column.width
            height: (codeLoader.item ? codeLoader.item.implicitHeight : 0) + 16
            radius: 4
            color: Theme.colors.mdCodeBackground

            // The padding around the code is the code's too: a click there
            // puts the caret in its text at the nearest place, as a table's
            // area opens its source. Below the field, which takes its own.
            MouseArea {
                objectName: "codeAreaClick"
                anchors.fill: parent
                enabled: codeRow.isEditable
                onPressed: (mouse) => {
                    const field = codeRow.textItem
                    if (!field) return
                    const at = mapToItem(field, mouse.x, mouse.y)
                    const x = Math.max(0, Math.min(field.width - 1, at.x))
                    const y = Math.max(0, Math.min(field.height - 1, at.y))
                    field.forceActiveFocus(Qt.MouseFocusReason)
                    field.cursorPosition = field.positionAt(x, y)
                }
            }

            Loader {
                id: codeLoader
                x: 8
                y: 8
                width: parent.width - 16
                sourceComponent: codeRow.isEditable ? editableCode : readOnlyCode
            }
        }
    }

    Component {
        id: editableCode
        EditableTextView {
            text: codeRow.code
            spans: []
            lineIndex: codeRow.lineIndex
            isSingleLine: false
            isFocused: codeRow.row ? codeRow.row.isFocused : false
            cursorPosition: codeRow.row ? codeRow.row.cursorPosition : -1
            font: codeRow.codeFont
            codeFont: codeRow.codeFont
            onEdited: (line, text) => {
                if (codeRow.reporter && codeRow.reporter.editorModel)
                    codeRow.reporter.editorModel.rowSourceEdited(codeRow.reporter.rowIndex, text)
            }
            onActionRequested: (line, action, first, second) => {
                if (codeRow.reporter && !codeRow.mergesAcrossLines(action))
                    codeRow.reporter.reportAction(line, action, first, second)
            }
            onSelectionReported: (line, start, length) => {
                if (codeRow.reporter) codeRow.reporter.reportSelection(line, start, length)
            }
            onFocusChangeReported: (focused) => {
                if (codeRow.reporter) codeRow.reporter.reportFocus(codeRow.lineIndex, focused)
            }
        }
    }

    Component {
        id: readOnlyCode
        Text {
            objectName: "readOnlyCode"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: codeRow.code
            font: codeRow.codeFont
            color: Theme.colors.mdCode
        }
    }
}
