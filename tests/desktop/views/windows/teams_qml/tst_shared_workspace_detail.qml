import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Teams
import Marblewick.TeamsTest

// A shared workspace's page as the user meets it, over its real controller
// and the in-memory workspace backend: the notes in the backend's order
// under the workspace's name, the empty text, picking rows and taking them
// out with Delete, Backspace or the right-click menu, the Error alert when
// the backend refuses, the error view with its retry, and a click that
// opens nothing.
Item {
    id: root
    width: 480
    height: 640

    Component {
        id: hostMaker
        WorkspaceDetailHost {}
    }
    Component {
        id: pageMaker
        SharedWorkspaceDetailView {}
    }
    Component {
        id: stackMaker
        StackView {}
    }
    Component {
        id: blankMaker
        Item {}
    }

    readonly property string fetch: "fetch_notes_in_shared_workspace"
    readonly property string remove: "remove_note_from_shared_workspace"

    TestCase {
        id: testCase
        name: "SharedWorkspaceDetailView"
        when: windowShown

        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }
        function makeHost() { return createTemporaryObject(hostMaker, root) }
        // A page alone over a new controller of `host`, its first load done
        // and every call forgotten.
        function open(host) {
            const page = createTemporaryObject(pageMaker, root, { detail: host.newPage(), width: root.width,
                                                                  height: root.height })
            verify(page !== null)
            tryCompare(page.detail, "hasLoaded", true)
            tryCompare(page.detail, "isLoading", false)
            host.clearCalls()
            waitForRendering(page)
            return page
        }
        function rowOf(page, id) { return item(page, "workspaceNoteRow_" + id) }
        function shownIds(page) {
            return page.detail.notes.map(note => note.id)
        }
        function click(page, id, modifiers) {
            const row = rowOf(page, id)
            mouseClick(row, row.width / 2, row.height / 2, Qt.LeftButton, modifiers || Qt.NoModifier)
        }
        // A right click on the row of `id`, and the menu's entry.
        function menuEntry(page, id) {
            const row = rowOf(page, id)
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
            let entry = null
            tryVerify(function () {
                entry = findChild(row, "workspaceNoteRemoveEntry")
                return entry !== null && entry.menu.opened
            }, 2000, "the row's menu")
            waitForRendering(entry.menu.contentItem)
            return entry
        }

        function test_the_notes_show_in_the_backends_order_under_the_workspaces_name() {
            const host = makeHost()
            const zebra = host.addNote("Zebra plans")
            const alpha = host.addNote("alpha.md", "Alpha")
            host.addNote("Not shared", "", false)
            host.hold(root.fetch)
            const page = createTemporaryObject(pageMaker, root, { detail: host.newPage(), width: root.width,
                                                                  height: root.height })
            // Loading at once, asked once.
            tryVerify(() => host.waiting(root.fetch) === 1, 2000, "the load")
            compare(item(page, "workspaceDetailLoading").shown, true)
            compare(item(page, "workspaceDetailContent").shown, false)
            compare(host.calls(), [root.fetch])
            host.release(root.fetch)

            tryCompare(item(page, "workspaceDetailContent"), "shown", true)
            compare(item(page, "workspaceDetailLoading").shown, false)
            compare(item(page, "workspaceDetailError").shown, false)
            const title = item(page, "workspaceDetailTitle")
            compare(title.text, "Field Notes")
            compare(title.textFormat, Text.PlainText)
            compare(item(page, "workspaceNotesEmptyText").visible, false)

            const list = item(page, "workspaceNotesList")
            compare(list.count, 2)
            const ids = [zebra, alpha]
            // As the tree shows them: an alias, and (no stored choice here)
            // the file name after it.
            const names = ["Zebra plans", "Alpha (alpha.md)"]
            for (let i = 0; i < ids.length; ++i) {
                const row = list.itemAtIndex(i)
                compare(row.noteId, ids[i])
                compare(item(row, "noteRowName").text, names[i])
                compare(item(row, "workspaceNoteRow").isSelected, false)
                compare(item(row, "workspaceNoteRow").tags, [])
            }
            verify(list.itemAtIndex(1).y > list.itemAtIndex(0).y)
            compare(host.calls(), [root.fetch])
        }

        function test_a_workspace_without_notes_says_so() {
            const host = makeHost()
            const page = open(host)
            const empty = item(page, "workspaceNotesEmptyText")
            tryCompare(empty, "visible", true)
            compare(empty.text, "No notes in this workspace yet.")
            compare(item(page, "workspaceNotesList").visible, false)
            compare(item(page, "workspaceDetailError").shown, false)
        }

        function test_a_click_on_a_row_picks_it_and_does_nothing_else() {
            const host = makeHost()
            const first = host.addNote("First")
            const second = host.addNote("Second")
            const stack = createTemporaryObject(stackMaker, root, { width: root.width, height: root.height })
            stack.push(blankMaker, {}, StackView.Immediate)
            const page = stack.push(pageMaker, { detail: host.newPage() }, StackView.Immediate)
            tryCompare(page.detail, "hasLoaded", true)
            waitForRendering(page)
            host.clearCalls()

            click(page, first)
            wait(50)
            compare(host.calls(), [])
            compare(stack.depth, 2)
            compare(stack.currentItem, page)
            compare(shownIds(page), [first, second])
            // Picked by the page's own mark; the note row itself stays unselected.
            verify(item(rowOf(page, first), "workspaceNoteSelection").visible)
            verify(!item(rowOf(page, second), "workspaceNoteSelection").visible)
            compare(item(rowOf(page, first), "workspaceNoteRow").isSelected, false)
        }

        function test_delete_takes_the_ctrl_picked_rows_out_of_the_workspace_data() {
            return [
                { tag: "Delete", key: Qt.Key_Delete },
                { tag: "Backspace", key: Qt.Key_Backspace }
            ]
        }
        function test_delete_takes_the_ctrl_picked_rows_out_of_the_workspace(data) {
            const host = makeHost()
            const a = host.addNote("A")
            const b = host.addNote("B")
            const c = host.addNote("C")
            const page = open(host)
            click(page, a)
            click(page, c, Qt.ControlModifier)
            compare(page.selectedIds, [a, c])
            host.hold(root.remove)
            keyClick(data.key)
            // One after another: the second waits for the first's answer.
            compare(host.calls(), [root.remove])
            compare(shownIds(page), [a, b, c])
            host.release(root.remove)
            tryCompare(page.detail, "isRemoving", false)
            compare(host.calls(), [root.remove, root.remove])
            compare(host.storedNoteIds(), [b])
            compare(shownIds(page), [b])
            compare(item(page, "workspaceNotesList").count, 1)
            compare(page.selectedIds, [])
            verify(!item(page, "workspaceDetailErrorAlert").opened)
        }

        function test_ctrl_toggles_and_shift_picks_a_range() {
            const host = makeHost()
            const ids = [host.addNote("A"), host.addNote("B"), host.addNote("C"), host.addNote("D")]
            const page = open(host)
            click(page, ids[1])
            click(page, ids[3], Qt.ShiftModifier)
            compare(page.selectedIds, [ids[1], ids[2], ids[3]])
            click(page, ids[2], Qt.ControlModifier)
            compare(page.selectedIds, [ids[1], ids[3]])
            click(page, ids[0])
            compare(page.selectedIds, [ids[0]])
            click(page, ids[2], Qt.ShiftModifier)
            compare(page.selectedIds, [ids[0], ids[1], ids[2]])
            keyClick(Qt.Key_Delete)
            tryCompare(page.detail, "isRemoving", false)
            compare(host.storedNoteIds(), [ids[3]])
            compare(shownIds(page), [ids[3]])
        }

        function test_the_menu_removes_the_clicked_row_or_the_picked_rows_it_is_among() {
            const host = makeHost()
            const a = host.addNote("A")
            const b = host.addNote("B")
            const c = host.addNote("C")
            const d = host.addNote("D")
            const page = open(host)

            // A row outside the picks: that row alone.
            click(page, a)
            click(page, b, Qt.ControlModifier)
            const lone = menuEntry(page, c)
            compare(lone.title, "Remove from Workspace")
            mouseClick(lone)
            tryCompare(page.detail, "isRemoving", false)
            tryVerify(() => host.storedNoteIds().length === 3)
            compare(host.storedNoteIds(), [a, b, d])
            compare(shownIds(page), [a, b, d])

            // A row among the picks: all of them.
            mouseClick(menuEntry(page, b))
            tryVerify(() => host.storedNoteIds().length === 1)
            tryCompare(page.detail, "isRemoving", false)
            compare(host.storedNoteIds(), [d])
            compare(shownIds(page), [d])
            compare(host.calls(), [root.remove, root.remove, root.remove])
        }

        function test_a_refused_removal_keeps_its_row_under_the_error_alert() {
            const host = makeHost()
            const a = host.addNote("A")
            const b = host.addNote("B")
            const page = open(host)
            host.failNext(root.remove, "offline")
            click(page, a)
            click(page, b, Qt.ControlModifier)
            keyClick(Qt.Key_Delete)
            const alert = item(page, "workspaceDetailErrorAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Error")
            compare(item(alert.contentItem, "workspaceDetailErrorAlertMessage").text, "Network error: offline")
            compare(shownIds(page), [a])
            compare(host.storedNoteIds(), [a])
            waitForRendering(alert.contentItem)
            mouseClick(alert.buttonItem("OK"))
            tryCompare(alert, "visible", false)
            compare(page.detail.showErrorAlert, false)
            verify(item(page, "workspaceNotesList").visible)
        }

        function test_a_failed_first_load_shows_the_error_view_and_try_again_loads() {
            const host = makeHost()
            const note = host.addNote("Plans")
            host.failNext(root.fetch, "offline")
            const page = createTemporaryObject(pageMaker, root, { detail: host.newPage(), width: root.width,
                                                                  height: root.height })
            const errorView = item(page, "workspaceDetailError")
            tryCompare(errorView, "shown", true)
            compare(item(errorView, "errorMessage").text, "Network error: offline")
            verify(!item(page, "workspaceDetailErrorAlert").opened)
            waitForRendering(errorView)
            mouseClick(item(errorView, "errorRetry"))
            tryCompare(item(page, "workspaceDetailContent"), "shown", true)
            compare(errorView.shown, false)
            compare(shownIds(page), [note])
        }

        function test_refresh_by_button_and_keys_data() {
            return [
                { tag: "button" },
                { tag: "F5", key: Qt.Key_F5, modifiers: Qt.NoModifier },
                { tag: "Ctrl+R", key: Qt.Key_R, modifiers: Qt.ControlModifier }
            ]
        }
        function test_refresh_by_button_and_keys(data) {
            const host = makeHost()
            const page = open(host)
            const later = host.addNote("Later")
            page.forceActiveFocus()
            if (data.key === undefined) {
                mouseClick(item(page, "workspaceDetailRefreshButton"))
            } else {
                keyClick(data.key, data.modifiers)
            }
            compare(host.calls(), [root.fetch])
            tryCompare(page.detail, "isLoading", false)
            compare(shownIds(page), [later])
        }

        function test_on_a_stack_the_page_loads_each_time_it_shows_and_back_pops_it() {
            const host = makeHost()
            const stack = createTemporaryObject(stackMaker, root, { width: root.width, height: root.height })
            stack.push(blankMaker, {}, StackView.Immediate)
            const page = stack.push(pageMaker, { detail: host.newPage() }, StackView.Immediate)
            tryCompare(page.detail, "hasLoaded", true)
            compare(host.calls(), [root.fetch])

            stack.push(blankMaker, {}, StackView.Immediate)
            stack.pop(StackView.Immediate)
            compare(host.calls(), [root.fetch, root.fetch])

            mouseClick(item(page, "workspaceDetailBackButton"))
            tryCompare(stack, "depth", 1)
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, each showing its own ring.
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            return at ? at.objectName : ""
        }
        function ringShownOn(at) {
            const rings = []
            const collect = (item) => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if ((child.objectName === "focusRing" && child.target === at)
                        || (child.objectName === "dialogButtonFocusRing" && item.parent === at)) rings.push(child)
                    collect(child)
                }
            }
            collect(at)
            return rings.some(ring => ring.visible)
        }

        // By the keys alone: Tab walks Back, Refresh and each note with a
        // ring; Space picks the note that has the keys, Ctrl+Space adds the
        // next, and Delete takes the picked ones out.
        function test_tab_walks_the_notes_and_the_keys_pick_and_take_out() {
            const stack = createTemporaryObject(stackMaker, root, { width: root.width, height: root.height })
            stack.push(blankMaker, {}, StackView.Immediate)
            const host = makeHost()
            const a = host.addNote("A")
            const b = host.addNote("B")
            const c = host.addNote("C")
            const page = stack.push(pageMaker, { detail: host.newPage() }, StackView.Immediate)
            tryCompare(page.detail, "hasLoaded", true)
            tryCompare(page.detail, "isLoading", false)
            tryCompare(item(page, "workspaceDetailError"), "visible", false)
            waitForRendering(page)
            host.clearCalls()
            page.forceActiveFocus()
            const expected = ["workspaceDetailBackButton", "workspaceDetailRefreshButton", "workspaceNoteRow_" + a,
                              "workspaceNoteRow_" + b, "workspaceNoteRow_" + c]
            const walked = []
            for (let i = 0; i < expected.length; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "nothing has the keys after " + walked.join(", "))
                walked.push(named(at))
                verify(ringShownOn(at), named(at) + " shows no ring")
            }
            compare(walked, expected)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Space)
            compare(page.selectedIds, [b])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space, Qt.ControlModifier)
            compare(page.selectedIds, [b, c])
            verify(rowOf(page, c).activeFocus, "the keys stay on the note picked")
            keyClick(Qt.Key_Delete)
            tryCompare(page.detail, "isRemoving", false)
            compare(host.storedNoteIds(), [a])
        }
    }
}
