import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The alias sheet as the user meets it: the hint, the switch and the
// preview follow the typed text without its outer spaces while the preview
// shows it as typed; what a save hands the owner; a failed save keeps the
// sheet open with its sentence; Return, Escape and the buttons during a
// save send and close nothing.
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
        NoteAliasSheet {}
    }
    Component {
        id: galleryPage
        NoteAliasSheetGalleryPage { width: 600; height: 500 }
    }

    TestCase {
        name: "NoteAliasSheet"
        when: windowShown

        function init() { AliasSheets.reset() }

        function open(fields) {
            var view = createTemporaryObject(sheetView, root, { sheet: AliasSheets.sheetFor(fields) })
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
        function typeIntoField(view, text) {
            var field = item(view, "aliasField")
            mouseClick(field)
            verify(field.activeFocus)
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            return field
        }
        // What the user sees below the field: the hint alone, or the
        // switch and the preview.
        function shown(view) {
            return {
                hint: item(view, "aliasEmptyHint").visible,
                switchShown: item(view, "showFilenameSwitch").visible,
                preview: item(view, "aliasPreview").visible ? item(view, "aliasPreview").text : null
            }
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
            open({ name: "Plan.md", alias: "Roadmap" })
            compare(tabWalk(4), ["showFilenameSwitch", "aliasCancelButton", "aliasSaveButton", "aliasField"])
        }

        function test_space_and_return_turn_the_focused_switch_data() {
            return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return } ]
        }
        function test_space_and_return_turn_the_focused_switch(data) {
            var view = open({ name: "Plan.md", alias: "Roadmap", stored: false })
            var toggle = item(view, "showFilenameSwitch")
            keyClick(Qt.Key_Tab)
            verify(toggle.activeFocus)
            keyClick(data.key)
            verify(toggle.checked)
            compare(item(view, "aliasPreview").text, "Shows: \"Roadmap (Plan.md)\"")
            compare(AliasSheets.saves, [], "the key turns the switch and saves nothing")
        }

        function test_a_click_on_the_switch_leaves_the_keys_in_the_field() {
            var view = open({ name: "Plan.md", alias: "Roadmap" })
            var field = item(view, "aliasField")
            verify(field.activeFocus)
            mouseClick(item(view, "showFilenameSwitch"))
            verify(field.activeFocus)
        }

        function test_a_note_without_alias_or_choice_opens_empty_and_saves_no_alias() {
            var view = open({ name: "Plan.md" })
            compare(item(view, "aliasSheetTitle").text, "Edit Alias")
            compare(item(view, "aliasSheetSubtitle").text, "Set a display name for \"Plan.md\"")
            compare(item(view, "aliasField").text, "")
            compare(item(view, "aliasField").placeholderText, "Display name")
            compare(item(view, "aliasEmptyHint").text, "Leave empty to use the filename.")
            compare(shown(view), { hint: true, switchShown: false, preview: null })
            verify(item(view, "aliasField").activeFocus, "the keys go to the field")
            verify(!item(view, "aliasError").visible)

            mouseClick(item(view, "aliasSaveButton"))
            compare(AliasSheets.saves, [{ alias: null, showFilename: true }])
            AliasSheets.answerSave()
            compare(AliasSheets.dismissals, 1)
        }

        // Opened, nothing clicked: the typed alias and Return save it,
        // Escape leaves.
        function test_the_keys_alone_save_or_cancel_data() {
            return [
                { tag: "typed and Return", last: Qt.Key_Return, saves: [{ alias: "Work", showFilename: true }] },
                { tag: "typed and Escape", last: Qt.Key_Escape, saves: [] },
            ]
        }
        function test_the_keys_alone_save_or_cancel(data) {
            var view = open({ name: "Plan.md" })
            for (var i = 0; i < 4; ++i) keyClick("Work"[i])
            compare(item(view, "aliasField").text, "Work")
            keyClick(data.last)
            compare(AliasSheets.saves, data.saves)
            if (data.saves.length > 0) AliasSheets.answerSave()
            compare(AliasSheets.dismissals, 1)
        }

        function test_the_hint_and_switch_follow_the_trimmed_text_and_the_preview_keeps_it_data() {
            return [
                { tag: "spaces only", typed: "   ", hint: true, preview: null, saved: null },
                { tag: "spaces around a word", typed: "  Work ", hint: false,
                  preview: "Shows: \"  Work  (Plan.md)\"", saved: "Work" },
                { tag: "a plain word", typed: "Roadmap", hint: false, preview: "Shows: \"Roadmap (Plan.md)\"",
                  saved: "Roadmap" },
            ]
        }
        function test_the_hint_and_switch_follow_the_trimmed_text_and_the_preview_keeps_it(data) {
            var view = open({ name: "Plan.md" })
            var field = typeIntoField(view, data.typed)
            compare(field.text, data.typed, "the field keeps what was typed")
            compare(shown(view), { hint: data.hint, switchShown: !data.hint, preview: data.preview })

            keyClick(Qt.Key_Return)
            compare(AliasSheets.saves, [{ alias: data.saved, showFilename: true }])
        }

        function test_the_switch_decides_whether_the_preview_names_the_file() {
            var view = open({ id: "note-7", name: "Plan.md", alias: "Roadmap", stored: false })
            compare(item(view, "aliasField").text, "Roadmap")
            var toggle = item(view, "showFilenameSwitch")
            verify(toggle.visible)
            verify(!toggle.checked, "the stored choice")
            compare(toggle.text, "Display filename")
            compare(item(view, "aliasPreview").text, "Shows: \"Roadmap\"")

            mouseClick(toggle)
            verify(toggle.checked)
            compare(item(view, "aliasPreview").text, "Shows: \"Roadmap (Plan.md)\"")

            mouseClick(item(view, "aliasSaveButton"))
            compare(AliasSheets.saves, [{ alias: "Roadmap", showFilename: true }])
            AliasSheets.answerSave()
            verify(AliasSheets.storedShowFilename("note-7"))
        }

        function test_a_stored_choice_that_is_no_boolean_opens_with_the_switch_on_data() {
            return [
                { tag: "a word", stored: "yes" },
                { tag: "a number", stored: 0 },
                { tag: "empty", stored: "" },
            ]
        }
        function test_a_stored_choice_that_is_no_boolean_opens_with_the_switch_on(data) {
            var view = open({ id: "note-8", name: "Plan.md", alias: "Roadmap", stored: data.stored })
            verify(item(view, "showFilenameSwitch").checked)
            compare(item(view, "aliasPreview").text, "Shows: \"Roadmap (Plan.md)\"")
        }

        function test_a_failed_save_keeps_the_sheet_open_with_its_sentence() {
            var view = open({ name: "Plan.md" })
            typeIntoField(view, "Work")
            mouseClick(item(view, "aliasSaveButton"))
            compare(item(view, "aliasSaveButton").text, "Saving...")
            AliasSheets.failSave()

            compare(AliasSheets.dismissals, 0)
            var error = item(view, "aliasError")
            verify(error.visible)
            compare(error.text, "Please check your input and try again.")
            compare(error.color, Theme.colors.error)
            compare(item(view, "aliasField").text, "Work", "the input stays")
            compare(item(view, "aliasSaveButton").text, "Save")
            verify(item(view, "aliasSaveButton").enabled)
            verify(item(view, "aliasCancelButton").enabled)

            // Trying again first clears the sentence.
            mouseClick(item(view, "aliasSaveButton"))
            verify(!error.visible)
            compare(AliasSheets.saves.length, 2)
            AliasSheets.answerSave()
            compare(AliasSheets.dismissals, 1)
        }

        function test_return_escape_and_the_buttons_do_nothing_while_a_save_runs() {
            var view = open({ name: "Plan.md" })
            var field = typeIntoField(view, "Work")
            keyClick(Qt.Key_Return)
            compare(AliasSheets.saves, [{ alias: "Work", showFilename: true }])
            compare(AliasSheets.waitingSaves, 1)
            compare(item(view, "aliasSaveButton").text, "Saving...")
            verify(!item(view, "aliasSaveButton").enabled)
            verify(!item(view, "aliasCancelButton").enabled)

            // Return in the field again, with other text.
            verify(field.activeFocus)
            keyClick("s")
            keyClick(Qt.Key_Return)
            // Return and Escape on the sheet itself.
            mouseClick(item(view, "aliasSheetBackground"), 4, 4)
            verify(!field.activeFocus, "a click outside the controls leaves the field")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Escape)
            mouseClick(item(view, "aliasSaveButton"))
            mouseClick(item(view, "aliasCancelButton"))
            compare(AliasSheets.saves.length, 1, "nothing more was sent")
            compare(AliasSheets.waitingSaves, 1)
            compare(AliasSheets.dismissals, 0)

            AliasSheets.answerSave()
            compare(AliasSheets.dismissals, 1)
            compare(AliasSheets.saves.length, 1)
        }

        function test_escape_and_cancel_close_without_saving() {
            var view = open({ name: "Plan.md", alias: "Roadmap" })
            keyClick(Qt.Key_Escape)
            compare(AliasSheets.dismissals, 1)
            mouseClick(item(view, "aliasCancelButton"))
            compare(AliasSheets.dismissals, 2)
            compare(AliasSheets.saves, [])
        }
        // The gallery's page draws its host's sheet, status and last
        // announcement, and hands the typed id to its open.
        function test_the_gallery_page_shows_its_hosts_sheet_and_opens_typed_ids() {
            var opened = []
            var host = {
                sheet: AliasSheets.sheetFor({ name: "Plan.md", alias: "Roadmap", stored: false }),
                status: "",
                lastAnnouncement: "noteShowFilename_note-1 = false",
                open: function(id) { opened.push(id) }
            }
            var page = createTemporaryObject(galleryPage, root, { host: host })
            verify(page !== null)
            waitForRendering(page)
            var sheet = item(page, "galleryAliasSheet")
            verify(sheet.visible)
            compare(item(sheet, "aliasPreview").text, "Shows: \"Roadmap\"")
            compare(item(page, "galleryAliasAnnouncement").text, "noteShowFilename_note-1 = false")
            verify(!item(page, "galleryAliasStatus").visible)

            mouseClick(item(page, "galleryAliasNoteId"))
            for (var i = 0; i < 2; ++i) keyClick("n")
            keyClick(Qt.Key_Return)
            mouseClick(item(page, "galleryAliasOpen"))
            compare(opened, ["nn", "nn"])
        }
    }
}
