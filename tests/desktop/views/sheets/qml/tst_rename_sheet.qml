import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The rename sheet as the user meets it, for a note's file and for a
// folder: what a rename hands the owner, what is never handed on, the
// owner's refusal in the error line, and the buttons while it renames.
Item {
    id: root
    width: 400
    height: 500

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: sheetView
        RenameSheet {}
    }

    TestCase {
        name: "RenameSheet"
        when: windowShown

        function init() { RenameSheets.reset() }

        function open(kind, fields) {
            var state = kind === "folder" ? RenameSheets.folderSheet(fields) : RenameSheets.noteSheet(fields)
            var view = createTemporaryObject(sheetView, root, { sheet: state })
            verify(view !== null)
            view.forceActiveFocus()
            waitForRendering(view)
            return view
        }
        function item(view, name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        // The field emptied and `text` typed into it. A tab, a line break or
        // a NUL cannot be typed into a one-line field: such a text is set as
        // a paste would set it.
        function retype(view, text) {
            var field = item(view, "renameField")
            mouseClick(field)
            verify(field.activeFocus)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            if (/[\t\n\u0000]/.test(text)) {
                field.text = text
                return field
            }
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            return field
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

        function test_tab_reaches_every_control_in_order() {
            open("note", { name: "plan.md" })
            compare(tabWalk(3), ["renameCancelButton", "renameButton", "renameField"])
        }

        function test_space_and_return_press_the_focused_cancel_data() {
            return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return } ]
        }
        function test_space_and_return_press_the_focused_cancel(data) {
            var view = open("note", { name: "plan.md" })
            keyClick(Qt.Key_Tab)
            verify(item(view, "renameCancelButton").activeFocus)
            keyClick(data.key)
            compare(RenameSheets.saves, [])
            compare(RenameSheets.dismissals, 1)
        }

        function test_each_sheet_shows_its_own_texts_data() {
            return [
                { tag: "note", kind: "note", fields: { name: "plan.md" }, title: "Rename Note",
                  subtitle: "Enter a new name for \"plan.md\"", field: "plan.md", placeholder: "Filename",
                  hint: "Enter the new filename", info: true },
                { tag: "note with alias", kind: "note", fields: { name: "plan.md", alias: "Roadmap" },
                  title: "Rename Note", subtitle: "Enter a new name for \"Roadmap\"", field: "plan.md",
                  placeholder: "Filename", hint: "Enter the new filename", info: true },
                { tag: "folder", kind: "folder", fields: { name: "Projects" }, title: "Rename Folder",
                  subtitle: "Enter a new name for \"Projects\"", field: "Projects", placeholder: "Folder name",
                  hint: "Enter the new folder name", info: false },
            ]
        }
        function test_each_sheet_shows_its_own_texts(data) {
            var view = open(data.kind, data.fields)
            compare(item(view, "renameSheetTitle").text, data.title)
            compare(item(view, "renameSheetSubtitle").text, data.subtitle)
            var field = item(view, "renameField")
            compare(field.text, data.field)
            compare(field.placeholderText, data.placeholder)
            compare(field.Accessible.description, data.hint)
            verify(field.activeFocus, "the keys go to the field")
            compare(field.selectedText, data.field, "the name is selected")
            compare(item(view, "renameInfoLine").visible, data.info)
            if (data.info) compare(item(view, "renameInfoText").text, "The note's file on disk keeps its name.")
            verify(!item(view, "renameError").visible)
            compare(item(view, "renameCancelButton").text, "Cancel")
            compare(item(view, "renameButton").text, "Rename")
            verify(item(view, "renameButton").enabled)
            compare(view.width, 280)
        }

        function test_a_blank_name_disables_rename_and_return_does_nothing_data() {
            return [
                { tag: "note, empty", kind: "note", typed: "" },
                { tag: "note, spaces", kind: "note", typed: "   " },
                { tag: "folder, spaces and a line break", kind: "folder", typed: "  \n " },
            ]
        }
        function test_a_blank_name_disables_rename_and_return_does_nothing(data) {
            var view = open(data.kind, { name: "plan.md" })
            retype(view, data.typed)
            verify(!item(view, "renameButton").enabled)
            keyClick(Qt.Key_Return)
            mouseClick(item(view, "renameSheetBackground"), 4, 4)
            keyClick(Qt.Key_Return)
            mouseClick(item(view, "renameButton"))
            compare(RenameSheets.saves, [])
            compare(RenameSheets.dismissals, 0)
            verify(!item(view, "renameError").visible, "a blank name is no error")
            compare(item(view, "renameButton").text, "Rename")
        }

        function test_the_owner_gets_the_name_without_surrounding_blanks_data() {
            return [
                { tag: "note, spaces around", kind: "note", typed: "  new plan.md  ", saved: "new plan.md" },
                { tag: "note, a trailing line break", kind: "note", typed: " a b\n", saved: "a b" },
                { tag: "note, unchanged", kind: "note", typed: "plan.md", saved: "plan.md" },
                { tag: "folder, spaces around", kind: "folder", typed: "\tArchive 2024 ", saved: "Archive 2024" },
                { tag: "three dots are a name", kind: "folder", typed: "...", saved: "..." },
            ]
        }
        function test_the_owner_gets_the_name_without_surrounding_blanks(data) {
            var view = open(data.kind, { name: "plan.md" })
            var field = retype(view, data.typed)
            keyClick(Qt.Key_Return)
            compare(RenameSheets.saves, [data.saved])
            compare(field.text, data.typed, "the field keeps what was typed")
            RenameSheets.answerSave()
            compare(RenameSheets.dismissals, 1)
        }

        function test_a_name_that_is_a_path_is_refused_in_the_error_line_data() {
            return [
                { tag: "a/b", kind: "note", typed: "a/b", message: "A name cannot contain \"/\"." },
                { tag: "/", kind: "folder", typed: "/", message: "A name cannot contain \"/\"." },
                { tag: "../x", kind: "note", typed: "../x", message: "A name cannot contain \"/\"." },
                { tag: "..", kind: "note", typed: "..", message: "A name cannot be \".\" or \"..\"." },
                { tag: ". with spaces", kind: "folder", typed: "  .  ", message: "A name cannot be \".\" or \"..\"." },
                { tag: "NUL", kind: "note", typed: "a\u0000b", message: "A name cannot contain a null character." },
            ]
        }
        function test_a_name_that_is_a_path_is_refused_in_the_error_line(data) {
            var view = open(data.kind, { name: "plan.md" })
            retype(view, data.typed)
            verify(item(view, "renameButton").enabled)
            mouseClick(item(view, "renameButton"))
            compare(RenameSheets.saves, [], "nothing reaches the owner")
            var error = item(view, "renameError")
            verify(error.visible)
            compare(error.text, data.message)
            compare(error.color, Theme.colors.error)
            compare(item(view, "renameField").text, data.typed, "the input stays")
            compare(RenameSheets.dismissals, 0)
            compare(item(view, "renameButton").text, "Rename")
            verify(item(view, "renameCancelButton").enabled)
        }

        function test_the_error_line_shows_the_owners_message_until_the_next_save_data() {
            return [
                { tag: "note", kind: "note", info: true },
                { tag: "folder", kind: "folder", info: false },
            ]
        }
        function test_the_error_line_shows_the_owners_message_until_the_next_save(data) {
            var view = open(data.kind, { name: "plan.md" })
            retype(view, "taken.md")
            mouseClick(item(view, "renameButton"))
            RenameSheets.failSave("the name is taken")

            var error = item(view, "renameError")
            verify(error.visible)
            compare(error.text, "Validation error: the name is taken")
            compare(item(view, "renameInfoLine").visible, data.info)
            waitForRendering(view)
            var above = item(view, data.info ? "renameInfoLine" : "renameField")
            verify(above.mapToItem(view, 0, above.height).y <= error.mapToItem(view, 0, 0).y,
                   "the error follows " + above.objectName)
            var button = item(view, "renameButton")
            verify(error.mapToItem(view, 0, error.height).y <= button.mapToItem(view, 0, 0).y)
            compare(RenameSheets.dismissals, 0)
            compare(item(view, "renameField").text, "taken.md")
            verify(item(view, "renameButton").enabled)
            verify(item(view, "renameCancelButton").enabled)

            // Editing leaves the message; the next save clears it first.
            keyClick("x")
            verify(error.visible)
            keyClick(Qt.Key_Return)
            verify(!error.visible)
            compare(RenameSheets.saves, ["taken.md", "taken.mdx"])
            RenameSheets.answerSave()
            compare(RenameSheets.dismissals, 1)
        }

        function test_a_refusal_is_cleared_by_the_next_save() {
            var view = open("note", { name: "plan.md" })
            retype(view, "a/b")
            keyClick(Qt.Key_Return)
            verify(item(view, "renameError").visible)
            retype(view, "a-b")
            verify(item(view, "renameError").visible, "editing leaves the message")
            keyClick(Qt.Key_Return)
            verify(!item(view, "renameError").visible)
            compare(RenameSheets.saves, ["a-b"])
        }

        function test_while_renaming_the_buttons_are_off_and_nothing_more_is_sent() {
            var view = open("note", { name: "plan.md" })
            var field = retype(view, "new.md")
            keyClick(Qt.Key_Return)
            compare(RenameSheets.saves, ["new.md"])
            compare(RenameSheets.waitingSaves, 1)
            compare(item(view, "renameButton").text, "Renaming...")
            verify(!item(view, "renameButton").enabled)
            verify(!item(view, "renameCancelButton").enabled)
            verify(field.enabled, "the field stays editable")

            // Return in the field again, with other text.
            verify(field.activeFocus)
            keyClick("s")
            keyClick(Qt.Key_Return)
            mouseClick(item(view, "renameSheetBackground"), 4, 4)
            verify(!field.activeFocus, "a click outside the controls leaves the field")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Escape)
            mouseClick(item(view, "renameButton"))
            mouseClick(item(view, "renameCancelButton"))
            compare(RenameSheets.saves, ["new.md"], "one rename per press")
            compare(RenameSheets.waitingSaves, 1)
            compare(RenameSheets.dismissals, 0)

            RenameSheets.failSave("disk full")
            verify(item(view, "renameButton").enabled)
            verify(item(view, "renameCancelButton").enabled)
            compare(item(view, "renameButton").text, "Rename")
            mouseClick(item(view, "renameButton"))
            compare(RenameSheets.saves, ["new.md", "new.mds"])
            RenameSheets.answerSave()
            compare(RenameSheets.dismissals, 1)
            compare(item(view, "renameButton").text, "Rename")
        }

        // Opened, nothing clicked: what is typed replaces the name, Return
        // renames, Escape cancels.
        function test_the_keys_alone_rename_or_cancel_data() {
            return [
                { tag: "note, typed and Return", kind: "note", typed: "new plan.md", last: Qt.Key_Return,
                  saves: ["new plan.md"], dismissals: 1 },
                { tag: "folder, typed and Enter", kind: "folder", typed: "Archive", last: Qt.Key_Enter,
                  saves: ["Archive"], dismissals: 1 },
                { tag: "note, typed and Escape", kind: "note", typed: "other.md", last: Qt.Key_Escape,
                  saves: [], dismissals: 1 },
            ]
        }
        function test_the_keys_alone_rename_or_cancel(data) {
            var view = open(data.kind, { name: "plan.md" })
            for (var i = 0; i < data.typed.length; ++i) keyClick(data.typed[i])
            compare(item(view, "renameField").text, data.typed)
            keyClick(data.last)
            compare(RenameSheets.saves, data.saves)
            if (data.saves.length > 0) RenameSheets.answerSave()
            compare(RenameSheets.dismissals, data.dismissals)
        }

        function test_escape_and_cancel_close_without_renaming() {
            var view = open("folder", { name: "Projects" })
            keyClick(Qt.Key_Escape)
            compare(RenameSheets.dismissals, 1)
            mouseClick(item(view, "renameCancelButton"))
            compare(RenameSheets.dismissals, 2)
            compare(RenameSheets.saves, [])
        }
    }
}
