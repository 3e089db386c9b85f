import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// A set-up command behind its step number, in monospace, selectable so the
// user can copy it into a terminal. Placed by hand, not in a row layout: the
// wrapped command's size follows its width, and a layout around it kept
// polishing itself when the pane was first shown.
Item {
    id: row
    property string symbol
    property string command
    property alias commandItem: commandText

    readonly property int spacing: 10
    // The row takes the width the box gives it.
    implicitWidth: icon.width + spacing
    implicitHeight: Math.max(icon.height, commandText.implicitHeight)
    Layout.fillWidth: true
    Layout.topMargin: 6
    Layout.bottomMargin: 6

    ThemeIcon {
        id: icon
        symbol: row.symbol
        size: 18
        color: Theme.colors.primary
        Accessible.ignored: true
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
        x: icon.width + row.spacing
        width: Math.max(0, row.width - x)
    }
}
