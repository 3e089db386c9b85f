import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Discovery
import Marblewick.DiscoveryTest

// The Discover Files window as a person uses it, over the real window
// model: files picked or found by a scan in a folder the test fills, the
// ticks and the count, links greyed, the preview, the tracking method
// sheet with its keys, and the error alert.
Item {
    id: root
    width: 900
    height: 600

    Component {
        id: hostComponent
        DiscoveryHost {}
    }
    Component {
        id: viewComponent
        DiscoveryView { anchors.fill: parent }
    }
    Component {
        id: sheetComponent
        TrackingMethodSheet {}
    }

    TestCase {
        id: test
        name: "DiscoveryView"
        when: windowShown

        property var host: null
        property var view: null

        function init() {
            host = createTemporaryObject(hostComponent, root)
            view = createTemporaryObject(viewComponent, root, { discovery: host.discovery })
            view.forceActiveFocus()
        }

        function child(name) {
            const found = findChild(view, name)
            verify(found !== null, name + " is drawn")
            return found
        }
        function row(index) {
            const list = child("fileList")
            tryVerify(() => findChild(list, "fileRow_" + index) !== null, 2000, "row " + index + " is drawn")
            return findChild(list, "fileRow_" + index)
        }
        function rowNames() {
            const names = []
            for (let i = 0; i < host.discovery.fileCount; ++i) names.push(row(i).name)
            return names
        }
        function pick(paths) {
            const before = host.discovery.fileCount
            host.answerFiles(paths)
            mouseClick(child("browseButton"))
            tryVerify(() => host.discovery.fileCount > before, 5000, "the picked files are listed")
        }
        function openSheet() {
            mouseClick(child("trackSelectedButton"))
            const sheet = child("trackingMethodSheet")
            tryCompare(sheet, "opened", true)
            return sheet
        }
        // The sheet's rows are its content's, not the sheet's own children.
        function inSheet(sheet, name) { return findChild(sheet.contentItem, name) }
        function alert() {
            const shown = child("discoveryErrorAlert")
            tryCompare(shown, "opened", true)
            return shown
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

        function test_tab_reaches_each_method_and_the_buttons_in_order() {
            const a = host.writeFile("a.md", "a")
            pick([a])
            openSheet()
            compare(tabWalk(7), ["methodRow_frontmatter", "methodRow_html_comment", "methodRow_user_toml",
                                 "methodRow_project_toml", "sheetCancelButton", "sheetTrackButton",
                                 "methodRow_frontmatter"])
        }

        // By the keys alone: Tab walks the pickers, the ticks of each file
        // (previewing it) and the footer, each with a ring; Space unticks the
        // focused file, and Return is still Track Selected.
        function test_tab_walks_the_window_with_a_ring_and_space_ticks() {
            const a = host.writeFile("a.md", "a")
            const b = host.writeFile("b.md", "b")
            pick([a, b])
            row(1)  // the ticks join the Tab chain once their rows are drawn
            verify(child("browseButton").activeFocus, "the keys stay on the button just pressed")
            compare(tabWalk(8), ["scanFolderButton", "selectAllButton", "deselectAllButton",
                                 "rowCheckbox", "rowCheckbox", "cancelButton", "trackSelectedButton", "browseButton"])
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(findChild(row(1), "rowCheckbox").activeFocus)
            tryVerify(() => row(1).isPreviewed, 2000, "the file Tab reached is previewed")
            keyClick(Qt.Key_Space)
            compare(child("selectionSummary").text, "1 file selected")
            verify(!row(1).isSelected)
            keyClick(Qt.Key_Return)
            tryCompare(child("trackingMethodSheet"), "opened", true)
        }

        function test_space_chooses_the_focused_method_and_return_tracks_with_it() {
            const a = host.writeFile("a.md", "a")
            pick([a])
            const sheet = openSheet()
            tabWalk(3)
            keyClick(Qt.Key_Space)
            compare(findChild(inSheet(sheet, "methodRow_user_toml"), "methodMark").symbol, "checkmark.circle.fill")
            verify(sheet.opened, "choosing leaves the sheet open")
            keyClick(Qt.Key_Return)
            tryCompare(host, "closed", true)
            compare(host.calls, ["user_toml " + a])
        }

        function test_space_on_the_focused_cancel_tracks_nothing() {
            const a = host.writeFile("a.md", "a")
            pick([a])
            const sheet = openSheet()
            tabWalk(5)
            verify(inSheet(sheet, "sheetCancelButton").activeFocus)
            keyClick(Qt.Key_Space)
            tryCompare(sheet, "opened", false)
            compare(host.calls, [])
        }

        function test_an_empty_window_offers_nothing_to_track() {
            compare(child("filesHeader").text, "Files (0)")
            verify(!child("selectAllButton").visible)
            verify(!child("deselectAllButton").visible)
            verify(child("noFilesPlaceholder").visible)
            verify(!child("fileList").visible)
            verify(child("noPreviewPlaceholder").visible)
            compare(child("selectionSummary").text, "No files selected")
            verify(!child("trackSelectedButton").enabled)
            compare(child("footerMethodName").text, "Frontmatter Injection")
            compare(child("footerMethodIcon").symbol, "text.badge.plus")

            keyClick(Qt.Key_Return)
            wait(50)
            verify(!child("trackingMethodSheet").opened, "Return does nothing while nothing is ticked")
            compare(host.closed, false)
        }

        function test_a_scan_lists_the_markdown_files_and_previews_the_first() {
            host.writeFile("notes/README.MD", "# Readme\r\nline two")
            host.writeFile("notes/.notes/b.md", "hidden")
            host.writeFile("notes/deep/d.MARKDOWN", "# D")
            host.writeFile("notes/plan.txt", "not markdown")
            host.answerFolder(host.path("notes"))
            mouseClick(child("scanFolderButton"))
            tryCompare(host.discovery, "fileCount", 2)
            tryCompare(host.discovery, "isScanning", false)

            compare(rowNames().sort(), ["README.MD", "d.MARKDOWN"])
            compare(child("filesHeader").text, "Files (2)")
            verify(child("selectAllButton").visible)
            compare(child("selectionSummary").text, "2 files selected")
            verify(child("trackSelectedButton").enabled)

            const first = row(0)
            verify(first.isPreviewed, "the first listed file is previewed")
            verify(!row(1).isPreviewed)
            const firstPath = host.path(first.name === "README.MD" ? "notes/README.MD" : "notes/deep/d.MARKDOWN")
            compare(child("previewPath").text, firstPath)
            compare(first.folder, firstPath.substring(0, firstPath.lastIndexOf("/")))
            tryCompare(child("previewText"), "text", first.name === "README.MD" ? "# Readme\nline two" : "# D")
        }

        function test_a_row_shows_its_size_and_date() {
            const file = host.writeSized("sized.md", 1500, "2024-03-05T10:00:00Z")
            pick([file])
            const shown = row(0)
            compare(shown.name, "sized.md")
            compare(shown.folder, host.folder)
            compare(findChild(shown, "rowSize").text, "1.5 kB")
            compare(findChild(shown, "rowDate").text, "Mar 5, 2024")
        }

        function test_unticking_a_row_changes_the_count() {
            pick([host.writeFile("a.md", "a"), host.writeFile("b.md", "b")])
            compare(child("selectionSummary").text, "2 files selected")
            compare(findChild(row(1), "rowCheckboxIcon").symbol, "checkmark.square.fill")

            mouseClick(findChild(row(1), "rowCheckbox"))
            compare(child("selectionSummary").text, "1 file selected")
            compare(findChild(row(1), "rowCheckboxIcon").symbol, "square")
            compare(findChild(row(1), "rowCheckboxIcon").color, Theme.colors.textSecondary)

            mouseClick(findChild(row(0), "rowCheckbox"))
            compare(child("selectionSummary").text, "No files selected")
            verify(!child("trackSelectedButton").enabled)

            mouseClick(child("selectAllButton"))
            compare(child("selectionSummary").text, "2 files selected")
            mouseClick(child("deselectAllButton"))
            compare(child("selectionSummary").text, "No files selected")
        }

        function test_a_link_is_greyed_and_cannot_be_ticked() {
            const real = host.writeFile("real.md", "real")
            host.writeFile("elsewhere/target.txt", "secret")
            const link = host.makeLink("x.md", "elsewhere/target.txt")
            pick([real, link])
            compare(rowNames(), ["real.md", "x.md"])
            const linked = row(1)
            verify(linked.isLink)
            verify(!linked.isSelected, "a link is listed unticked")
            verify(!findChild(linked, "rowCheckbox").enabled)
            compare(findChild(linked, "rowSymbol").symbol, "link")
            compare(child("selectionSummary").text, "1 file selected")

            mouseClick(findChild(linked, "rowCheckbox"))
            mouseClick(child("selectAllButton"))
            verify(!row(1).isSelected)
            compare(child("selectionSummary").text, "1 file selected")

            mouseClick(row(1))
            compare(child("previewPath").text, link)
            wait(100)
            compare(child("previewText").text, "", "a link's target is never read")
        }

        function test_a_tapped_row_is_previewed_and_later_files_keep_it() {
            pick([host.writeFile("a.md", "alpha"), host.writeFile("b.md", "beta")])
            tryCompare(child("previewText"), "text", "alpha")
            mouseClick(row(1))
            verify(row(1).isPreviewed)
            verify(!row(0).isPreviewed)
            tryCompare(child("previewText"), "text", "beta")

            pick([host.writeFile("c.md", "gamma"), host.path("a.md")])
            compare(rowNames(), ["a.md", "b.md", "c.md"], "a listed file is not listed again")
            compare(child("previewPath").text, host.path("b.md"))
            verify(row(1).isPreviewed)

            mouseClick(findChild(row(1), "rowCheckbox"))
            verify(!row(1).isPreviewed, "ticking the previewed row takes its highlight")
            compare(child("previewText").text, "beta", "the pane keeps its copy")
        }

        function test_the_sheet_marks_the_method_and_its_keys_cancel_and_track() {
            const a = host.writeFile("a.md", "a")
            const b = host.writeFile("b.md", "b")
            pick([a, b])
            const sheet = openSheet()
            compare(inSheet(sheet, "sheetTitle").text, "Choose Tracking Method")
            compare(inSheet(sheet, "sheetQuestion").text, "How should Marblewick track these 2 files?")

            const marks = ["frontmatter", "html_comment", "user_toml", "project_toml"].map(
                raw => findChild(inSheet(sheet, "methodRow_" + raw), "methodMark").symbol)
            compare(marks, ["checkmark.circle.fill", "circle", "circle", "circle"])
            compare(findChild(inSheet(sheet, "methodRow_frontmatter"), "methodBackground").border.width, 2)
            compare(findChild(inSheet(sheet, "methodRow_user_toml"), "methodBackground").border.width, 1)
            compare(inSheet(sheet, "hintText").text, "Survives renames/moves")
            compare(inSheet(sheet, "hintIcon").symbol, "checkmark.circle.fill")

            mouseClick(inSheet(sheet, "methodRow_user_toml"))
            compare(findChild(inSheet(sheet, "methodRow_user_toml"), "methodMark").symbol, "checkmark.circle.fill")
            compare(findChild(inSheet(sheet, "methodRow_frontmatter"), "methodMark").symbol, "circle")
            compare(inSheet(sheet, "hintText").text, "Path-based (loses tracking if moved)")
            compare(inSheet(sheet, "hintIcon").symbol, "xmark.circle.fill")
            mouseClick(inSheet(sheet, "methodRow_html_comment"))
            compare(inSheet(sheet, "hintText").text, "Survives renames/moves")
            compare(inSheet(sheet, "hintIcon").symbol, "checkmark.circle.fill")
            verify(sheet.opened, "choosing a method keeps the sheet open")

            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "opened", false)
            compare(host.calls, [], "Cancel tracks nothing")
            compare(host.closed, false, "the sheet's Escape is not the window's")
            compare(child("footerMethodName").text, "HTML Comment", "the choice outlives the sheet")

            keyClick(Qt.Key_Return)
            tryCompare(sheet, "opened", true)
            compare(findChild(inSheet(sheet, "methodRow_html_comment"), "methodMark").symbol, "checkmark.circle.fill")
            keyClick(Qt.Key_Return)
            tryCompare(host, "closed", true)
            compare(host.calls, ["html_comment " + a + "|" + b])
            verify(!sheet.opened)
        }

        function test_track_files_sends_each_method_as_chosen() {
            const a = host.writeFile("a.md", "a")
            pick([a])
            let sheet = openSheet()
            compare(inSheet(sheet, "sheetQuestion").text, "How should Marblewick track this file?")
            mouseClick(inSheet(sheet, "methodRow_user_toml"))
            mouseClick(inSheet(sheet, "sheetTrackButton"))
            tryCompare(host, "closed", true)
            compare(host.calls, ["user_toml " + a])
        }

        function test_the_question_names_the_count() {
            const cases = [
                { count: 0, question: "How should Marblewick track these 0 files?" },
                { count: 1, question: "How should Marblewick track this file?" },
                { count: 2, question: "How should Marblewick track these 2 files?" }
            ]
            for (const c of cases) {
                const sheet = createTemporaryObject(sheetComponent, root, { fileCount: c.count })
                compare(inSheet(sheet, "sheetQuestion").text, c.question, "count " + c.count)
            }
        }

        function test_a_folder_that_cannot_be_scanned_shows_the_error_until_ok() {
            pick([host.writeFile("a.md", "a")])
            host.answerFolder(host.path("missing"))
            mouseClick(child("scanFolderButton"))
            let shown = alert()
            compare(shown.title, "Error")
            compare(shown.message, "Could not scan directory")
            compare(host.discovery.fileCount, 1, "the list stays")

            mouseClick(shown.buttonItem("OK"))
            tryCompare(shown, "opened", false)
            compare(host.discovery.hasError, false)

            host.answerFolder(host.path("a.md"))
            mouseClick(child("scanFolderButton"))
            shown = alert()
            compare(shown.message, "Could not scan directory", "a later error shows the alert again")
            keyClick(Qt.Key_Escape)
            tryCompare(shown, "opened", false)
            compare(host.discovery.hasError, false)
            compare(host.closed, false, "the alert's Escape is not the window's")
        }

        function test_failed_tracking_is_told_and_the_window_stays() {
            const a = host.writeFile("a.md", "a")
            const b = host.writeFile("b.md", "b")
            pick([a, b])
            host.failTracking("disk full")
            mouseClick(findChild(openSheet(), "sheetTrackButton"))
            let shown = alert()
            verify(shown.message.startsWith("Failed to track files: "), shown.message)
            verify(shown.message.indexOf("disk full") >= 0, shown.message)
            compare(host.closed, false)
            mouseClick(shown.buttonItem("OK"))
            tryCompare(shown, "opened", false)

            host.answerTracking(0, [[a, "not allowed"], [b, "gone"]])
            mouseClick(findChild(openSheet(), "sheetTrackButton"))
            shown = alert()
            compare(shown.message, a + ": not allowed\n" + b + ": gone")
            compare(host.closed, false, "nothing registered: the window stays")
            compare(rowNames(), ["a.md", "b.md"], "tracking leaves the list as it was")
        }

        function test_without_a_root_folder_nothing_is_tracked() {
            pick([host.writeFile("a.md", "a")])
            host.forgetRootFolder()
            mouseClick(findChild(openSheet(), "sheetTrackButton"))
            compare(alert().message, "No root directory found")
            compare(host.calls, [])
            compare(host.closed, false)
        }

        function test_escape_and_cancel_close_the_window() {
            keyClick(Qt.Key_Escape)
            compare(host.closed, true)

            const other = createTemporaryObject(hostComponent, root)
            const otherView = createTemporaryObject(viewComponent, root, { discovery: other.discovery })
            mouseClick(findChild(otherView, "cancelButton"))
            compare(other.closed, true)
        }

        // No pattern is read: the window offers no field for one.
        function test_no_pattern_field_is_offered() {
            compare(findChild(view, "globField"), null)
            compare(findChild(view, "globHelpButton"), null)
        }
    }
}
