import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// One cell of a table's grid, always read-only: its displayed text with its
// inline styles, in the header face and the text colour or the body face
// and the secondary colour, placed by its column's alignment. A cell with
// a line past the raw view's long line is held in its pieces, drawn plain
// (see EditableTextView).
TextEdit {
    id: cellText

    // {text, spans} as the table's details give it.
    property var cell: ({})
    // "leading", "center" or "trailing".
    property string alignment: "leading"
    property bool isHeader: false
    property font codeFont: Typography.face("SpaceMono-Regular", 17)

    objectName: cellText.isHeader ? "tableHeaderCell" : "tableBodyCell"
    readOnly: true
    activeFocusOnPress: false
    selectByMouse: false
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    readonly property string shownText: cellText.cell && cellText.cell.text ? cellText.cell.text : ""
    // Given once the cell is built: a text it is built with is laid out at
    // no width first, then again at its own.
    Component.onCompleted: cellText.text = Qt.binding(
        () => cellPieces.inPieces ? cellPieces.document_text(cellText.shownText) : cellText.shownText)
    horizontalAlignment: cellText.alignment === "center" ? TextEdit.AlignHCenter
                       : cellText.alignment === "trailing" ? TextEdit.AlignRight : TextEdit.AlignLeft
    font: cellText.isHeader ? Typography.subheadline : Typography.body
    color: cellText.isHeader ? Theme.colors.text : Theme.colors.textSecondary

    RawTextDocument {
        id: cellPieces
        readonly property bool inPieces: cellPieces.holds_long_line(cellText.shownText)
        document: cellPieces.inPieces ? cellText.textDocument : null
    }

    BlockSpansHighlighter {
        document: cellText.textDocument
        spans: cellPieces.inPieces ? [] : (cellText.cell && cellText.cell.spans ? cellText.cell.spans : [])
        font: cellText.font
        codeFont: cellText.codeFont
    }
}
