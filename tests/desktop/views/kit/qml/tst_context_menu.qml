import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit

// Right-click menus: a fresh menu per right click at the pointer, the
// chosen entry's action after the menu has closed, and the rows' colours.
Item {
    id: root
    width: 600
    height: 400

    // What the builders made, the menus destroyed since, and each action
    // run with whether its menu was still on screen then.
    property var built: []
    property var destroyedMenus: []
    property var ran: []

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }
    // Colours of a grab come back rounded to 8 bits a channel.
    function near(a, b, slack) {
        return Math.abs(a.r - b.r) * 255 <= slack && Math.abs(a.g - b.g) * 255 <= slack
            && Math.abs(a.b - b.b) * 255 <= slack
    }
    function over(color, alpha, under) {
        return Qt.rgba(color.r * alpha + under.r * (1 - alpha), color.g * alpha + under.g * (1 - alpha),
                       color.b * alpha + under.b * (1 - alpha), 1)
    }
    function entryNamed(menu, name) {
        for (var i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).objectName === name) return menu.itemAt(i)
        }
        return null
    }
    function builderTagged(tag) {
        return function (parent) {
            var menu = noteMenu.createObject(parent, { tag: tag + root.built.length })
            root.built.push(menu)
            return menu
        }
    }

    Component {
        id: noteMenu
        ContextMenu {
            id: menu
            property string tag
            Component.onDestruction: root.destroyedMenus.push(menu.tag)
            ActionMenuItem {
                objectName: "pinEntry"
                title: "Pin to Top"
                icon.name: "pin.fill"
                actionHandler: function () { root.ran.push({ entry: "pin", menuVisible: menu.visible }) }
            }
            ContextMenuSeparator {}
            ActionMenuItem {
                objectName: "deleteEntry"
                title: "Delete"
                icon.name: "trash"
                isDestructive: true
                actionHandler: function () { root.ran.push({ entry: "delete", menuVisible: menu.visible }) }
            }
        }
    }

    // A row with a button of its own, over a mouse area that reports the
    // right presses that reach it.
    Component {
        id: rowComponent
        Item {
            property alias area: area
            property alias button: button
            property int rightPressesBelow: 0
            x: 100
            y: 100
            width: 300
            height: 40
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onPressed: ++parent.rightPressesBelow
            }
            Button {
                id: button
                x: 200
                y: 5
                width: 80
                height: 30
                text: "Open"
            }
            RightClickableArea {
                id: area
                anchors.fill: parent
            }
        }
    }

    // A row inside a list that has a menu of its own.
    Component {
        id: nestedRows
        Item {
            property alias outer: outer
            property alias inner: inner
            x: 50
            y: 50
            width: 400
            height: 200
            RightClickableArea {
                id: outer
                anchors.fill: parent
            }
            Item {
                x: 20
                y: 20
                width: 300
                height: 40
                RightClickableArea {
                    id: inner
                    anchors.fill: parent
                }
            }
        }
    }

    Component {
        id: rowView
        Rectangle {
            property alias view: view
            width: 240
            height: 40
            color: Theme.colors.backgroundSecondary
            MenuItemView {
                id: view
                y: 8
                width: parent.width
            }
        }
    }

    SignalSpy {
        id: buttonClicks
        signalName: "clicked"
    }

    TestCase {
        name: "contextMenu"
        when: windowShown

        function init() {
            Theme.setTheme("dark")
            root.built = []
            root.destroyedMenus = []
            root.ran = []
            buttonClicks.clear()
        }
        // The rows take their menus with them.
        function cleanup() { mouseMove(root, 1, 1) }

        function openedRow() {
            var row = createTemporaryObject(rowComponent, root)
            row.area.menuBuilder = builderTagged("menu")
            return row
        }

        function test_eachRightClickBuildsAFreshMenuAtThePointer() {
            var row = openedRow()
            mouseClick(row, 20, 20, Qt.RightButton)
            compare(root.built.length, 1)
            var first = root.built[0]
            tryCompare(first, "opened", true)
            compare(first.parent, row.area)
            compare(first.x, 20)
            compare(first.y, 20)

            // The builder in place at the click is the one used.
            row.area.menuBuilder = builderTagged("late")
            mouseClick(row, 6, 30, Qt.RightButton)
            compare(root.built.length, 2)
            var second = root.built[1]
            verify(second !== first)
            compare(second.tag, "late1")
            tryCompare(second, "opened", true)
            compare(second.x, 6)
            tryVerify(function () { return root.destroyedMenus.indexOf("menu0") >= 0 }, 1000,
                      "the first menu is destroyed once it has closed")
            verify(root.destroyedMenus.indexOf("late1") < 0)
            second.close()
            tryVerify(function () { return root.destroyedMenus.indexOf("late1") >= 0 })
        }

        function test_theChosenActionRunsOnceAfterTheMenuClosed_data() {
            return [
                { tag: "plain", entry: "pinEntry", ran: "pin" },
                { tag: "destructive", entry: "deleteEntry", ran: "delete" },
            ]
        }
        function test_theChosenActionRunsOnceAfterTheMenuClosed(data) {
            var row = openedRow()
            mouseClick(row, 20, 10, Qt.RightButton)
            var menu = root.built[0]
            tryCompare(menu, "opened", true)
            var entry = entryNamed(menu, data.entry)
            verify(entry)
            mouseClick(entry)
            tryCompare(root.ran, "length", 1)
            compare(root.ran[0].entry, data.ran)
            compare(root.ran[0].menuVisible, false)
            tryVerify(function () { return root.destroyedMenus.indexOf("menu0") >= 0 })
            wait(0)
            compare(root.ran.length, 1)
        }

        // The keyboard alone: the arrows move the tint over the entries (the
        // separator skipped), Return chooses the one it is on, Escape closes
        // with nothing chosen.
        function test_theArrowKeysMoveThroughTheEntriesAndReturnChoosesOne_data() {
            return [
                { tag: "Down, Return", keys: [Qt.Key_Down, Qt.Key_Return], highlighted: "pinEntry", ran: ["pin"] },
                { tag: "Down Down, Enter", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Enter], highlighted: "deleteEntry",
                  ran: ["delete"] },
                { tag: "Down Down Up, Return", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Up, Qt.Key_Return],
                  highlighted: "pinEntry", ran: ["pin"] },
                { tag: "Down, Escape", keys: [Qt.Key_Down, Qt.Key_Escape], highlighted: "pinEntry", ran: [] },
            ]
        }
        function test_theArrowKeysMoveThroughTheEntriesAndReturnChoosesOne(data) {
            var row = openedRow()
            row.area.openMenu(Qt.point(10, 10))
            var menu = root.built[0]
            tryCompare(menu, "opened", true)
            var last = data.keys[data.keys.length - 1]
            for (var i = 0; i < data.keys.length - 1; ++i) keyClick(data.keys[i])
            var views = { pinEntry: childNamed(entryNamed(menu, "pinEntry"), "menuItemView"),
                          deleteEntry: childNamed(entryNamed(menu, "deleteEntry"), "menuItemView") }
            for (var name in views) {
                compare(childNamed(views[name], "menuItemHighlight").visible, name === data.highlighted, name)
            }
            keyClick(last)
            tryVerify(function () { return root.destroyedMenus.indexOf("menu0") >= 0 }, 3000, "the menu closes")
            wait(0)
            compare(root.ran.map(function (r) { return r.entry }), data.ran)
        }

        function test_aRightClickOutsideTheRowOpensNothing() {
            var row = openedRow()
            mouseClick(root, 50, 50, Qt.RightButton)
            mouseClick(root, row.x + row.width + 2, row.y + 10, Qt.RightButton)
            mouseClick(root, row.x + 10, row.y + row.height + 1, Qt.RightButton)
            compare(root.built.length, 0)
        }

        function test_aRightClickOverTheRowsButtonOpensTheMenuAndALeftClickStillClicksIt() {
            var row = openedRow()
            buttonClicks.target = row.button
            mouseClick(row.button, 10, 10, Qt.RightButton)
            compare(root.built.length, 1)
            tryCompare(root.built[0], "opened", true)
            compare(buttonClicks.count, 0)
            root.built[0].close()
            tryVerify(function () { return root.destroyedMenus.indexOf("menu0") >= 0 })

            mouseClick(row.button)
            compare(buttonClicks.count, 1)
            compare(root.built.length, 1)
        }

        function test_withoutABuilderTheRightClickPassesOn_data() {
            return [
                { tag: "builder", builder: true, opens: true },
                { tag: "none", builder: false, opens: false },
                { tag: "null", builder: null, opens: false },
            ]
        }
        function test_withoutABuilderTheRightClickPassesOn(data) {
            var row = createTemporaryObject(rowComponent, root)
            if (data.builder === true) row.area.menuBuilder = builderTagged("menu")
            else if (data.builder === null) row.area.menuBuilder = null
            mouseClick(row, 40, 20, Qt.RightButton)
            compare(root.built.length, data.opens ? 1 : 0)
            // The menu has the right click to itself; without one, the row
            // behind gets it.
            compare(row.rightPressesBelow, data.opens ? 0 : 1)
        }

        // The row holds [0, width) x [0, height): the right and bottom
        // edges are outside.
        function test_theRowsEdges_data() {
            return [
                { tag: "left edge", x: 0, y: 20, opens: true },
                { tag: "top edge", x: 40, y: 0, opens: true },
                { tag: "just inside the right edge", x: 299, y: 20, opens: true },
                { tag: "just inside the bottom edge", x: 40, y: 39, opens: true },
                { tag: "right edge", x: 300, y: 20, opens: false },
                { tag: "bottom edge", x: 40, y: 40, opens: false },
            ]
        }
        function test_theRowsEdges(data) {
            var row = openedRow()
            mouseClick(row, data.x, data.y, Qt.RightButton)
            compare(root.built.length, data.opens ? 1 : 0)
        }

        function test_theInnermostMenuHasTheRightClickToItself() {
            var rows = createTemporaryObject(nestedRows, root)
            rows.outer.menuBuilder = builderTagged("outer")
            rows.inner.menuBuilder = builderTagged("inner")
            mouseClick(rows, 40, 30, Qt.RightButton)
            compare(root.built.length, 1)
            compare(root.built[0].tag, "inner0")
            tryCompare(root.built[0], "opened", true)
            root.built[0].close()
            mouseClick(rows, 40, 120, Qt.RightButton)
            compare(root.built.length, 2)
            compare(root.built[1].tag, "outer1")
        }

        function test_rowColours_data() {
            return [
                { tag: "plain", destructive: false, icon: "primary", title: "text" },
                { tag: "destructive", destructive: true, icon: "error", title: "error" },
            ]
        }
        function test_rowColours(data) {
            var row = openedRow()
            mouseClick(row, 20, 10, Qt.RightButton)
            var menu = root.built[0]
            tryCompare(menu, "opened", true)
            var entry = entryNamed(menu, data.destructive ? "deleteEntry" : "pinEntry")
            var view = childNamed(entry, "menuItemView")
            compare(childNamed(view, "menuItemIcon").color, Theme.colors[data.icon])
            compare(childNamed(view, "menuItemTitle").color, Theme.colors[data.title])
            compare(menu.background.color, Theme.colors.backgroundSecondary)

            // Away from the symbol and the title: the menu's own colour, then
            // tinted while the pointer is over the row.
            var spot = entry.mapToItem(root, 4, entry.height / 2)
            mouseMove(root, 1, 1)
            waitForRendering(root)
            var shot = grabImage(root)
            verify(near(shot.pixel(spot.x, spot.y), Theme.colors.backgroundSecondary, 2),
                   "unhovered " + shot.pixel(spot.x, spot.y))
            mouseMove(entry, entry.width / 2, entry.height / 2)
            tryCompare(view, "isHovered", true)
            waitForRendering(root)
            shot = grabImage(root)
            var tinted = over(Theme.colors.primary, 0.15, Theme.colors.backgroundSecondary)
            verify(near(shot.pixel(spot.x, spot.y), tinted, 3), "hovered " + shot.pixel(spot.x, spot.y) + " " + tinted)
            compare(childNamed(view, "menuItemTitle").color, Theme.colors[data.title])
            compare(childNamed(view, "menuItemIcon").color, Theme.colors[data.icon])
            compare(childNamed(view, "menuItemHighlight").radius, 4)
            mouseMove(root, 1, 1)
            tryCompare(view, "isHovered", false)
            waitForRendering(root)
            shot = grabImage(root)
            verify(near(shot.pixel(spot.x, spot.y), Theme.colors.backgroundSecondary, 2),
                   "left " + shot.pixel(spot.x, spot.y))
        }

        function test_rowColoursFollowTheTheme() {
            var frame = createTemporaryObject(rowView, root, { x: 10, y: 10 })
            frame.view.title = "Delete"
            frame.view.icon = "trash"
            frame.view.isDestructive = true
            Theme.setTheme("forest")
            compare(childNamed(frame.view, "menuItemTitle").color, Theme.colorsFor("forest").error)
            compare(childNamed(frame.view, "menuItemIcon").color, Theme.colorsFor("forest").error)
            frame.view.isDestructive = false
            compare(childNamed(frame.view, "menuItemTitle").color, Theme.colorsFor("forest").text)
            compare(childNamed(frame.view, "menuItemIcon").color, Theme.colorsFor("forest").primary)
        }

        function test_rowLayout_data() {
            return [
                { tag: "icon", icon: "pin.fill", titleX: 36 },
                { tag: "no icon", icon: "", titleX: 12 },
                { tag: "unknown icon", icon: "no.such.symbol", titleX: 36 },
            ]
        }
        function test_rowLayout(data) {
            var frame = createTemporaryObject(rowView, root, { x: 10, y: 10 })
            var view = frame.view
            view.title = "Move to..."
            view.icon = data.icon
            var title = childNamed(view, "menuItemTitle")
            var slot = childNamed(view, "menuItemIconSlot")
            compare(title.x, data.titleX)
            compare(title.x + title.width, view.width - 12)
            compare(title.text, "Move to...")
            compare(title.font.family, Typography.footnote.family)
            compare(title.font.pixelSize, Typography.footnote.pixelSize)
            compare(title.font.pointSize, Typography.footnote.pointSize)
            if (data.icon !== "") {
                compare(slot.x, 12)
                compare(slot.width, 16)
                compare(slot.height, 16)
                compare(slot.y + slot.height / 2, view.height / 2)
                verify(slot.visible)
            } else {
                verify(!slot.visible)
            }
            compare(title.y + title.height / 2, view.height / 2)
            verify(view.implicitWidth >= 180)
            verify(view.implicitHeight >= 24)
        }

        function test_entriesAreAtLeastTheRowsSize() {
            var row = openedRow()
            mouseClick(row, 20, 10, Qt.RightButton)
            var menu = root.built[0]
            tryCompare(menu, "opened", true)
            var entry = entryNamed(menu, "pinEntry")
            verify(entry.width >= 180, "width " + entry.width)
            verify(entry.height >= 24, "height " + entry.height)
            compare(entry.Accessible.name, "Pin to Top")
        }

        function test_markupInATitleIsShownAsText() {
            var frame = createTemporaryObject(rowView, root, { x: 10, y: 10 })
            frame.view.title = "<b>Plan</b>"
            compare(childNamed(frame.view, "menuItemTitle").textFormat, Text.PlainText)
        }
    }
}
