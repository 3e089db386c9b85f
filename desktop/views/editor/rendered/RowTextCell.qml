import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// The one cell every row of inline text shows its block in: the block text
// view when the editor is editable, otherwise the same displayed text and
// styles read-only, in the row's read-only face and colour.
Item {
    id: cell

    property string text
    property var spans: []
    property int lineIndex: 0
    property bool isEditable: false
    property bool isSingleLine: true
    property bool isFocused: false
    property int cursorPosition: -1
    // The face wherever the inline markdown gives none, and the code face.
    property font font: Typography.face("Inter-Regular", 17)
    property font codeFont: Typography.face("SpaceMono-Regular", 17)
    property font readOnlyFont: Typography.body
    property color readOnlyColor: Theme.colors.text
    property bool italic: false

    // The text item shown: the block text view's field, or the read-only one.
    readonly property Item textItem: cell.isEditable ? (loader.item ? loader.item.textEdit : null) : loader.item

    signal edited(int lineIndex, string text)
    signal actionRequested(int lineIndex, string action, int first, int second)
    signal selectionReported(int lineIndex, int start, int length)
    signal focusChangeReported(int lineIndex, bool focused)

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    // The cell's width goes to its text, not to the loader: a loader given
    // a width reads its item's implicit width, and a text field works that
    // out by laying its whole text out once more unwrapped.
    Loader {
        id: loader
        sourceComponent: cell.isEditable ? editableCell : readOnlyCell
    }

    Component {
        id: editableCell
        EditableTextView {
            width: cell.width
            text: cell.text
            spans: cell.spans
            lineIndex: cell.lineIndex
            isSingleLine: cell.isSingleLine
            isFocused: cell.isFocused
            cursorPosition: cell.cursorPosition
            font: cell.font
            codeFont: cell.codeFont
            onEdited: (line, text) => cell.edited(line, text)
            onActionRequested: (line, action, first, second) => cell.actionRequested(line, action, first, second)
            onSelectionReported: (line, start, length) => cell.selectionReported(line, start, length)
            onFocusChangeReported: (focused) => cell.focusChangeReported(cell.lineIndex, focused)
        }
    }

    Component {
        id: readOnlyCell
        TextEdit {
            id: readOnlyText
            objectName: "readOnlyText"
            width: cell.width
            readOnly: true
            activeFocusOnPress: false
            selectByMouse: false
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            // A line past the raw view's long line in pieces, as the raw
            // view holds it: see EditableTextView. Given once the field is
            // built: a text it is built with is laid out at no width first,
            // then again at its own.
            Component.onCompleted: readOnlyText.text = Qt.binding(
                () => readOnlyPieces.inPieces ? readOnlyPieces.document_text(cell.text) : cell.text)
            font: cell.italic ? Qt.font({ family: cell.readOnlyFont.family, pixelSize: cell.readOnlyFont.pixelSize,
                                          weight: cell.readOnlyFont.weight, italic: true })
                              : cell.readOnlyFont
            color: cell.readOnlyColor

            RawTextDocument {
                id: readOnlyPieces
                readonly property bool inPieces: readOnlyPieces.holds_long_line(cell.text)
                document: readOnlyPieces.inPieces ? readOnlyText.textDocument : null
            }

            BlockSpansHighlighter {
                document: readOnlyText.textDocument
                spans: readOnlyPieces.inPieces ? [] : (cell.spans || [])
                font: readOnlyText.font
                codeFont: cell.codeFont
            }
        }
    }
}
