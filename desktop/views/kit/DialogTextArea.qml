import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A dialog's multi-line text editor, at least `minHeight` tall with its
// padding, scrolling once its text is taller than the space it is given.
ScrollView {
    id: editor
    property real minHeight: 80
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    readonly property alias textArea: area

    implicitHeight: Math.max(minHeight, area.implicitHeight)
    implicitWidth: 200
    padding: 0
    clip: true

    background: Rectangle {
        radius: 8
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: Theme.colors.border
    }

    TextArea {
        id: area
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        padding: 4
        font: Typography.body
        color: Theme.colors.text
        selectionColor: Theme.colors.primary
        selectedTextColor: Theme.colors.buttonText
        placeholderTextColor: Theme.colors.textTertiary
        // The frame is the scroll view's; the editor draws none of its own.
        background: null
        // Tab goes on to the sheet's next control, as in a one-line field;
        // a dialog's text has no use for tab characters.
        Keys.onTabPressed: area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onBacktabPressed: area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    }
}
