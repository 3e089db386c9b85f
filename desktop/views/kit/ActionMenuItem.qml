import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// An entry of a right-click menu, drawn as a MenuItemView, tinted while it
// is the menu's current entry (the arrows move it; Return chooses it); its
// symbol is `icon.name` ("" for none). Choosing it closes the menu first;
// the action runs once, afterwards, when the menu is gone from the screen.
MenuItem {
    id: entry
    property string title
    property bool isDestructive: false
    // A function without arguments. (`action` is the control's own.)
    property var actionHandler: null

    text: title
    Accessible.name: title
    padding: 0
    spacing: 0
    indicator: null
    arrow: null
    background: null
    contentItem: MenuItemView {
        objectName: "menuItemView"
        title: entry.title
        icon: entry.icon.name
        isDestructive: entry.isDestructive
        isHighlighted: entry.highlighted
    }

    onTriggered: {
        const run = entry.actionHandler
        // Queued before the menu closes, so it runs before the menu is
        // destroyed, yet only after it has left the screen.
        if (typeof run === "function") Qt.callLater(run)
        if (entry.menu) entry.menu.dismiss()
    }
}
