import QtQuick
import Marblewick.Kit

// The symbol at the start of a settings row, in a 20 wide slot; a symbol we
// have no icon for leaves the slot empty, so the rows' texts stay aligned.
Item {
    property string systemName

    implicitWidth: 20
    implicitHeight: icon.size

    ThemeIcon {
        id: icon
        objectName: "settingsSymbol"
        anchors.centerIn: parent
        visible: Icons.has(parent.systemName)
        symbol: visible ? parent.systemName : ""
        size: Math.round(Typography.body.pixelSize)
        color: Theme.colors.primary
    }
}
