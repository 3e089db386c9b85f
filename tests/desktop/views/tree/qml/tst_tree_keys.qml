import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Tree

// The sidebar tree driven by the keyboard alone, over a controller on fake
// providers: the arrows, Home and End move the mark (passing over
// placeholders), Left and
// Right close and open folders, Return opens, Delete asks, and Shift+F10 or
// the menu key opens the marked row's menu, whose Rename leads to a sheet
// that takes the typed name and Return.
Item {
    id: root
    width: 420
    height: 600

    Component {
        id: treeView
        NoteTreeView { anchors.fill: parent }
    }

    // Each item once, though a popup's or a list's content is reached both
    // as a child and as its content item.
    function allNamed(item, name, found) {
        if (item.objectName === name && found.indexOf(item) < 0) found.push(item)
        for (var i = 0; i < item.children.length; ++i) allNamed(item.children[i], name, found)
        if (item.contentItem && item.contentItem !== item) allNamed(item.contentItem, name, found)
        return found
    }

    TestCase {
        name: "TreeKeys"
        when: windowShown

        // Top level: Alpha (a folder holding "inside"), Beta (a folder
        // holding nothing), then the notes "first" and "second".
        function shown() {
            var tree = TreeHosts.make([
                { id: "alpha", kind: "folder" },
                { id: "inside", kind: "note", parent: "alpha" },
                { id: "beta", kind: "folder" },
                { id: "first", kind: "note" },
                { id: "second", kind: "note" },
            ])
            var view = createTemporaryObject(treeView, root, { tree: tree })
            tryCompare(tree, "content", "list")
            tryVerify(function () { return rowIds(view).join() === "alpha,beta,first,second" }, 5000, "the rows show")
            view.forceActiveFocus()
            return view
        }
        function press(keys) {
            for (var i = 0; i < keys.length; ++i) {
                if (typeof keys[i] === "object") keyClick(keys[i].key, keys[i].modifiers)
                else keyClick(keys[i])
            }
        }
        function rowIds(view) {
            return allNamed(view, "treeRow", []).filter(function (row) { return row.visible })
                .sort(function (a, b) { return a.y - b.y }).map(function (row) { return row.rowId })
        }
        // The open menu's entries, top to bottom.
        function menuEntries() {
            var entries = allNamed(Overlay.overlay, "noteMenuRow_rename", [])
                .concat(allNamed(Overlay.overlay, "folderMenuRow_rename", []))
            if (entries.length === 0) return null
            return entries[0].menu
        }

        function test_the_arrows_move_the_mark_data() {
            return [
                { tag: "Down from nothing marks the first row", keys: [Qt.Key_Down], marked: "alpha" },
                { tag: "Up from nothing marks the last row", keys: [Qt.Key_Up], marked: "second" },
                { tag: "Down twice", keys: [Qt.Key_Down, Qt.Key_Down], marked: "beta" },
                { tag: "Down past the end stays", keys: [Qt.Key_Up, Qt.Key_Down], marked: "second" },
                { tag: "Up past the start stays", keys: [Qt.Key_Down, Qt.Key_Up], marked: "alpha" },
                { tag: "Right opens, Right again goes in", keys: [Qt.Key_Down, Qt.Key_Right, Qt.Key_Right],
                  marked: "inside", open: ["alpha"] },
                { tag: "Left from inside goes to its folder",
                  keys: [Qt.Key_Down, Qt.Key_Right, Qt.Key_Right, Qt.Key_Left], marked: "alpha", open: ["alpha"] },
                { tag: "Left on an open folder closes it",
                  keys: [Qt.Key_Down, Qt.Key_Right, Qt.Key_Right, Qt.Key_Left, Qt.Key_Left], marked: "alpha" },
                { tag: "Down into an open folder", keys: [Qt.Key_Down, Qt.Key_Right, Qt.Key_Down],
                  marked: "inside", open: ["alpha"] },
                // An empty folder's placeholder row is passed over.
                { tag: "Down past an empty open folder",
                  keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Right, Qt.Key_Down], marked: "first", open: ["beta"] },
                { tag: "Right on a note does nothing", keys: [Qt.Key_Up, Qt.Key_Right], marked: "second" },
                { tag: "Home marks the first row", keys: [Qt.Key_Up, Qt.Key_Home], marked: "alpha" },
                { tag: "End marks the last row", keys: [Qt.Key_End], marked: "second" },
                { tag: "End with a folder open", keys: [Qt.Key_Down, Qt.Key_Right, Qt.Key_End], marked: "second",
                  open: ["alpha"] },
                { tag: "Home from inside an open folder", keys: [Qt.Key_Down, Qt.Key_Right, Qt.Key_Right, Qt.Key_Home],
                  marked: "alpha", open: ["alpha"] },
            ]
        }
        function test_the_arrows_move_the_mark(data) {
            var view = shown()
            press(data.keys)
            compare(view.tree.selectedItemId, data.marked)
            var open = data.open || []
            compare(view.tree.isExpanded("alpha"), open.indexOf("alpha") >= 0, "alpha")
            compare(view.tree.isExpanded("beta"), open.indexOf("beta") >= 0, "beta")
            compare(TreeHosts.opened, [], "the arrows open no note")
        }

        function test_return_opens_the_marked_note_and_delete_asks() {
            var view = shown()
            press([Qt.Key_Up, Qt.Key_Up])
            compare(view.tree.selectedItemId, "first")
            keyClick(Qt.Key_Return)
            compare(TreeHosts.opened, ["first"])
            verify(!view.tree.showingDeleteConfirmation)
            keyClick(Qt.Key_Delete)
            verify(view.tree.showingDeleteConfirmation)
            compare(view.tree.contextItem.fields.id, "first")
        }

        // A character typed with a row marked is offered for the note the
        // row stands for (here only "first" takes it); the tree's own keys
        // and chords never are, and keep doing what they did.
        function test_typed_characters_are_offered_to_the_marked_note() {
            var view = shown()
            var offered = []
            view.typeIntoNote = function (id, text) {
                offered.push(id + ":" + text)
                return id === "first"
            }
            press([Qt.Key_Up, Qt.Key_Up])
            keyClick(Qt.Key_A)
            keyClick("B", Qt.ShiftModifier)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            compare(offered, ["first:a", "first:B", "first: "])
            keyClick(Qt.Key_Delete)
            verify(view.tree.showingDeleteConfirmation)
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return !view.tree.showingDeleteConfirmation }, 5000, "the alert closes")
            tryVerify(function () { return view.activeFocus }, 5000, "the tree has the keys again")
            keyClick(Qt.Key_Return)
            compare(TreeHosts.opened, ["first"])
            press([Qt.Key_Down, Qt.Key_Home])
            compare(view.tree.selectedItemId, "alpha")
            compare(offered, ["first:a", "first:B", "first: "], "the tree's own keys are not typed")
            // A folder's row: the key is offered, declined, and the arrows
            // still move the mark.
            keyClick(Qt.Key_C)
            compare(offered[offered.length - 1], "alpha:c")
            keyClick(Qt.Key_Down)
            compare(view.tree.selectedItemId, "beta")
        }

        // Cancel (here by Escape) deletes nothing and gives the keys back
        // to the rows: the arrows move on from the row that was marked.
        function test_after_the_delete_alerts_cancel_the_keys_are_the_trees_again() {
            var view = shown()
            press([Qt.Key_Up, Qt.Key_Up])
            keyClick(Qt.Key_Delete)
            verify(view.tree.showingDeleteConfirmation)
            var alert = findChild(view, "treeDeleteAlert")
            verify(alert)
            tryCompare(alert, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(alert, "visible", false)
            verify(!view.tree.showingDeleteConfirmation)
            tryVerify(function () { return view.activeFocus }, 5000, "the tree has the keys")
            keyClick(Qt.Key_Down)
            compare(view.tree.selectedItemId, "second")
        }

        function test_return_on_a_folder_opens_and_closes_it() {
            var view = shown()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            verify(view.tree.isExpanded("alpha"))
            tryVerify(function () { return rowIds(view).slice(0, 3).join() === "alpha,inside,beta" }, 3000,
                      rowIds(view).join())
            keyClick(Qt.Key_Enter)
            verify(!view.tree.isExpanded("alpha"))
            compare(TreeHosts.opened, [])
        }

        // A search draws every folder on a match's path open, at the top
        // level too, with the match under it; its end draws them as they were.
        function test_a_search_draws_the_folders_of_its_matches_open() {
            var view = shown()
            verify(!view.tree.isExpanded("alpha"))
            var alphaRow = function () {
                var rows = allNamed(view, "treeRow", []).filter(function (row) {
                    return row.visible && row.rowId === "alpha"
                })
                if (rows.length !== 1) return null
                var folders = allNamed(rows[0], "treeDirectoryRow", [])
                return folders.length === 1 ? folders[0] : null
            }
            verify(alphaRow() !== null)
            verify(!alphaRow().isExpanded)
            view.tree.searchText = "inside"
            tryVerify(function () { return rowIds(view).join() === "alpha,inside" }, 3000, rowIds(view).join())
            tryVerify(function () { return alphaRow() !== null && alphaRow().isExpanded }, 3000,
                      "the folder holding the match is drawn open")
            view.tree.searchText = ""
            tryVerify(function () { return rowIds(view).join() === "alpha,beta,first,second" }, 3000,
                      rowIds(view).join())
            tryVerify(function () { return alphaRow() !== null && !alphaRow().isExpanded }, 3000,
                      "closed again, as it was")
        }

        function test_a_click_on_a_row_gives_the_tree_the_keys() {
            var view = shown()
            var field = createTemporaryObject(fieldComponent, root)
            field.forceActiveFocus()
            var rows
            tryVerify(function () {
                rows = allNamed(view, "treeRow", []).filter(function (row) { return row.rowId === "first" })
                return rows.length === 1
            }, 10000, rowIds(view).join())
            mouseClick(rows[0])
            compare(TreeHosts.opened, ["first"])
            keyClick(Qt.Key_Down)
            compare(view.tree.selectedItemId, "second")
            compare(field.text, "")
        }
        Component {
            id: fieldComponent
            TextField { y: 560; width: 100 }
        }

        function test_the_menu_opens_from_the_keys_data() {
            return [
                { tag: "Shift+F10", key: Qt.Key_F10, modifiers: Qt.ShiftModifier },
                { tag: "menu key", key: Qt.Key_Menu, modifiers: Qt.NoModifier },
            ]
        }
        function test_the_menu_opens_from_the_keys(data) {
            var view = shown()
            keyClick(Qt.Key_Down)
            keyClick(data.key, data.modifiers)
            tryVerify(function () { var menu = menuEntries(); return menu !== null && menu.opened }, 10000, "the menu opens")
            var menu = menuEntries()
            verify(allNamed(Overlay.overlay, "folderMenuRow_newNote", []).length === 1, "the folder's menu")
            keyClick(Qt.Key_Escape)
            tryVerify(function () { return !menu.visible }, 10000, "the menu closes")
            // The keys are the tree's again.
            keyClick(Qt.Key_Down)
            compare(view.tree.selectedItemId, "beta")
        }

        // The whole rename with the keys: mark, menu, arrows to Rename,
        // Return, type, Return.
        function test_a_note_is_renamed_by_the_keys_alone() {
            var view = shown()
            press([Qt.Key_Up])
            compare(view.tree.selectedItemId, "second")
            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryVerify(function () { var menu = menuEntries(); return menu !== null && menu.opened }, 10000, "the menu opens")
            var menu = menuEntries()
            var rename = allNamed(Overlay.overlay, "noteMenuRow_rename", [])[0]
            for (var i = 0; i < 20 && !rename.highlighted; ++i) keyClick(Qt.Key_Down)
            verify(rename.highlighted, "the arrows reach Rename")
            keyClick(Qt.Key_Return)
            tryVerify(function () { return !menu.visible }, 10000, "the menu closes")
            tryVerify(function () { return view.tree.renameSheet !== null }, 10000, "the sheet opens")
            var field
            tryVerify(function () {
                var fields = allNamed(Overlay.overlay, "renameField", [])
                field = fields.length === 1 ? fields[0] : null
                return field !== null && field.activeFocus
            }, 10000, "the sheet's field has the keys")
            compare(field.text, "second.md")
            var typed = "renamed.md"
            for (var j = 0; j < typed.length; ++j) keyClick(typed[j])
            compare(field.text, typed)
            keyClick(Qt.Key_Return)
            tryVerify(function () { return TreeHosts.calls.indexOf("rename_note(second, renamed.md)") >= 0 },
                      3000, TreeHosts.calls.join("; "))
            tryVerify(function () { return view.tree.renameSheet === null }, 10000, "the sheet closes")
            // The sheet gone, the keys are the tree's again.
            tryVerify(function () { return view.activeFocus }, 10000, "the tree has the keys back")
            keyClick(Qt.Key_Up)
            compare(view.tree.selectedItemId, "first")
        }
    }
}
