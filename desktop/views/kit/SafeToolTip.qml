import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A tooltip whose text is shown as it came: Qt's own reads markup.
ToolTip {
    id: tip
    contentItem: SafeText {
        objectName: "toolTipText"
        text: tip.text
        font: Typography.caption
        color: Theme.colors.text
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 4
        color: Theme.colors.backgroundTertiary
        border.width: 1
        border.color: Theme.colors.border
    }
}
