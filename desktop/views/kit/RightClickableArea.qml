import QtQuick
import Marblewick.Kit

// Placed over a row (anchors.fill: parent): a right click anywhere in it,
// also over a button of the row, opens the menu that `menuBuilder` makes
// then, at the pointer. Left clicks pass to the row untouched; without a
// builder right clicks do too. The area holds [0, width) x [0, height), so
// of two rows that touch only one takes a click on the line between them.
Item {
    id: area
    // function(parent) answering a new Menu (ContextMenu), or null.
    property var menuBuilder

    readonly property bool hasBuilder: typeof menuBuilder === "function"

    // Menus that have closed, destroyed together on the next turn.
    property var closedMenus: []

    function openMenu(position) {
        const build = area.menuBuilder
        if (typeof build !== "function") return
        const menu = build(area)
        if (!menu) return
        menu.closed.connect(function () {
            // Closed as the area goes: the menu goes with it.
            if (!area) return
            area.closedMenus.push(menu)
            // Through the queue the chosen entry's action already waits in,
            // so that action still finds its menu in place.
            Qt.callLater(area.destroyClosedMenus)
        })
        menu.popup(area, position.x, position.y)
    }

    function destroyClosedMenus() {
        const menus = area.closedMenus
        area.closedMenus = []
        for (let i = 0; i < menus.length; ++i) menus[i].destroy()
    }

    TapHandler {
        objectName: "rightClickHandler"
        acceptedButtons: Qt.RightButton
        enabled: area.hasBuilder
        // Takes the press for itself: the right click is this menu's alone.
        gesturePolicy: TapHandler.WithinBounds
        onPressedChanged: if (pressed) area.openMenu(point.position)
    }
}
