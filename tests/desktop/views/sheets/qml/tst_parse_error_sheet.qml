import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The malformed front matter sheet as the user meets it, over the gallery's
// presenter: its texts and the resolve button for each choice, Return that
// waits for a choice before it repairs, a repair that fails and keeps the
// sheet, and content that scrolls instead of being cut at 400 × 450.
Item {
    id: root
    width: 440
    height: 500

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

    Component {
        id: hostMaker
        FileProblemsGalleryHost {}
    }
    Component {
        id: sheetView
        ParseErrorSheet {}
    }

    TestCase {
        name: "ParseErrorSheet"
        when: windowShown

        property var host: null
        readonly property string path: "/notes/Journal/standup.md"

        function init() { host = createTemporaryObject(hostMaker, root) }

        function open(path, message) {
            host.openParseErrorFor(path === undefined ? testCase.path : path,
                                   message === undefined ? "did not find expected key at line 4" : message)
            host.clearCalls()
            var view = createTemporaryObject(sheetView, root, { sheet: host.parseErrorSheet })
            verify(view !== null)
            view.forceActiveFocus()
            waitForRendering(view)
            return view
        }
        function part(item, name) {
            var found = named(item, name, [])
            verify(found.length > 0, name)
            return found[0]
        }
        function options(view) { return named(view, "parseErrorOption", []) }
        // The option scrolled into view, as a person scrolls before clicking.
        function option(view, index) {
            var found = options(view)[index]
            var content = part(view, "parseErrorContent")
            var top = found.mapToItem(content, 0, 0).y
            var bottom = top + found.height
            if (top < 0) content.contentY += top
            else if (bottom > content.height) content.contentY += bottom - content.height
            waitForRendering(view)
            return found
        }

        id: testCase

        function test_the_sheet_shows_its_texts_and_options() {
            var view = open()
            compare(view.width, 400)
            compare(view.height, 450)
            compare(part(view, "parseErrorTitle").text, "Malformed Frontmatter")
            compare(part(view, "parseErrorCancel").text, "Cancel")
            compare(part(view, "parseErrorHeading").text, "YAML Parse Error")
            compare(part(view, "parseErrorExplanation").text,
                    "The file was removed from the index due to invalid frontmatter.")
            compare(part(view, "parseErrorPath").text, path)
            compare(part(view, "parseErrorMessage").text, "did not find expected key at line 4")
            compare(part(view, "parseErrorChoose").text, "Choose Resolution")
            var shown = options(view)
            compare(shown.length, 2)
            compare(named(view, "parseErrorOptionTitle", []).map(t => t.text), ["Repair frontmatter", "Ignore"])
            var descriptions = named(view, "parseErrorOptionDescription", []).map(t => t.text)
            compare(descriptions[0], "Strips corrupted YAML and injects fresh Marblewick metadata. "
                    + "Warning: Any custom frontmatter (title, tags) will be lost.")
            compare(descriptions[1], "Leaves the file as-is. You must manually fix the YAML syntax in an editor "
                    + "before it can be indexed.")
            // Only the repair is marked recommended.
            var marks = named(view, "parseErrorRecommended", [])
            compare(marks.map(m => m.visible), [true, false])
            verify(shown[0].isSelected)
            verify(!shown[1].isSelected)
        }

        function test_the_resolve_button_follows_the_choice() {
            var view = open()
            var resolve = part(view, "parseErrorResolve")
            compare(resolve.text, "Repair File")
            compare(resolve.variant, "primary")
            mouseClick(option(view, 1))
            compare(resolve.text, "Ignore")
            compare(resolve.variant, "secondary")
            verify(options(view)[1].isSelected)
            mouseClick(option(view, 0))
            compare(resolve.text, "Repair File")
            compare(resolve.variant, "primary")
            compare(host.calls, [])
        }

        // Tab goes from Cancel through each way to the resolve button; the
        // buttons show their rings, the ways their thick border.
        function test_tab_reaches_cancel_each_way_and_resolve_in_order() {
            var view = open()
            var count = options(view).length
            verify(count > 0)
            var seen = []
            for (var i = 0; i < count + 2; ++i) {
                keyClick(Qt.Key_Tab)
                var at = root.Window.activeFocusItem
                verify(at !== null)
                seen.push(at.objectName)
                var ring = named(at, "dialogButtonFocusRing", [])
                if (at.objectName === "parseErrorOption") compare(at.background.border.width, 2)
                else verify(ring.length === 1 && ring[0].visible, at.objectName + " shows its ring")
            }
            var order = ["parseErrorCancel"]
            for (var j = 0; j < count; ++j) order.push("parseErrorOption")
            order.push("parseErrorResolve")
            compare(seen, order)
        }

        function test_space_on_the_focused_cancel_resolves_nothing() {
            var view = open()
            keyClick(Qt.Key_Tab)
            verify(part(view, "parseErrorCancel").activeFocus)
            keyClick(Qt.Key_Space)
            compare(host.calls, ["onDismiss Malformed Frontmatter"])
            verify(!view.visible)
        }

        function test_return_right_after_opening_calls_nothing() {
            var view = open()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(host.calls, [])
            verify(view.visible)
            // The arrows alone choose nothing either.
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(host.calls, [])
            verify(view.visible)
        }

        function test_a_chosen_repair_then_return_repairs_once_and_closes_data() {
            return [
                { tag: "clicked" },
                { tag: "arrows and space", keys: true },
            ]
        }
        function test_a_chosen_repair_then_return_repairs_once_and_closes(data) {
            var view = open()
            if (data.keys) {
                // To Ignore and back, then Space on Repair.
                keyClick(Qt.Key_Down)
                verify(options(view)[0].activeFocus)
                keyClick(Qt.Key_Down)
                verify(options(view)[1].activeFocus)
                keyClick(Qt.Key_Up)
                verify(options(view)[0].activeFocus)
                keyClick(Qt.Key_Space)
            } else {
                mouseClick(option(view, 0))
            }
            compare(host.calls, [])
            keyClick(Qt.Key_Return)
            compare(host.calls, ["onRepair " + path, "onDismiss Malformed Frontmatter"])
            verify(!view.visible)
        }

        function test_a_chosen_ignore_then_return_ignores() {
            var view = open()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Space)
            compare(part(view, "parseErrorResolve").text, "Ignore")
            keyClick(Qt.Key_Return)
            compare(host.calls, ["onIgnore " + path, "onDismiss Malformed Frontmatter"])
            verify(!view.visible)
        }

        function test_a_click_on_the_resolve_button_repairs_without_a_choice() {
            var view = open()
            mouseClick(part(view, "parseErrorResolve"))
            compare(host.calls, ["onRepair " + path, "onDismiss Malformed Frontmatter"])
            verify(!view.visible)
        }

        function test_a_failing_repair_keeps_the_sheet_open_with_its_sentence() {
            host.failCalls = true
            var longPath = "/home/someone/notes/" + "Projects/Research/".repeat(20) + "standup.md"
            var view = open(longPath, "while parsing a block mapping at line 2, column 1: ".repeat(6))
            // The button, clicked with the content at its top.
            mouseClick(part(view, "parseErrorResolve"))
            compare(host.calls, ["onRepair " + longPath])
            verify(view.visible)
            var failure = part(view, "parseErrorFailure")
            verify(failure.visible)
            verify(failure.text.length > 0)
            // It is in view, above the resolve bar.
            var content = part(view, "parseErrorContent")
            tryVerify(() => {
                var top = failure.mapToItem(content, 0, 0).y
                return top >= 0 && top + failure.height <= content.height
            }, 2000, "the failure is out of view")
            verify(part(view, "parseErrorResolve").enabled)
            // Cancel still closes it, telling nobody of a repair.
            mouseClick(part(view, "parseErrorCancel"))
            compare(host.calls, ["onRepair " + longPath, "onDismiss Malformed Frontmatter"])
            verify(!view.visible)
        }

        function test_escape_cancels() {
            var view = open()
            mouseClick(option(view, 1))
            keyClick(Qt.Key_Escape)
            compare(host.calls, ["onDismiss Malformed Frontmatter"])
            verify(!view.visible)
        }

        function test_a_long_path_is_cut_in_its_middle_and_the_content_scrolls() {
            var longPath = "/home/someone/notes/" + "Projects/Research/".repeat(20) + "the very last file.md"
            var longMessage = "while parsing a block mapping at line 2, column 1: ".repeat(6)
            var view = open(longPath, longMessage)
            var shown = part(view, "parseErrorPath")
            verify(shown.text !== longPath)
            verify(shown.text.indexOf("…") > 0)
            verify(shown.text.startsWith("/home/someone/notes/"))
            verify(shown.text.endsWith("the very last file.md"))
            verify(shown.lineCount <= 2)
            mouseMove(shown, 10, 5)
            var tip = part(shown, "parseErrorPathToolTip")
            tryVerify(() => tip.visible, 2000)
            compare(tip.text, longPath)

            // The options lie below the fold; scrolling brings the last one
            // up, and the resolve bar stays in the sheet.
            var content = part(view, "parseErrorContent")
            verify(content.contentHeight > content.height)
            var last = options(view)[1]
            var bottom = last.mapToItem(content, 0, last.height).y
            verify(bottom > content.height, "the last option is already in view")
            content.contentY = content.contentHeight - content.height
            waitForRendering(view)
            bottom = last.mapToItem(content, 0, last.height).y
            verify(bottom <= content.height)
            mouseClick(last)
            verify(last.isSelected)
            var bar = part(view, "parseErrorResolveBar")
            verify(bar.mapToItem(view, 0, bar.height).y <= view.height)
        }
    }
}
