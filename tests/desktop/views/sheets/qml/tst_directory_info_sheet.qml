import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The folder details sheet as the user meets it, over a stand-in for its
// state: nothing below the title until the first load ends, the rows of a
// root and of a nested folder, the path from the root, a failed load with
// "Try Again", and Done and Escape handing the dismissal to the owner.
Item {
    id: root
    width: 520
    height: 420

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }
    function allNamed(item, name, found) {
        if (item.objectName === name) found.push(item)
        for (var i = 0; i < item.children.length; ++i) allNamed(item.children[i], name, found)
        if (item.contentItem && item.contentItem !== item) allNamed(item.contentItem, name, found)
        return found
    }

    // What DirectoryInfoState offers the sheet; `answer` and `fail` end the
    // load that `load` started, as the provider's answers would.
    Component {
        id: stateMaker
        QtObject {
            property string directoryId: "dir-3"
            property string name: "Drafts"
            property string created: "Mar 5, 2024, 10:20 AM"
            property string updated: "Jul 5, 2024, 11:20 AM"
            property bool isRoot: false
            property string parentId: "dir-2"
            property bool showsParentId: true
            property int noteCount: 0
            property int subdirectoryCount: 0
            property var path: []
            property bool hasLoaded: false
            property string error: ""
            property bool hasError: false
            property int loads: 0
            property int dismissals: 0

            function load() {
                loads += 1
                error = ""
                hasError = false
            }
            function dismiss() { dismissals += 1 }
            function answer(notes, folders, entries) {
                noteCount = notes
                subdirectoryCount = folders
                path = entries
                hasLoaded = true
            }
            function fail(message) {
                error = message
                hasError = true
                hasLoaded = true
            }
        }
    }

    Component {
        id: sheetView
        DirectoryInfoSheet {}
    }

    readonly property var nestedPath: [
        { id: "root-1", name: "Notes", depth: 0, isCurrent: false },
        { id: "dir-2", name: "Projects", depth: 1, isCurrent: false },
        { id: "dir-3", name: "Drafts", depth: 2, isCurrent: true },
    ]

    TestCase {
        name: "DirectoryInfoSheet"
        when: windowShown

        function open(fields) {
            var state = createTemporaryObject(stateMaker, root, fields || {})
            var view = createTemporaryObject(sheetView, root, { sheet: state })
            verify(view !== null)
            view.forceActiveFocus()
            return view
        }
        function item(view, name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        function shownList(view) {
            var list = item(view, "directoryInfoList")
            tryCompare(item(view, "directoryInfoContent"), "opacity", 1)
            verify(list.visible)
            return list
        }
        function pathRows(view) { return allNamed(item(view, "directoryInfoPath"), "directoryInfoPathRow", []) }

        function test_nothing_shows_below_the_title_until_the_first_load_ends() {
            var view = open()
            compare(view.sheet.loads, 1)
            compare(item(view, "directoryInfoTitle").text, "Directory Info")
            verify(item(view, "directoryInfoDone").visible)
            var content = item(view, "directoryInfoContent")
            compare(content.opacity, 0)
            verify(!item(view, "directoryInfoList").visible)
            tryCompare(item(view, "directoryInfoError"), "visible", false)
            compare(content.opacity, 0)

            view.sheet.answer(3, 1, root.nestedPath)
            shownList(view)
            compare(item(view, "directoryInfoNotes").value, "3")
            compare(item(view, "directoryInfoSubdirectories").value, "1")
        }

        function test_a_folder_two_levels_down_shows_its_path_from_the_root() {
            var view = open()
            view.sheet.answer(2, 0, root.nestedPath)
            shownList(view)
            compare(item(view, "directoryInfoName").value, "Drafts")
            compare(item(view, "directoryInfoCreated").value, "Mar 5, 2024, 10:20 AM")
            compare(item(view, "directoryInfoUpdated").value, "Jul 5, 2024, 11:20 AM")
            verify(!item(view, "directoryInfoType").visible)
            compare(item(view, "directoryInfoId").value, "dir-3")
            verify(item(view, "directoryInfoId").isMonospace)
            var parentRow = item(view, "directoryInfoParentId")
            verify(parentRow.visible)
            compare(parentRow.value, "dir-2")
            verify(parentRow.isMonospace)

            var rows = pathRows(view)
            compare(rows.length, 3)
            var names = ["Notes", "Projects", "Drafts"]
            for (var depth = 0; depth < 3; ++depth) {
                var row = rows[depth]
                var indents = allNamed(row, "directoryInfoPathIndent", [])
                compare(indents.length, depth, "indents at " + depth)
                for (var i = 0; i < indents.length; ++i) compare(indents[i].text, "  ")
                compare(childNamed(row, "directoryInfoPathArrow").visible, depth > 0, "arrow at " + depth)
                var label = childNamed(row, "directoryInfoPathName")
                compare(label.text, names[depth])
                verify(Qt.colorEqual(label.color, depth === 2 ? Theme.colors.primary : Theme.colors.text),
                       "colour at " + depth)
            }
            // Deeper rows start further in.
            verify(childNamed(rows[2], "directoryInfoPathName").mapToItem(view, 0, 0).x
                   > childNamed(rows[1], "directoryInfoPathName").mapToItem(view, 0, 0).x)
        }

        function test_a_root_folder_data() {
            return [
                { tag: "empty parent id", parentId: "" },
                { tag: "its own parent", parentId: "root-1" },
                { tag: "\"root\" parent id", parentId: "root" },
            ]
        }
        function test_a_root_folder(data) {
            var view = open({ directoryId: "root-1", name: "Notes", isRoot: true, parentId: data.parentId,
                              showsParentId: false })
            view.sheet.answer(0, 4, [{ id: "root-1", name: "Notes", depth: 0, isCurrent: true }])
            shownList(view)
            verify(item(view, "directoryInfoType").visible)
            var type = item(view, "directoryInfoTypeValue")
            compare(type.text, "Root Directory")
            verify(Qt.colorEqual(type.color, Theme.colors.primary))
            verify(!item(view, "directoryInfoParentId").visible)
            var rows = pathRows(view)
            compare(rows.length, 1)
            compare(allNamed(rows[0], "directoryInfoPathIndent", []).length, 0)
            verify(!childNamed(rows[0], "directoryInfoPathArrow").visible)
            verify(Qt.colorEqual(childNamed(rows[0], "directoryInfoPathName").color, Theme.colors.primary))
        }

        function test_no_path_section_without_a_path() {
            var view = open()
            view.sheet.answer(0, 0, [])
            shownList(view)
            verify(!item(view, "directoryInfoPath").visible)
            compare(item(view, "directoryInfoNotes").value, "0")
            compare(item(view, "directoryInfoSubdirectories").value, "0")
        }

        function test_a_failed_load_shows_the_error_and_try_again_loads_with_the_old_counts_shown() {
            var view = open()
            view.sheet.answer(4, 2, root.nestedPath)
            shownList(view)
            view.sheet.load()
            view.sheet.fail("Could not read your notes.")
            var error = item(view, "directoryInfoError")
            tryCompare(error, "visible", true)
            verify(!item(view, "directoryInfoList").visible)
            compare(childNamed(error, "errorHeading").text, "Something went wrong")
            compare(childNamed(error, "errorMessage").text, "Could not read your notes.")

            var loadsBefore = view.sheet.loads
            var retry = childNamed(error, "errorRetry")
            compare(retry.text, "Try Again")
            mouseClick(retry)
            compare(view.sheet.loads, loadsBefore + 1)
            // The list is back at once, with what the last load found.
            var list = item(view, "directoryInfoList")
            verify(list.visible)
            compare(item(view, "directoryInfoNotes").value, "4")
            compare(pathRows(view).length, 3)
            compare(item(view, "directoryInfoContent").opacity, 1)
        }

        function test_done_and_escape_hand_the_dismissal_to_the_owner() {
            var view = open()
            mouseClick(item(view, "directoryInfoDone"))
            compare(view.sheet.dismissals, 1)
            keyClick(Qt.Key_Escape)
            compare(view.sheet.dismissals, 2)
            // Before anything loaded, and without closing itself.
            verify(view.visible)
        }

        function test_tab_reaches_done_and_space_presses_it() {
            var view = open()
            var done = item(view, "directoryInfoDone")
            keyClick(Qt.Key_Tab)
            verify(done.activeFocus)
            keyClick(Qt.Key_Space)
            compare(view.sheet.dismissals, 1)
        }

        function test_every_showing_loads_again() {
            var state = createTemporaryObject(stateMaker, root)
            state.answer(1, 0, root.nestedPath)
            var first = createTemporaryObject(sheetView, root, { sheet: state })
            compare(state.loads, 1)
            first.destroy()
            createTemporaryObject(sheetView, root, { sheet: state })
            compare(state.loads, 2)
            var other = createTemporaryObject(stateMaker, root)
            var view = createTemporaryObject(sheetView, root, { sheet: state })
            view.sheet = other
            compare(other.loads, 1)
        }

        function test_a_long_folder_name_is_cut_in_the_middle_and_shown_whole_on_hover() {
            var longName = "A folder with a very long name that cannot fit in one row of the sheet at all, "
                       + "so it is cut in the middle"
            var view = open({ name: longName })
            view.sheet.answer(0, 0, [{ id: "root-1", name: "Notes", depth: 0, isCurrent: false },
                                     { id: "dir-3", name: longName, depth: 1, isCurrent: true }])
            shownList(view)
            var label = childNamed(pathRows(view)[1], "directoryInfoPathName")
            compare(label.text, longName)
            compare(label.elide, Text.ElideMiddle)
            verify(label.truncated)
            mouseMove(label, label.width / 2, label.height / 2)
            var tip = label.toolTip
            tryCompare(tip, "visible", true)
            compare(tip.text, longName)
        }
    }
}
