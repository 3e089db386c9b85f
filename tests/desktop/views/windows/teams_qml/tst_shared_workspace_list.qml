import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Teams
import Marblewick.TeamsTest

// A team's list of shared workspaces over its real controller and the
// in-memory backend: blank until loaded, then the rows or the empty text;
// rows picked with Ctrl and deleted with the Delete key or the row menu,
// but only once the confirmation that names them is answered "Delete".
Item {
    id: root
    width: 480
    height: 600

    Component {
        id: hostMaker
        WorkspaceListHost {}
    }
    Component {
        id: pageMaker
        SharedWorkspaceListView {}
    }
    Component {
        id: stackMaker
        StackView {}
    }

    TestCase {
        name: "SharedWorkspaceList"
        when: windowShown

        function makeHost(names) {
            const host = createTemporaryObject(hostMaker, root)
            for (const name of names || []) host.addWorkspace(name)
            return host
        }
        // The page on its own, loaded.
        function openPage(host) {
            const page = createTemporaryObject(pageMaker, root, {
                controller: host.newList(), width: root.width, height: root.height
            })
            tryCompare(page.controller, "hasLoaded", true)
            waitForRendering(page)
            return page
        }
        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }
        function list(page) { return item(page, "workspaceList") }
        function row(page, index) {
            const found = list(page).itemAtIndex(index)
            verify(found !== null, "row " + index)
            return found
        }
        function shownNames(page) {
            const names = []
            for (let i = 0; i < list(page).count; ++i) names.push(item(row(page, i), "workspaceName").text)
            return names
        }
        function deleteAlert(page) { return item(page, "deleteWorkspaceAlert") }

        function test_blank_until_the_first_load_then_the_rows_fade_in() {
            const host = makeHost(["Roadmap", "Archive"])
            host.hold("fetch_shared_workspaces")
            const page = createTemporaryObject(pageMaker, root, {
                controller: host.newList(), width: root.width, height: root.height
            })
            tryVerify(function () { return host.waiting("fetch_shared_workspaces") === 1 })
            const body = item(page, "workspaceListBody")
            compare(body.opacity, 0)
            host.release("fetch_shared_workspaces")
            tryCompare(body, "opacity", 1)
            compare(item(page, "workspaceListTitle").text, "Workspaces")
            compare(shownNames(page), ["Archive", "Roadmap"])
            verify(!item(page, "workspaceListEmptyText").visible)
            compare(item(page, "workspaceListCreateButton").Accessible.name, "Create new workspace")
        }

        function test_a_team_without_workspaces_says_so() {
            const page = openPage(makeHost([]))
            const empty = item(page, "workspaceListEmptyText")
            tryCompare(empty, "visible", true)
            compare(empty.text, "No shared workspaces yet. Create one to start sharing notes with your team.")
            verify(Qt.colorEqual(empty.color, Theme.colors.textSecondary))
            compare(list(page).count, 0)
        }

        function test_a_failed_first_load_offers_a_retry() {
            const host = makeHost(["Roadmap"])
            const text = host.failNext("fetch_shared_workspaces", "offline")
            const page = openPage(host)
            const error = item(page, "workspaceListError")
            tryCompare(error, "shown", true)
            compare(error.message, text)
            mouseClick(item(error, "errorRetry"))
            tryCompare(error, "shown", false)
            compare(shownNames(page), ["Roadmap"])
        }

        function test_ctrl_picked_rows_are_asked_about_by_name_and_deleted_on_confirm() {
            const host = makeHost(["Alpha", "Beta", "Gamma"])
            const page = openPage(host)
            mouseClick(row(page, 0))
            mouseClick(row(page, 2), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            compare(page.selectedPositions(), [0, 2])
            verify(item(row(page, 2), "workspaceListRowSelection").visible)
            verify(!item(row(page, 1), "workspaceListRowSelection").visible)

            keyClick(Qt.Key_Delete)
            const alert = deleteAlert(page)
            tryCompare(alert, "opened", true)
            compare(alert.title, "Delete Workspace?")
            compare(alert.message,
                    "This will permanently delete \"Alpha\" and \"Gamma\" for every member of the team. "
                    + "This action cannot be undone.")
            compare(host.deletions(), [], "nothing goes before the answer")

            mouseClick(alert.buttonItem("Delete"))
            tryCompare(alert, "visible", false)
            compare(host.deletions().length, 2)
            compare(host.storedNames(), ["Beta"])
            tryCompare(list(page), "count", 1)
            compare(shownNames(page), ["Beta"])
            compare(page.selectedIds, [], "the picks of deleted rows go with them")
        }

        function test_cancel_or_escape_keeps_every_workspace_data() {
            return [ { tag: "Cancel", key: false }, { tag: "Escape", key: true }, { tag: "Return", key: true } ]
        }
        function test_cancel_or_escape_keeps_every_workspace(data) {
            const host = makeHost(["Alpha", "Beta"])
            const page = openPage(host)
            mouseClick(row(page, 1))
            mouseClick(row(page, 0), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
            const alert = deleteAlert(page)
            tryCompare(alert, "opened", true)
            compare(alert.message,
                    "This will permanently delete \"Alpha\" and \"Beta\" for every member of the team. "
                    + "This action cannot be undone.")
            if (!data.key) {
                mouseClick(alert.buttonItem("Cancel"))
            } else {
                keyClick(data.tag === "Escape" ? Qt.Key_Escape : Qt.Key_Return)
            }
            tryCompare(alert, "visible", false)
            verify(!page.controller.showDeleteAlert)
            compare(host.deletions(), [])
            compare(host.storedNames(), ["Alpha", "Beta"])
            compare(shownNames(page), ["Alpha", "Beta"])
        }

        function test_delete_without_a_pick_asks_nothing() {
            const host = makeHost(["Alpha"])
            const page = openPage(host)
            page.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            wait(0)
            verify(!deleteAlert(page).opened)
            verify(!page.controller.showDeleteAlert)
        }

        function test_shift_click_picks_the_run_from_the_last_pick() {
            const page = openPage(makeHost(["A", "B", "C", "D"]))
            mouseClick(row(page, 1))
            mouseClick(row(page, 3), 10, 10, Qt.LeftButton, Qt.ShiftModifier)
            compare(page.selectedPositions(), [1, 2, 3])
            mouseClick(row(page, 2), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            compare(page.selectedPositions(), [1, 3])
            mouseClick(row(page, 0))
            compare(page.selectedPositions(), [0])
        }

        function test_the_row_menu_deletes_that_row_or_the_picked_rows_it_is_among() {
            const host = makeHost(["Alpha", "Beta", "Gamma"])
            const page = openPage(host)
            // Beta alone picked; the menu of Gamma, outside the picks, asks about Gamma.
            mouseClick(row(page, 1))
            mouseClick(row(page, 2), 10, 10, Qt.RightButton)
            let menu = item(row(page, 2), "workspaceRowMenu")
            tryCompare(menu, "opened", true)
            mouseClick(item(menu, "workspaceRowMenuDelete"))
            const alert = deleteAlert(page)
            tryCompare(alert, "opened", true)
            compare(alert.message,
                    "This will permanently delete \"Gamma\" for every member of the team. This action cannot be undone.")
            mouseClick(alert.buttonItem("Cancel"))
            tryCompare(alert, "visible", false)

            // Alpha and Beta picked; the menu of Alpha asks about both, and
            // Delete deletes both.
            mouseClick(row(page, 0), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            mouseClick(row(page, 0), 10, 10, Qt.RightButton)
            menu = item(row(page, 0), "workspaceRowMenu")
            tryCompare(menu, "opened", true)
            mouseClick(item(menu, "workspaceRowMenuDelete"))
            tryCompare(alert, "opened", true)
            compare(alert.message,
                    "This will permanently delete \"Alpha\" and \"Beta\" for every member of the team. "
                    + "This action cannot be undone.")
            mouseClick(alert.buttonItem("Delete"))
            tryCompare(list(page), "count", 1)
            compare(shownNames(page), ["Gamma"])
            compare(host.storedNames(), ["Gamma"])
        }

        function test_a_refused_deletion_keeps_its_row_and_says_delete_failed() {
            const host = makeHost(["Alpha"])
            host.addWorkspace("Beta", false)
            const page = openPage(host)
            mouseClick(row(page, 0))
            mouseClick(row(page, 1), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            keyClick(Qt.Key_Delete)
            const alert = deleteAlert(page)
            tryCompare(alert, "opened", true)
            mouseClick(alert.buttonItem("Delete"))

            const failed = item(page, "deleteFailedAlert")
            tryCompare(failed, "opened", true)
            compare(failed.title, "Delete Failed")
            compare(failed.message, "Not found: Shared workspace not found or you don't have permission")
            compare(shownNames(page), ["Beta"])
            mouseClick(failed.buttonItem("OK"))
            tryCompare(failed, "visible", false)
            verify(!page.controller.showErrorAlert)
        }

        function test_plus_opens_the_sheet_and_a_new_workspace_comes_last() {
            const host = makeHost(["Beta"])
            const page = openPage(host)
            mouseClick(item(page, "workspaceListCreateButton"))
            const sheet = item(page, "createWorkspaceSheet")
            tryCompare(sheet, "opened", true)
            for (const c of "Alpha") keyClick(c)
            keyClick(Qt.Key_Return)
            tryCompare(sheet, "visible", false)
            verify(!page.controller.showCreateSheet)
            compare(shownNames(page), ["Beta", "Alpha"])

            // A refresh puts it in its place.
            keyClick(Qt.Key_R, Qt.ControlModifier)
            tryVerify(function () { return shownNames(page)[0] === "Alpha" })
            compare(shownNames(page), ["Alpha", "Beta"])
        }

        function test_a_click_opens_the_workspace_on_the_stack() {
            const host = makeHost(["Roadmap"])
            const stack = createTemporaryObject(stackMaker, root, { width: root.width, height: root.height })
            const page = pageMaker.createObject(stack, { controller: host.newList(), destroyOnRemoval: true })
            stack.push(page)
            tryCompare(page.controller, "hasLoaded", true)
            waitForRendering(page)
            compare(host.calls().filter(call => call === "fetch_shared_workspaces").length, 1)
            mouseClick(row(page, 0))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            const detail = stack.currentItem
            compare(detail.objectName, "workspaceDetailView")
            compare(detail.detail.title, "Roadmap")

            // Back on the list, it loads again.
            stack.pop()
            tryCompare(stack, "busy", false)
            tryCompare(stack, "currentItem", page)
            tryVerify(function () {
                return host.calls().filter(call => call === "fetch_shared_workspaces").length === 2
            })
            stack.clear()
        }
    }
}
