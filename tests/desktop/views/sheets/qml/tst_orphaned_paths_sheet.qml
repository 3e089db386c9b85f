import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The missing-files sheet as the user meets it, over the gallery's
// presenter and paths in its temporary folder: what Apply hands the
// presenter for each choice, the row that stays when the presenter fails
// or the file is back, the cleaned-up state, and Return reaching only the
// row that holds the focus.
Item {
    id: root
    width: 520
    height: 560

    // Every object named `name` under `item`, tooltips included (they are
    // in an item's data, not its children), each once.
    function named(item, name, found, seen) {
        seen = seen || []
        if (!item || seen.indexOf(item) >= 0) return found
        seen.push(item)
        if (item.objectName === name) found.push(item)
        var inner = item.data !== undefined ? item.data : []
        for (var i = 0; i < inner.length; ++i) named(inner[i], name, found, seen)
        if (item.contentItem && item.contentItem !== item) named(item.contentItem, name, found, seen)
        return found
    }
    function childNamed(item, name) {
        var found = named(item, name, [])
        return found.length > 0 ? found[0] : null
    }

    Component {
        id: hostMaker
        FileProblemsGalleryHost {}
    }
    Component {
        id: sheetView
        OrphanedPathsSheet {}
    }

    TestCase {
        name: "OrphanedPathsSheet"
        when: windowShown

        property var host: null

        function init() { host = createTemporaryObject(hostMaker, root) }

        function entries(names) {
            var list = []
            for (var i = 0; i < names.length; ++i)
                list.push({ id: names[i], path: host.folder + "/missing/" + names[i] + ".md",
                            configFile: host.folder + "/marblewick.toml" })
            return list
        }
        function pathOf(name) { return host.folder + "/missing/" + name + ".md" }
        function open(names) {
            if (names === undefined) host.openOrphanedPaths()
            else host.openOrphanedPathsFor(entries(names))
            var view = createTemporaryObject(sheetView, root, { sheet: host.orphanedPathsSheet })
            verify(view !== null)
            view.forceActiveFocus()
            waitForRendering(view)
            return view
        }
        // The listed rows, in order, once the list has settled.
        function rows(view) {
            var found = named(view, "orphanedPathRow", []).filter(r => r.visible && r.opacity === 1)
            found.sort((a, b) => a.y - b.y)
            return found
        }
        function rowOf(view, id) {
            var listed = rows(view)
            for (var i = 0; i < listed.length; ++i) if (listed[i].orphanId === id) return listed[i]
            return null
        }
        function part(item, name) {
            var found = childNamed(item, name)
            verify(found !== null, name)
            return found
        }
        function listedIds(view) { return rows(view).map(r => r.orphanId) }
        function waitForIds(view, ids) {
            tryVerify(() => JSON.stringify(listedIds(view)) === JSON.stringify(ids), 2000,
                      "rows " + JSON.stringify(listedIds(view)))
        }

        function test_the_sheet_shows_its_texts_and_each_row() {
            var view = open(["a", "b"])
            compare(part(view, "orphanedTitle").text, "Missing Files Detected")
            compare(part(view, "orphanedHeading").text, "Tracked files not found")
            compare(part(view, "orphanedExplanation").text,
                    "The following files are tracked via TOML config but no longer exist on disk. "
                    + "They may have been renamed, moved, or deleted externally.")
            compare(part(view, "orphanedDone").text, "Done")
            verify(!part(view, "orphanedCleanedUp").visible)
            waitForIds(view, ["a", "b"])
            var row = rowOf(view, "b")
            compare(part(row, "orphanedPath").text, pathOf("b"))
            compare(part(row, "orphanedConfigFile").text, host.folder + "/marblewick.toml")
            var segments = named(row, "orphanedActionSegment", [])
            compare(segments.map(s => s.text), ["Remove from config", "Ignore"])
            verify(segments[0].checked)
            verify(!segments[1].checked)
            compare(part(row, "orphanedApply").text, "Apply")
        }

        function test_a_long_path_is_cut_in_its_middle_with_the_whole_in_its_tooltip() {
            var longPath = "deeply/" + "nested/".repeat(30) + "file.md"
            host.openOrphanedPathsFor([{ id: "long", path: longPath, configFile: "marblewick.toml" }])
            var view = createTemporaryObject(sheetView, root, { sheet: host.orphanedPathsSheet })
            waitForRendering(view)
            var path = part(view, "orphanedPath")
            compare(path.text, longPath)
            verify(path.truncated)
            compare(path.elide, Text.ElideMiddle)
            mouseMove(path, path.width / 2, path.height / 2)
            var tip = part(path, "orphanedPathToolTip")
            tryVerify(() => tip.visible, 2000)
            compare(tip.text, longPath)
        }

        function test_apply_without_a_choice_removes_that_row() {
            var view = open(["a", "b"])
            waitForIds(view, ["a", "b"])
            mouseClick(part(rowOf(view, "a"), "orphanedApply"))
            compare(host.calls, ["onRemove " + pathOf("a")])
            waitForIds(view, ["b"])
        }

        function test_ignore_hides_the_row_and_tells_nobody() {
            var view = open(["a", "b"])
            waitForIds(view, ["a", "b"])
            var row = rowOf(view, "a")
            mouseClick(named(row, "orphanedActionSegment", [])[1])
            verify(named(row, "orphanedActionSegment", [])[1].checked)
            verify(!named(row, "orphanedActionSegment", [])[0].checked)
            // The other row keeps its own choice.
            verify(named(rowOf(view, "b"), "orphanedActionSegment", [])[0].checked)
            mouseClick(part(row, "orphanedApply"))
            waitForIds(view, ["b"])
            compare(host.calls, [])
        }

        function test_the_last_row_leaves_all_cleaned_up_and_done_closes() {
            var view = open(["a"])
            waitForIds(view, ["a"])
            mouseClick(part(rowOf(view, "a"), "orphanedApply"))
            var cleaned = part(view, "orphanedCleanedUp")
            tryVerify(() => cleaned.visible, 2000)
            compare(part(view, "orphanedCleanedUpTitle").text, "All Cleaned Up")
            compare(part(view, "orphanedCleanedUpText").text, "No more orphaned paths to resolve.")
            verify(view.visible)
            mouseClick(part(view, "orphanedDone"))
            verify(!view.visible)
            compare(host.calls, ["onRemove " + pathOf("a"), "onDismiss Missing Files Detected"])
        }

        function test_an_empty_list_is_cleaned_up_at_once_and_escape_closes() {
            var view = open([])
            verify(part(view, "orphanedCleanedUp").visible)
            verify(!part(view, "orphanedList").visible)
            keyClick(Qt.Key_Escape)
            verify(!view.visible)
            compare(host.calls, ["onDismiss Missing Files Detected"])
        }

        function test_a_failing_remove_keeps_the_row_with_its_sentence() {
            host.failCalls = true
            var view = open(["a"])
            waitForIds(view, ["a"])
            var row = rowOf(view, "a")
            mouseClick(part(row, "orphanedApply"))
            compare(host.calls, ["onRemove " + pathOf("a")])
            var message = part(row, "orphanedRowMessage")
            tryVerify(() => message.visible, 2000)
            verify(message.text.length > 0)
            verify(part(row, "orphanedApply").enabled)
            waitForRendering(view)
            compare(listedIds(view), ["a"])
            // Once the presenter works again the same row goes.
            host.failCalls = false
            mouseClick(part(row, "orphanedApply"))
            waitForIds(view, [])
        }

        function test_a_path_created_again_before_apply_is_kept_and_says_so() {
            var view = open()
            var back = null
            tryVerify(() => rows(view).length === 3, 2000)
            for (const row of rows(view)) if (row.path === host.recreatablePath) back = row
            verify(back !== null)
            verify(host.recreateFile())
            mouseClick(part(back, "orphanedApply"))
            var message = part(back, "orphanedRowMessage")
            tryVerify(() => message.visible, 2000)
            compare(message.text, "This path exists again; it stays tracked.")
            compare(host.calls, [])
            compare(rows(view).length, 3)
        }

        function test_a_row_that_grows_while_another_leaves_covers_no_other() {
            var view = open()
            tryVerify(() => rows(view).length === 3, 2000)
            var listed = rows(view)
            verify(listed[1].path === host.recreatablePath)
            verify(host.recreateFile())
            // The second row gains its message as the first one leaves.
            view.sheet.apply(1)
            view.sheet.apply(0)
            compare(host.calls, ["onRemove " + listed[0].path])
            tryVerify(() => rows(view).length === 2, 2000)
            wait(400)
            var left = rows(view)
            var message = part(left[0], "orphanedRowMessage")
            verify(message.visible)
            var messageBottom = message.mapToItem(left[1].parent, 0, message.height).y
            verify(messageBottom <= left[0].y + left[0].height, "the message spills out of its row")
            verify(left[0].y + left[0].height <= left[1].y, "the rows overlap")
        }

        function test_return_applies_only_the_row_with_the_focus() {
            var view = open(["a", "b", "c"])
            waitForIds(view, ["a", "b", "c"])
            // Right after opening no row has the focus: Return does nothing.
            keyClick(Qt.Key_Return)
            compare(host.calls, [])
            var second = rowOf(view, "b")
            mouseClick(part(second, "orphanedPath"))
            verify(second.activeFocus)
            keyClick(Qt.Key_Return)
            compare(host.calls, ["onRemove " + pathOf("b")])
            waitForIds(view, ["a", "c"])
            // The row that had the focus is gone; Return reaches no other.
            keyClick(Qt.Key_Return)
            compare(host.calls, ["onRemove " + pathOf("b")])
            compare(listedIds(view), ["a", "c"])
        }

        function test_return_applies_the_focused_rows_choice() {
            var view = open(["a", "b"])
            waitForIds(view, ["a", "b"])
            var second = rowOf(view, "b")
            mouseClick(named(second, "orphanedActionSegment", [])[1])
            verify(second.activeFocus)
            keyClick(Qt.Key_Return)
            waitForIds(view, ["a"])
            compare(host.calls, [])
        }
    }
}
