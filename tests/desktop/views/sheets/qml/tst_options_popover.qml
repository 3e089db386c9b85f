import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The sidebar's add and files menus as the pointer meets them: each row
// signals its own entry once per click, wherever on the row it lands; only
// the row under the pointer is lit; both menus keep their width; each row
// tells assistive technology what it does.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: menuView
        OptionsPopover { x: 20; y: 20 }
    }

    TestCase {
        name: "OptionsPopover"
        when: windowShown

        function open(menu) {
            var view = createTemporaryObject(menuView, root, { menu: menu })
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function row(view, name) {
            var found = findChild(view, name)
            verify(found !== null, name)
            return found
        }
        function spies(view) {
            var made = {}
            for (const signalName of ["addNote", "addFolder", "trackFiles", "mirrorFiles"]) {
                made[signalName] = createTemporaryObject(signalSpy, root, { target: view, signalName: signalName })
            }
            return made
        }
        function counts(made) {
            var heard = {}
            for (const name in made) heard[name] = made[name].count
            return heard
        }

        Component { id: signalSpy; SignalSpy {} }

        function test_a_click_signals_its_entry_once_wherever_it_lands_data() {
            return [
                { tag: "new note on its text", menu: "add", row: "newNoteEntry", at: "text", heard: "addNote" },
                { tag: "new note beside its text", menu: "add", row: "newNoteEntry", at: "beside", heard: "addNote" },
                { tag: "new folder at its padding", menu: "add", row: "newFolderEntry", at: "padding", heard: "addFolder" },
                { tag: "track files beside its text", menu: "files", row: "trackFilesEntry", at: "beside", heard: "trackFiles" },
                { tag: "mirror files on its text", menu: "files", row: "mirrorFilesEntry", at: "text", heard: "mirrorFiles" },
                { tag: "mirror files at its padding", menu: "files", row: "mirrorFilesEntry", at: "padding", heard: "mirrorFiles" }
            ]
        }
        function test_a_click_signals_its_entry_once_wherever_it_lands(data) {
            var view = open(data.menu)
            var heard = spies(view)
            var entry = row(view, data.row)
            var label = findChild(entry, "optionsRowLabel")
            // The text's own width ends well before the row's.
            verify(label.contentWidth + 40 < entry.width)
            var x = data.at === "text" ? label.x + label.contentWidth / 2 + entry.leftPadding
                  : data.at === "beside" ? entry.width - 12 : entry.width - 2
            var y = data.at === "padding" ? 1 : entry.height / 2
            mouseClick(entry, x, y)
            var expected = { addNote: 0, addFolder: 0, trackFiles: 0, mirrorFiles: 0 }
            expected[data.heard] = 1
            compare(counts(heard), expected)
            // The menu stays as it was: closing is its owner's business.
            verify(view.visible)
            compare(entry.visible, true)
        }

        function test_only_the_row_under_the_pointer_is_lit_data() {
            return [ { tag: "add", first: "newNoteEntry", second: "newFolderEntry" },
                     { tag: "files", first: "trackFilesEntry", second: "mirrorFilesEntry" } ]
        }
        function test_only_the_row_under_the_pointer_is_lit(data) {
            var view = open(data.tag)
            var first = row(view, data.first)
            var second = row(view, data.second)
            var firstFill = findChild(first, "optionsRowFill")
            var secondFill = findChild(second, "optionsRowFill")
            // Nothing is lit as the menu opens.
            compare(firstFill.color.a, 0)
            compare(secondFill.color.a, 0)

            mouseMove(first, first.width / 2, first.height / 2)
            tryCompare(first, "hovered", true)
            compare(second.hovered, false)
            fuzzyCompare(firstFill.color.a, 0.1, 0.01)
            fuzzyCompare(firstFill.color.r, Theme.colors.primary.r, 0.01)
            compare(secondFill.color.a, 0)

            // Across the divider onto the second row.
            var divider = findChild(view, "optionsPopoverDivider")
            mouseMove(divider, divider.width / 2, 0)
            mouseMove(second, second.width / 2, second.height / 2)
            tryCompare(second, "hovered", true)
            compare(first.hovered, false)
            compare(firstFill.color.a, 0)
            fuzzyCompare(secondFill.color.a, 0.1, 0.01)

            mouseMove(root, root.width - 5, root.height - 5)
            tryCompare(second, "hovered", false)
            compare(secondFill.color.a, 0)
        }

        function test_both_menus_are_140_wide_with_the_divider_between_their_rows_data() {
            return [ { tag: "add", first: "newNoteEntry", second: "newFolderEntry" },
                     { tag: "files", first: "trackFilesEntry", second: "mirrorFilesEntry" } ]
        }
        function test_both_menus_are_140_wide_with_the_divider_between_their_rows(data) {
            var view = open(data.tag)
            compare(view.width, 140)
            var first = row(view, data.first)
            var second = row(view, data.second)
            var divider = findChild(view, "optionsPopoverDivider")
            // 4 of padding on each side, rows as wide as the rest.
            compare(first.mapToItem(view, 0, 0).x, 4)
            compare(first.width, 132)
            compare(second.width, 132)
            compare(first.mapToItem(view, 0, 0).y, 4)
            verify(divider.mapToItem(view, 0, 0).y >= first.mapToItem(view, 0, 0).y + first.height)
            verify(second.mapToItem(view, 0, 0).y >= divider.mapToItem(view, 0, 0).y + divider.height)
            compare(view.height, second.mapToItem(view, 0, 0).y + second.height + 4)
        }

        function test_rows_read_their_labels_and_tell_what_they_do_data() {
            return [
                { tag: "new note", menu: "add", row: "newNoteEntry", label: "New Note", name: "Create new note" },
                { tag: "new folder", menu: "add", row: "newFolderEntry", label: "New Folder", name: "Create new folder" },
                { tag: "track files", menu: "files", row: "trackFilesEntry", label: "Track Files", name: "Track existing files" },
                { tag: "mirror files", menu: "files", row: "mirrorFilesEntry", label: "Mirror Files",
                  name: "Mirror files from another location" }
            ]
        }
        function test_rows_read_their_labels_and_tell_what_they_do(data) {
            var view = open(data.menu)
            var entry = row(view, data.row)
            compare(findChild(entry, "optionsRowLabel").text, data.label)
            compare(entry.Accessible.name, data.name)
            compare(entry.Accessible.role, Accessible.Button)
        }
    }
}
