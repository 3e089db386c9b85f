import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The duplicate id sheet as the user meets it, presented by the gallery's
// recording host: what Return, the rows, the resolve button and Cancel hand
// the presenter, in which order, and when the sheet closes; a failed
// resolution's message; the sheet while the presenter works; and how the
// paths and the options are drawn.
Item {
    id: root
    width: 600
    height: 500

    function childNamed(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    readonly property string fixDisplaced: "resolve:sample-conflict:Generate new ID for displaced file"
    readonly property string fixNewOwner: "resolve:sample-conflict:Generate new ID for new owner"
    readonly property string ignoreConflict: "resolve:sample-conflict:Ignore conflict"

    Component { id: hostMaker; DuplicateIdGalleryHost {} }
    Component { id: bareState; DuplicateIdSheetState {} }
    Component { id: sheetView; DuplicateIdSheet {} }

    TestCase {
        name: "DuplicateIdSheet"
        when: windowShown

        property var host: null

        function init() {
            host = createTemporaryObject(hostMaker, root)
            verify(host !== null)
        }

        function open() {
            host.open()
            verify(host.sheet !== null)
            var view = createTemporaryObject(sheetView, root)
            verify(view !== null)
            view.sheet = Qt.binding(() => host ? host.sheet : null)
            tryCompare(view, "opened", true)
            waitForRendering(view.contentItem)
            return view
        }
        function item(view, name) {
            var found = childNamed(view.contentItem, name)
            verify(found !== null, name)
            return found
        }
        function option(view, index) { return item(view, "resolutionOption" + index) }
        // Scrolled into sight, as the user would before clicking it.
        function reveal(view, target) {
            var flick = item(view, "duplicateIdScroll").contentItem
            var top = target.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(top - 8, flick.contentHeight - flick.height))
            waitForRendering(view.contentItem)
            return target
        }
        function clickOption(view, index, x, y) {
            var row = reveal(view, option(view, index))
            if (x === undefined) mouseClick(row)
            else mouseClick(row, x, y)
        }
        function selectedOptions(view) {
            var selected = []
            for (var i = 0; i < 3; ++i) {
                var row = option(view, i)
                var indicator = childNamed(row, "optionIndicator")
                if (row.Accessible.selected) selected.push(i)
                compare(indicator.symbol, row.Accessible.selected ? "checkmark.circle.fill" : "circle")
            }
            return selected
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

        function test_tab_reaches_cancel_each_way_and_the_button_in_order() {
            open()
            compare(tabWalk(6), ["duplicateIdCancelButton", "resolutionOption0", "resolutionOption1",
                                 "resolutionOption2", "duplicateIdResolveButton", "duplicateIdCancelButton"])
        }

        function test_space_picks_the_focused_way_and_return_resolves_by_it() {
            var view = open()
            tabWalk(4)
            keyClick(Qt.Key_Space)
            compare(selectedOptions(view), [2])
            compare(host.calls, [], "picking resolves nothing")
            keyClick(Qt.Key_Return)
            compare(host.calls, [root.ignoreConflict, "dismiss"])
        }

        function test_space_on_the_focused_cancel_closes_without_resolving() {
            var view = open()
            tabWalk(1)
            keyClick(Qt.Key_Space)
            compare(host.calls, ["dismiss"])
        }

        function test_return_at_once_fixes_the_displaced_file_then_closes() {
            var view = open()
            var button = item(view, "duplicateIdResolveButton")
            compare(button.text, "Generate New ID for Displaced File")
            compare(button.variant, "primary")
            compare(selectedOptions(view), [0])
            compare(childNamed(option(view, 0), "recommendedMark").visible, true)
            compare(childNamed(option(view, 1), "recommendedMark").visible, false)
            compare(childNamed(option(view, 2), "recommendedMark").visible, false)
            compare(item(view, "duplicateIdValue").text, "3F2504E0-4F89-41D3-9A0C-0305E82C3301")

            keyClick(Qt.Key_Return)
            // Resolved, then closed, then told.
            compare(host.calls, [root.fixDisplaced, "dismiss"])
            tryCompare(view, "visible", false)
            compare(host.sheet, null)
        }

        function test_each_row_sets_the_button_and_is_what_the_button_hands_over_data() {
            return [
                { tag: "fix new owner", row: 1, label: "Generate New ID for New Owner", variant: "primary",
                  call: root.fixNewOwner },
                { tag: "ignore", row: 2, label: "Ignore Conflict", variant: "secondary", call: root.ignoreConflict },
                { tag: "back to the displaced file", row: 0, label: "Generate New ID for Displaced File",
                  variant: "primary", call: root.fixDisplaced }
            ]
        }
        function test_each_row_sets_the_button_and_is_what_the_button_hands_over(data) {
            var view = open()
            var button = item(view, "duplicateIdResolveButton")
            // Away first, so every row is clicked into being chosen.
            clickOption(view, data.row === 2 ? 1 : 2)
            var row = option(view, data.row)
            // The row's far end, away from its texts.
            clickOption(view, data.row, row.width - 4, row.height - 4)
            compare(selectedOptions(view), [data.row])
            compare(button.text, data.label)
            compare(button.variant, data.variant)
            // The mark stays on the recommended way.
            compare(childNamed(option(view, 0), "recommendedMark").visible, true)
            compare(childNamed(option(view, 1), "recommendedMark").visible, false)

            mouseClick(button)
            compare(host.calls, [data.call, "dismiss"])
            tryCompare(view, "visible", false)
        }

        function test_cancel_and_escape_close_without_resolving_data() {
            return [ { tag: "Cancel" }, { tag: "Escape" } ]
        }
        function test_cancel_and_escape_close_without_resolving(data) {
            var view = open()
            clickOption(view, 2)
            if (data.tag === "Escape") keyClick(Qt.Key_Escape)
            else mouseClick(item(view, "duplicateIdCancelButton"))
            compare(host.calls, ["dismiss"])
            tryCompare(view, "visible", false)
        }

        function test_a_failed_resolution_leaves_the_sheet_open_with_its_message() {
            host.failsNextCall = true
            var view = open()
            clickOption(view, 1)
            keyClick(Qt.Key_Return)
            compare(host.calls, [root.fixNewOwner])
            var error = item(view, "duplicateIdError")
            compare(error.visible, true)
            verify(error.text.length > 0)
            // A sentence for a person, not the presenter's own text.
            verify(error.text.indexOf("no longer carries") < 0)
            compare(view.visible, true)
            compare(selectedOptions(view), [1])
            compare(item(view, "duplicateIdResolveButton").enabled, true)

            // Tried again, it goes through.
            mouseClick(item(view, "duplicateIdResolveButton"))
            compare(host.calls, [root.fixNewOwner, root.fixNewOwner, "dismiss"])
            tryCompare(view, "visible", false)
        }

        function test_while_the_presenter_works_nothing_else_can_be_pressed() {
            host.holdsAnswers = true
            var view = open()
            keyClick(Qt.Key_Return)
            compare(host.waitingAnswers, 1)
            compare(item(view, "duplicateIdResolveButton").enabled, false)
            compare(item(view, "duplicateIdCancelButton").enabled, false)
            for (var i = 0; i < 3; ++i) compare(option(view, i).enabled, false)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Escape)
            clickOption(view, 2)
            compare(host.calls, [root.fixDisplaced])
            compare(selectedOptions(view), [0])
            compare(view.visible, true)

            host.answer()
            compare(host.calls, [root.fixDisplaced, "dismiss"])
            tryCompare(view, "visible", false)
        }

        function test_without_a_presenter_both_buttons_only_close_data() {
            return [ { tag: "resolve", key: Qt.Key_Return }, { tag: "cancel", key: Qt.Key_Escape } ]
        }
        function test_without_a_presenter_both_buttons_only_close(data) {
            var state = createTemporaryObject(bareState, root, { conflictId: "c", duplicateId: "" })
            var view = createTemporaryObject(sheetView, root, { sheet: state })
            tryCompare(view, "opened", true)
            keyClick(data.key)
            compare(state.isDismissed, true)
            compare(state.hasError, false)
            tryCompare(view, "visible", false)
        }

        function test_paths_are_cut_in_the_middle_and_whole_in_their_tooltip_options_never_cut() {
            var view = open()
            var owner = item(view, "newOwnerCardPath")
            compare(owner.text, host.sheet.newOwnerPath)
            compare(owner.elide, Text.ElideMiddle)
            compare(owner.truncated, true)
            compare(owner.textFormat, Text.PlainText)
            mouseMove(reveal(view, owner), owner.width / 2, owner.height / 2)
            var tip = findChild(owner, "newOwnerCardPathTip")
            verify(tip !== null)
            tryCompare(tip, "visible", true)
            compare(tip.text, host.sheet.newOwnerPath)
            compare(item(view, "displacedCardPath").text, host.sheet.displacedPath)

            var description = childNamed(option(view, 2), "optionDescription")
            compare(description.truncated, false)
            verify(description.lineCount > 1)

            // Taller than the sheet: the content scrolls, the button stays.
            var scroll = item(view, "duplicateIdScroll")
            verify(scroll.contentHeight > scroll.height)
            var bar = item(view, "duplicateIdResolveBar")
            compare(bar.mapToItem(view.contentItem, 0, 0).y + bar.height, view.contentItem.height)
            compare(view.width, 400)
            compare(view.height, 300)
        }
    }
}
