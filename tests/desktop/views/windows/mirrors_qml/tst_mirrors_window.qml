import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Mirrors
import Marblewick.MirrorsTest

// The File Mirrors window over its model on the real core in a temporary
// home, driven by its keys: S syncs the selected mirror, E switches it,
// Delete asks and "Remove & Delete Target" removes it with its file, and,
// with nothing selected, S, E and Delete reach the focused field.
Item {
    id: root
    width: 900
    height: 600

    Component {
        id: hostComponent
        MirrorsHost {}
    }
    Component {
        id: viewComponent
        MirrorsView { anchors.fill: parent }
    }
    Component {
        id: fieldComponent
        TextField { width: 200 }
    }

    TestCase {
        name: "MirrorsWindow"
        when: windowShown

        function started() {
            const host = createTemporaryObject(hostComponent, root)
            verify(host.start(), "the notebook opens")
            return host
        }

        function shown(host) {
            const view = createTemporaryObject(viewComponent, root, { mirrors: host.model })
            view.forceActiveFocus()
            tryCompare(host.model, "isLoading", false)
            return view
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, and whether it shows so (a text field by its caret).
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            return at ? at.objectName : ""
        }
        function showsFocus(at) {
            if (at.cursorPosition !== undefined) return at.cursorVisible
            const ring = findChild(at, "focusRing") || findChild(at, "dialogButtonFocusRing")
            return !!ring && ring.visible
        }
        function tabWalk(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "Tab " + (i + 1) + " left the keys nowhere")
                seen.push(named(at))
                verify(showsFocus(at), named(at) + " shows no focus")
            }
            return seen
        }

        function test_tab_reaches_the_create_sheets_controls_in_order() {
            const host = started()
            const view = shown(host)
            keyClick(Qt.Key_N)
            tryCompare(host.model, "showCreateSheet", true)
            const sheet = findChild(view, "createSheet")
            tryVerify(() => findChild(sheet, "filenameField").activeFocus)
            // The two path fields are the pickers' to fill, and Create waits for them.
            compare(tabWalk(4), ["cancelButton", "browseSourceButton", "browseFolderButton", "filenameField"])
        }

        // By the keys alone: Tab walks New Mirror, each mirror, the
        // selected one's actions and the footer, each with a ring; Space
        // picks the mirror Tab reached, S still syncs the picked one, and
        // Return presses the focused button, not Sync All Enabled.
        function test_tab_walks_the_window_with_a_ring_and_the_list_keys_stay() {
            const host = started()
            const source = host.plant("src/CONTEXT.md", "the context")
            verify(host.makeMirror(source, host.pathOf("a/AGENTS.md")))
            verify(host.makeMirror(source, host.pathOf("b/AGENTS.md")))
            const view = shown(host)
            tryVerify(() => host.model.hasSelection, 3000)
            waitForRendering(view)
            compare(tabWalk(8), ["newMirrorButton", "mirrorRow0", "mirrorRow1", "syncButton", "toggleButton",
                                 "removeButton", "syncAllButton", "closeButton"])

            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(named(root.Window.activeFocusItem), "mirrorRow1")
            keyClick(Qt.Key_Space)
            tryCompare(host.model, "selectedTargetPath", host.pathOf("b/AGENTS.md"))
            keyClick(Qt.Key_S)
            tryVerify(() => host.read(host.pathOf("b/AGENTS.md")) === "the context", 3000, "S syncs the picked mirror")
            tryCompare(host.model, "selectedIsSyncing", false, 3000)
            tryVerify(() => named(root.Window.activeFocusItem) === "mirrorRow1", 3000,
                      "the keys stay on the mirror after its sync, not " + named(root.Window.activeFocusItem))

            // Return on the focused Close closes, rather than syncing all.
            for (let i = 0; i < 5; ++i) keyClick(Qt.Key_Tab)
            compare(named(root.Window.activeFocusItem), "closeButton")
            keyClick(Qt.Key_Return)
            compare(host.closed, 1)
        }

        function test_space_and_return_press_the_focused_cancel_data() {
            return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return } ]
        }
        function test_space_and_return_press_the_focused_cancel(data) {
            const host = started()
            const view = shown(host)
            keyClick(Qt.Key_N)
            tryCompare(host.model, "showCreateSheet", true)
            const sheet = findChild(view, "createSheet")
            tryVerify(() => findChild(sheet, "filenameField").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(findChild(sheet, "cancelButton").activeFocus)
            keyClick(data.key)
            tryCompare(host.model, "showCreateSheet", false)
        }

        function test_keys_sync_switch_and_remove_the_selected_mirror() {
            const host = started()
            const source = host.plant("src/CONTEXT.md", "the context")
            const target = host.pathOf("out/AGENTS.md")
            verify(host.makeMirror(source, target))
            const view = shown(host)
            tryVerify(() => host.model.hasSelection, 3000, "the first load selects the first mirror")
            verify(findChild(view, "mirrorDetail").visible)
            compare(findChild(view, "footerCount").text, "1 enabled mirror")

            keyClick(Qt.Key_S)
            tryCompare(host.model, "selectedIsSyncing", false, 3000)
            tryVerify(() => host.read(target) === "the context", 3000, "S makes the target equal to the source")

            keyClick(Qt.Key_E)
            tryCompare(host.model, "selectedEnabled", false, 3000)
            compare(findChild(view, "statusWord").text, "Disabled")
            verify(!findChild(view, "syncButton").enabled)

            keyClick(Qt.Key_Backspace)
            tryCompare(host.model, "showRemoveAlert", true)
            keyClick(Qt.Key_Escape)
            tryCompare(host.model, "showRemoveAlert", false)
            compare(host.model.mirrorCount, 1)
            compare(host.closed, 0, "Escape in the alert cancels it and leaves the window")
            view.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            tryCompare(host.model, "showRemoveAlert", true)
            tryVerify(() => findChild(view, "removeCancelButton").activeFocus, 3000, "the alert opens on Cancel")
            keyClick(Qt.Key_Return)
            tryCompare(host.model, "showRemoveAlert", false)
            compare(host.model.mirrorCount, 1, "Return removes nothing")
            view.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            tryCompare(host.model, "showRemoveAlert", true)
            compare(findChild(view, "removeAlertMessage").text, "Remove the mirror for \"CONTEXT.md\"?")
            const removeAndDelete = findChild(view, "removeAndDeleteButton")
            verify(removeAndDelete.text.indexOf(target) >= 0, "the button names the target")
            mouseClick(removeAndDelete)
            tryCompare(host.model, "mirrorCount", 0, 3000)
            verify(!host.exists(target))
            verify(host.exists(source))
            verify(findChild(view, "detailPlaceholder").visible)
        }

        // At the window's smallest, 800 by 500, the detail shows its three
        // buttons whole.
        function test_the_detail_fits_the_smallest_window() {
            const host = started()
            const source = host.plant("src/CONTEXT.md", "the context")
            verify(host.makeMirror(source, host.pathOf("out/AGENTS.md")))
            const frame = createTemporaryObject(smallestWindow, root)
            const view = createTemporaryObject(viewComponent, frame, { mirrors: host.model })
            view.forceActiveFocus()
            tryCompare(host.model, "isLoading", false)
            tryVerify(() => host.model.hasSelection, 3000)
            waitForRendering(view)
            const detail = findChild(view, "mirrorDetail")
            for (const name of ["syncButton", "toggleButton", "removeButton"]) {
                const button = findChild(detail, name)
                const box = button.mapToItem(view, 0, 0, button.width, button.height)
                verify(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height,
                       name + " at " + JSON.stringify(box))
            }
        }
        Component {
            id: smallestWindow
            Item { width: 800; height: 500; clip: true }
        }

        function test_s_twice_runs_one_sync_and_shift_s_syncs_all() {
            const host = started()
            const source = host.plant("src/CONTEXT.md", "one")
            verify(host.makeMirror(source, host.pathOf("a/AGENTS.md")))
            verify(host.makeMirror(source, host.pathOf("b/AGENTS.md")))
            const view = shown(host)
            tryVerify(() => host.model.hasSelection, 3000)

            keyClick(Qt.Key_S)
            keyClick(Qt.Key_S)
            tryCompare(host.model, "selectedIsSyncing", false, 3000)
            compare(host.read(host.pathOf("a/AGENTS.md")), "one")

            keyClick(Qt.Key_S, Qt.ShiftModifier)
            tryVerify(() => host.read(host.pathOf("b/AGENTS.md")) === "one", 3000, "Shift+S syncs every enabled mirror")
            tryCompare(host.model, "canSyncAll", true, 3000)
        }

        function test_keys_reach_the_focused_field_without_a_selection() {
            const host = started()
            const view = shown(host)
            verify(!host.model.hasSelection)
            compare(findChild(view, "syncShortcut").enabled, false)
            compare(findChild(view, "toggleShortcut").enabled, false)
            compare(findChild(view, "removeShortcut").enabled, false)
            const field = createTemporaryObject(fieldComponent, root)
            field.forceActiveFocus()
            keyClick(Qt.Key_S)
            keyClick(Qt.Key_E)
            compare(field.text, "se")
            keyClick(Qt.Key_Backspace)
            compare(field.text, "s")
            verify(!host.model.showRemoveAlert)
        }

        function test_n_opens_the_sheet_and_escape_closes_the_window() {
            const host = started()
            const view = shown(host)
            verify(findChild(view, "emptyList").visible)
            keyClick(Qt.Key_N)
            tryCompare(host.model, "showCreateSheet", true)
            const sheet = findChild(view, "createSheet")
            compare(findChild(sheet, "createButton").enabled, false)
            mouseClick(findChild(sheet, "cancelButton"))
            tryCompare(host.model, "showCreateSheet", false)
            view.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(host.closed, 1)
        }
    }
}
