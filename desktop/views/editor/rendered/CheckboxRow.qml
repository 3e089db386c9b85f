import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A task item: the check symbol, then the item's text in the row text cell,
// 8 points apart and top-aligned, inset by the row's indent (12 points per
// level of nesting). In an editable note the symbol is a button that ticks
// or unticks the item through the editor model; in a read-only one it only
// shows the state, so looking at a note never rewrites it. Read-only, a
// ticked item's text is struck through and dimmed.
Item {
    id: checkboxRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property var details: checkboxRow.row && checkboxRow.row.details ? checkboxRow.row.details : ({})
    readonly property bool checked: checkboxRow.details.checked === true
    readonly property real indent: checkboxRow.row ? Math.max(0, checkboxRow.row.indent) : 0
    // The symbol shown and its colour.
    readonly property string symbol: checkboxRow.checked ? "checkmark.circle.fill" : "circle"
    readonly property color symbolColor: checkboxRow.checked ? Theme.colors.primary : Theme.colors.textTertiary
    readonly property alias box: box
    readonly property alias cell: cell

    implicitHeight: Math.max(box.height, cell.implicitHeight)

    // Set once the first state is shown: a row appears in its state, and
    // only a change of it fades.
    property bool animatesSymbol: false
    onRowChanged: if (checkboxRow.row && !checkboxRow.animatesSymbol) Qt.callLater(() => checkboxRow.animatesSymbol = true)

    function toggle() {
        if (!checkboxRow.isEditable || !checkboxRow.reporter || !checkboxRow.reporter.editorModel) return
        checkboxRow.reporter.editorModel.toggleCheckbox(checkboxRow.reporter.rowIndex)
    }

    // The two symbols cross-fade when the state turns over.
    Item {
        id: box
        objectName: "checkBox"
        x: checkboxRow.indent
        width: 20
        height: 24
        Accessible.ignored: true

        ThemeIcon {
            objectName: "checkedSymbol"
            anchors.centerIn: parent
            symbol: "checkmark.circle.fill"
            size: 20
            color: Theme.colors.primary
            opacity: checkboxRow.checked ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                enabled: checkboxRow.animatesSymbol
                NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
            }
        }
        ThemeIcon {
            objectName: "uncheckedSymbol"
            anchors.centerIn: parent
            symbol: "circle"
            size: 20
            color: Theme.colors.textTertiary
            opacity: checkboxRow.checked ? 0 : 1
            visible: opacity > 0
            Behavior on opacity {
                enabled: checkboxRow.animatesSymbol
                NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
            }
        }

        Loader {
            anchors.fill: parent
            active: checkboxRow.isEditable
            sourceComponent: MouseArea {
                objectName: "checkButton"
                cursorShape: Qt.PointingHandCursor
                onClicked: checkboxRow.toggle()
            }
        }
    }

    RowTextCell {
        id: cell
        x: box.x + box.width + 8
        width: Math.max(0, checkboxRow.width - x)
        text: checkboxRow.row ? checkboxRow.row.displayedText : ""
        spans: checkboxRow.row ? checkboxRow.row.spans : []
        lineIndex: checkboxRow.row ? checkboxRow.row.lineIndex : 0
        isEditable: checkboxRow.isEditable
        isSingleLine: true
        isFocused: checkboxRow.row ? checkboxRow.row.isFocused : false
        cursorPosition: checkboxRow.row ? checkboxRow.row.cursorPosition : -1
        font: Typography.face("Inter-Regular", 17)
        codeFont: Typography.face("SpaceMono-Regular", 17)
        readOnlyFont: checkboxRow.checked ? Qt.font({ family: Typography.body.family, pixelSize: Typography.body.pixelSize,
                                               weight: Typography.body.weight, strikeout: true })
                                   : Typography.body
        readOnlyColor: checkboxRow.checked ? Theme.colors.textSecondary : Theme.colors.text
        onEdited: (line, text) => { if (checkboxRow.reporter) checkboxRow.reporter.reportEdit(line, text) }
        onActionRequested: (line, action, first, second) => {
            if (checkboxRow.reporter) checkboxRow.reporter.reportAction(line, action, first, second)
        }
        onSelectionReported: (line, start, length) => { if (checkboxRow.reporter) checkboxRow.reporter.reportSelection(line, start, length) }
        onFocusChangeReported: (line, focused) => { if (checkboxRow.reporter) checkboxRow.reporter.reportFocus(line, focused) }
    }
}
