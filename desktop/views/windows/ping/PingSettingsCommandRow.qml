import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// A set-up command behind its step number, in monospace, selectable so the
// user can copy it into a terminal.
RowLayout {
    id: row
    property string symbol
    property string command
    property alias commandItem: commandText

    spacing: 10
    Layout.fillWidth: true
    Layout.topMargin: 6
    Layout.bottomMargin: 6

    ThemeIcon {
        symbol: row.symbol
        size: 18
        color: Theme.colors.primary
        Accessible.ignored: true
        Layout.alignment: Qt.AlignTop
    }

    TextEdit {
        id: commandText
        objectName: "commandText"
        text: row.command
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        persistentSelection: false
        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
        font: Typography.face("SpaceMono-Regular", 14)
        color: Theme.colors.text
        selectionColor: Theme.colors.highlight
        selectedTextColor: Theme.colors.text
        Accessible.role: Accessible.StaticText
        Accessible.name: row.command
        Layout.fillWidth: true
    }
}
