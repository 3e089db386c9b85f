import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A round toolbar button that opens a small menu above itself. Its rows are
// the items declared inside it, stacked in the order given; a click on the
// button opens or closes the menu, a press elsewhere closes it.
Item {
    id: menu

    property string icon
    property string label
    property bool isActive: false
    property bool showMenu: false

    default property alias content: rows.data
    readonly property alias popup: popup

    readonly property bool isHovering: hover.hovered
    readonly property color glyphColor: isActive ? Theme.colors.primary : Theme.colors.text
    readonly property color backgroundColor: isActive ? tinted(Theme.colors.primary, 0.2)
                                                      : isHovering ? tinted(Theme.colors.text, 0.1)
                                                                   : tinted(Theme.colors.text, 0)
    readonly property alias toolTip: tip

    property bool pressedSinceEntered: false

    function tinted(colour, alpha) { return Qt.rgba(colour.r, colour.g, colour.b, alpha) }
    function inCircle(x, y) {
        const dx = x - width / 2
        const dy = y - height / 2
        return dx * dx + dy * dy <= (width / 2) * (width / 2)
    }

    implicitWidth: 28
    implicitHeight: 28

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: label
    Accessible.onPressAction: menu.showMenu = !menu.showMenu

    onShowMenuChanged: showMenu ? popup.open() : popup.close()

    ToolbarGlyph {
        anchors.fill: parent
        icon: menu.icon
        glyphColor: menu.glyphColor
        backgroundColor: menu.backgroundColor
    }

    HoverHandler {
        id: hover
        onHoveredChanged: if (!hovered) menu.pressedSinceEntered = false
    }

    MouseArea {
        objectName: "toolbarMenuArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: (mouse) => {
            mouse.accepted = menu.inCircle(mouse.x, mouse.y)
            if (mouse.accepted) menu.pressedSinceEntered = true
        }
        onClicked: menu.showMenu = !menu.showMenu
    }

    SafeToolTip {
        id: tip
        objectName: "toolbarMenuToolTip"
        parent: menu
        text: menu.label
        delay: 500
        visible: hover.hovered && !menu.pressedSinceEntered && !menu.showMenu && text !== ""
    }

    // Above the button. A press on the button itself is left to its own
    // click, which closes the menu, so the menu does not close and reopen.
    Popup {
        id: popup
        objectName: menu.objectName + "Popup"
        parent: menu
        width: 140
        padding: 4
        x: Math.round((menu.width - width) / 2)
        y: -height - 6
        margins: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: menu.showMenu = false

        background: Rectangle {
            objectName: "toolbarMenuBackground"
            radius: 8
            color: menu.tinted(Theme.colors.backgroundSecondary, 0.92)
            border.width: 1
            border.color: Theme.colors.border
        }

        contentItem: Column {
            id: rows
            spacing: 0
        }
    }
}
