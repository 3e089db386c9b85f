import QtQuick
import Marblewick.Kit

// One row of a right-click menu: a symbol in a 16 px slot and the title,
// in `error` for a destructive row; a disabled row greys both. While the
// pointer is over it, or the arrow keys have moved to it, the row is tinted
// with `primary` at 15 %, destructive or not.
Item {
    id: row
    property string title
    // A system symbol's name; "" for none.
    property string icon
    property bool isDestructive: false
    // The menu's current entry, which Return chooses.
    property bool isHighlighted: false
    readonly property bool isHovered: hover.hovered

    readonly property bool hasIcon: icon !== ""
    readonly property color iconColor: !enabled ? Theme.colors.textTertiary
                                                : isDestructive ? Theme.colors.error : Theme.colors.primary
    readonly property color titleColor: !enabled ? Theme.colors.textTertiary
                                                 : isDestructive ? Theme.colors.error : Theme.colors.text

    implicitWidth: Math.max(180, titleLabel.x + titleLabel.implicitWidth + 12)
    implicitHeight: Math.max(24, titleLabel.implicitHeight)

    HoverHandler {
        id: hover
    }

    Rectangle {
        objectName: "menuItemHighlight"
        anchors.fill: parent
        radius: 4
        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.15)
        visible: row.isHovered || row.isHighlighted
    }

    // The slot keeps its place when the symbol is unknown and draws nothing.
    Item {
        id: iconSlot
        objectName: "menuItemIconSlot"
        x: 12
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: row.hasIcon

        ThemeIcon {
            objectName: "menuItemIcon"
            anchors.fill: parent
            size: 16
            symbol: row.icon
            color: row.iconColor
        }
    }

    SafeText {
        id: titleLabel
        objectName: "menuItemTitle"
        x: row.hasIcon ? iconSlot.x + iconSlot.width + 8 : 12
        width: Math.max(0, row.width - x - 12)
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        font: Typography.footnote
        color: row.titleColor
        elide: Text.ElideRight
    }
}
