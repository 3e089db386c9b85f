import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The note tree's right-click menu: its rows by the note's pin, sync state
// and origin, the choice reported after the menu has closed, and each
// row's menu acting on its own note.
Item {
    id: root
    width: 600
    height: 700

    property var chosen: []

    function note(fields) {
        var made = { id: "note-a", name: "Plan.md", alias: "", displayName: "Plan.md", isPinned: false,
                     origin: "created" }
        for (var key in fields) made[key] = fields[key]
        return made
    }
    // Each entry as the user sees it: "-" for a divider, else the title,
    // with "(off)" after a disabled one.
    function shown(menu) {
        var rows = []
        for (var i = 0; i < menu.count; ++i) {
            var item = menu.itemAt(i)
            if (item.objectName === "noteMenuDivider") rows.push("-")
            else rows.push(item.title + (item.enabled ? "" : " (off)"))
        }
        return rows
    }
    function entryTitled(menu, title) {
        for (var i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).title === title) return menu.itemAt(i)
        }
        return null
    }
    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: noteMenu
        NoteContextMenu {
            id: menu
            onActionChosen: (action, currentlyEnabled) => root.chosen.push(
                { action: action, currentlyEnabled: currentlyEnabled, menuVisible: menu.visible })
        }
    }

    // Two tree rows, each with a menu for its own note; a choice of "Pin
    // to Top" or "Unpin" toggles that note in `pinned`.
    Component {
        id: twoRows
        Column {
            id: rows
            property var pinned: ({ "note-a": false, "note-b": false })
            property var menus: []
            property alias rowA: rowA
            property alias rowB: rowB
            x: 20
            y: 20
            width: 300

            function builderFor(fields) {
                return function (parent) {
                    var made = noteMenu.createObject(parent, {
                        note: root.note({ id: fields.id, name: fields.name, displayName: fields.name,
                                          isPinned: rows.pinned[fields.id] }),
                        isSyncEnabled: false,
                        isSyncGloballyEnabled: true
                    })
                    made.actionChosen.connect(function (action) {
                        if (action !== "togglePin") return
                        var next = Object.assign({}, rows.pinned)
                        next[fields.id] = !next[fields.id]
                        rows.pinned = next
                    })
                    rows.menus.push(made)
                    return made
                }
            }

            Rectangle {
                id: rowA
                width: 300
                height: 28
                color: Theme.colors.backgroundSecondary
                SafeText { x: 8; anchors.verticalCenter: parent.verticalCenter; text: "A.md"; color: Theme.colors.text }
                RightClickableArea {
                    anchors.fill: parent
                    menuBuilder: rows.builderFor({ id: "note-a", name: "A.md" })
                }
            }
            Rectangle {
                id: rowB
                width: 300
                height: 28
                color: Theme.colors.backgroundSecondary
                SafeText { x: 8; anchors.verticalCenter: parent.verticalCenter; text: "B.md"; color: Theme.colors.text }
                RightClickableArea {
                    anchors.fill: parent
                    menuBuilder: rows.builderFor({ id: "note-b", name: "B.md" })
                }
            }
        }
    }

    TestCase {
        name: "NoteContextMenu"
        when: windowShown

        function init() {
            Theme.setTheme("dark")
            root.chosen = []
        }

        function opened(properties) {
            var menu = createTemporaryObject(noteMenu, root, properties)
            menu.popup(root, 10, 10)
            tryCompare(menu, "opened", true)
            // Entries added in code are placed in the next frame.
            waitForRendering(menu.contentItem)
            return menu
        }

        function test_rowsFollowThePin_data() {
            return [
                { tag: "not pinned", isPinned: false, first: "Pin to Top", icon: "pin.fill" },
                { tag: "pinned", isPinned: true, first: "Unpin", icon: "pin.slash.fill" },
            ]
        }
        function test_rowsFollowThePin(data) {
            var menu = opened({ note: root.note({ isPinned: data.isPinned }), isSyncEnabled: true,
                                isSyncGloballyEnabled: true })
            compare(shown(menu), [data.first, "Keep Local", "-", "Tags", "Workspaces", "Share to Team", "-",
                                  "Version History", "Info", "-", "Rename", "Edit Alias", "Move to...", "-", "Delete"])
            compare(menu.itemAt(0).icon.name, data.icon)
            compare(menu.itemAt(0).isDestructive, false)
            mouseClick(menu.itemAt(0))
            tryCompare(root.chosen, "length", 1)
            compare(root.chosen[0].action, "togglePin")
            compare(root.chosen[0].menuVisible, false)
        }

        function test_rowsFollowTheSyncState_data() {
            return [
                { tag: "loading", sync: undefined, global: true, row: "Sync (loading...) (off)", icon: "icloud" },
                { tag: "loading as null", sync: null, global: true, row: "Sync (loading...) (off)", icon: "icloud" },
                { tag: "loading, sync off everywhere", sync: null, global: false, row: "Sync (loading...) (off)",
                  icon: "icloud" },
                { tag: "synced", sync: true, global: true, row: "Keep Local", icon: "icloud.slash" },
                { tag: "local", sync: false, global: true, row: "Sync", icon: "icloud" },
                { tag: "sync off everywhere", sync: true, global: false, row: "", icon: "" },
            ]
        }
        function test_rowsFollowTheSyncState(data) {
            var properties = { note: root.note({}), isSyncGloballyEnabled: data.global }
            if (data.sync !== undefined) properties.isSyncEnabled = data.sync
            var menu = opened(properties)
            var rows = shown(menu)
            if (data.row === "") {
                compare(rows.slice(0, 3), ["Pin to Top", "-", "Tags"])
                return
            }
            compare(rows.slice(0, 3), ["Pin to Top", data.row, "-"])
            var entry = menu.itemAt(1)
            compare(entry.icon.name, data.icon)
            var title = childNamed(entry, "menuItemTitle")
            if (data.row.indexOf("(off)") < 0) {
                compare(entry.Accessible.name, data.row)
                compare(title.color, Theme.colors.text)
                mouseClick(entry)
                tryCompare(root.chosen, "length", 1)
                compare(root.chosen[0].action, "toggleSync")
                compare(root.chosen[0].currentlyEnabled, data.sync)
                compare(root.chosen[0].menuVisible, false)
                return
            }
            compare(entry.Accessible.name, "Sync (loading...), unavailable")
            compare(title.color, Theme.colors.textTertiary)
            compare(childNamed(entry, "menuItemIcon").color, Theme.colors.textTertiary)
            mouseClick(entry)
            wait(0)
            compare(root.chosen.length, 0)
            verify(menu.opened, "a click on the loading row leaves the menu open")
        }

        function test_theSyncRowFollowsTheStateArrivingWhileOpen() {
            var menu = opened({ note: root.note({}), isSyncEnabled: null, isSyncGloballyEnabled: true })
            compare(shown(menu)[1], "Sync (loading...) (off)")
            menu.isSyncEnabled = false
            waitForRendering(menu.contentItem)
            compare(shown(menu), ["Pin to Top", "Sync", "-", "Tags", "Workspaces", "Share to Team", "-",
                                  "Version History", "Info", "-", "Rename", "Edit Alias", "Move to...", "-", "Delete"])
            mouseClick(entryTitled(menu, "Sync"))
            tryCompare(root.chosen, "length", 1)
            compare(root.chosen[0].action, "toggleSync")
            compare(root.chosen[0].currentlyEnabled, false)
        }

        function test_theLastRowFollowsTheOrigin_data() {
            return [
                { tag: "created", origin: "created", title: "Delete" },
                { tag: "discovered", origin: "discovered", title: "Remove Tracking" },
                { tag: "tomlConfig", origin: "tomlConfig", title: "Remove Tracking" },
            ]
        }
        function test_theLastRowFollowsTheOrigin(data) {
            var menu = opened({ note: root.note({ origin: data.origin }), isSyncEnabled: false,
                                isSyncGloballyEnabled: true })
            var entry = menu.itemAt(menu.count - 1)
            compare(entry.title, data.title)
            compare(entry.icon.name, "trash")
            verify(entry.isDestructive)
            compare(childNamed(entry, "menuItemTitle").color, Theme.colors.error)
            compare(childNamed(entry, "menuItemIcon").color, Theme.colors.error)
            compare(shown(menu).filter(function (row) { return row === "Delete" || row === "Remove Tracking" }),
                    [data.title])
            mouseClick(entry)
            tryCompare(root.chosen, "length", 1)
            compare(root.chosen[0].action, "delete")
            compare(root.chosen[0].menuVisible, false)
        }

        function test_eachEntryReportsItsAction_data() {
            return [
                { tag: "Tags", action: "tags" },
                { tag: "Workspaces", action: "workspaces" },
                { tag: "Share to Team", action: "shareToTeam" },
                { tag: "Version History", action: "versionHistory" },
                { tag: "Info", action: "info" },
                { tag: "Rename", action: "rename" },
                { tag: "Edit Alias", action: "editAlias" },
                { tag: "Move to...", action: "moveTo" },
            ]
        }
        function test_eachEntryReportsItsAction(data) {
            var menu = opened({ note: root.note({}), isSyncEnabled: false, isSyncGloballyEnabled: true })
            var entry = entryTitled(menu, data.tag)
            verify(entry)
            verify(!entry.isDestructive)
            mouseClick(entry)
            tryCompare(root.chosen, "length", 1)
            compare(root.chosen[0].action, data.action)
            wait(0)
            compare(root.chosen.length, 1)
        }

        function test_theMenuActsOnTheNoteItWasOpenedFor() {
            var rows = createTemporaryObject(twoRows, root)
            mouseClick(rows.rowA, 40, 14, Qt.RightButton)
            compare(rows.menus.length, 1)
            var menuA = rows.menus[0]
            tryCompare(menuA, "opened", true)
            menuA.close()
            tryCompare(menuA, "visible", false)

            mouseClick(rows.rowB, 40, 14, Qt.RightButton)
            compare(rows.menus.length, 2)
            var menuB = rows.menus[1]
            tryCompare(menuB, "opened", true)
            waitForRendering(menuB.contentItem)
            compare(menuB.note.id, "note-b")
            var pin = entryTitled(menuB, "Pin to Top")
            verify(pin)
            mouseClick(pin)
            tryVerify(function () { return rows.pinned["note-b"] === true }, 1000, "B pinned")
            compare(rows.pinned["note-a"], false)

            // The next menu for B is built from its state then.
            mouseClick(rows.rowB, 40, 14, Qt.RightButton)
            compare(rows.menus.length, 3)
            tryCompare(rows.menus[2], "opened", true)
            waitForRendering(rows.menus[2].contentItem)
            compare(rows.menus[2].itemAt(0).title, "Unpin")
            rows.menus[2].close()
        }

        // The menu as drawn, its last row under the pointer, saved under the
        // build tree's screenshots/.
        function test_screenshot() {
            var menu = opened({ note: root.note({ name: "Groceries.md", displayName: "Groceries.md" }),
                                isSyncEnabled: true, isSyncGloballyEnabled: true })
            var remove = entryTitled(menu, "Delete")
            mouseMove(remove, remove.width / 2, remove.height / 2)
            var drawn = menu.background.parent
            waitForRendering(drawn)
            var saved = null
            verify(drawn.grabToImage(function (result) {
                saved = result.saveToFile(SheetsShots.folder + "/note_context_menu.png")
            }))
            tryVerify(function () { return saved !== null })
            verify(saved)
            menu.close()
        }
    }
}
