import QtQuick
import Marblewick.Kit

// A round toolbar command: the glyph, a highlight while its formatting is
// on or the pointer is over it, a tooltip naming it. A disabled button is
// greyed, takes no highlight and no clicks.
Item {
    id: button

    property string icon
    property string label
    // The accessibility hint; empty when there is none.
    property string hint
    property bool isActive: false
    property bool isDisabled: false

    signal tapped()

    readonly property bool isHovering: hover.hovered
    // An active command undoes its formatting, and says so.
    readonly property string shownLabel: isActive ? "Remove " + label : label
    readonly property color glyphColor: isDisabled ? Theme.colors.textTertiary
                                                   : isActive ? Theme.colors.primary : Theme.colors.text
    readonly property color backgroundColor: isDisabled ? tinted(Theme.colors.text, 0)
                                                        : isActive ? tinted(Theme.colors.primary, 0.2)
                                                                   : isHovering ? tinted(Theme.colors.text, 0.1)
                                                                                : tinted(Theme.colors.text, 0)
    readonly property alias toolTip: tip

    // A press since the pointer came in hides the tooltip until it leaves.
    property bool pressedSinceEntered: false

    function tinted(colour, alpha) { return Qt.rgba(colour.r, colour.g, colour.b, alpha) }
    // The click area is the circle inscribed in the square.
    function inCircle(x, y) {
        const dx = x - width / 2
        const dy = y - height / 2
        return dx * dx + dy * dy <= (width / 2) * (width / 2)
    }

    implicitWidth: 28
    implicitHeight: 28

    Accessible.role: Accessible.Button
    Accessible.name: shownLabel
    Accessible.description: hint
    Accessible.onPressAction: if (!button.isDisabled) button.tapped()

    ToolbarGlyph {
        anchors.fill: parent
        icon: button.icon
        glyphColor: button.glyphColor
        backgroundColor: button.backgroundColor
    }

    HoverHandler {
        id: hover
        onHoveredChanged: if (!hovered) button.pressedSinceEntered = false
    }

    MouseArea {
        objectName: "toolbarButtonArea"
        anchors.fill: parent
        enabled: !button.isDisabled
        acceptedButtons: Qt.LeftButton
        onPressed: (mouse) => {
            mouse.accepted = button.inCircle(mouse.x, mouse.y)
            if (mouse.accepted) button.pressedSinceEntered = true
        }
        onClicked: button.tapped()
    }

    SafeToolTip {
        id: tip
        objectName: "toolbarButtonToolTip"
        parent: button
        text: button.shownLabel
        delay: 500
        visible: hover.hovered && !button.pressedSinceEntered && text !== ""
    }
}
