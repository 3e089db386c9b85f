import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: screenComponent
        NoteEditorScreen {
            width: 800
            height: 600
        }
    }

    Component {
        id: rawComponent
        HighlightedMarkdownEditor {
            width: 600
            height: 400
        }
    }

    SignalSpy { id: editedSpy; signalName: "edited" }
    SignalSpy { id: highlightSpy; signalName: "highlighted" }

    TestCase {
        name: "NoteEditorScreen"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name) return item
            const children = item.children
            if (!children) return null
            for (let i = 0; i < children.length; ++i) {
                const found = findNamed(children[i], name)
                if (found) return found
            }
            return null
        }

        // A screen over a fresh controller, loaded with `text`.
        function openScreen(text) {
            const controller = EditorScreens.make()
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            verify(screen)
            EditorScreens.answerLoad(text)
            compare(controller.isLoading, false)
            return screen
        }

        function area(screen) { return screen.rawEditor.textArea }

        // A notice nobody asked for comes up under the user's typing, a
        // bar below the text: every key typed on, a space, a Return, Tab
        // and Escape among them, stays with the text and presses none of
        // its buttons, however long the typing pauses; a click on its
        // button answers it, and the keys stay with the text.
        function test_a_notice_that_comes_up_by_itself_leaves_every_typed_key_with_the_text_data() {
            return [
                { tag: "an autosave's Error", alert: "noteEditorErrorAlert", gone: false, button: "OK",
                  shown: c => c.showActionErrorAlert },
                { tag: "the file deleted", alert: "noteEditorFileGoneAlert", gone: true, button: "Cancel",
                  shown: c => c.showFileGone },
            ]
        }
        function test_a_notice_that_comes_up_by_itself_leaves_every_typed_key_with_the_text(data) {
            const screen = openScreen("milk")
            if (data.gone) EditorScreens.watchMissingFile()
            const text = area(screen)
            text.forceActiveFocus()
            text.cursorPosition = 4
            keyClick(Qt.Key_Space)
            keyClick("m")
            screen.controller.save_now()
            EditorScreens.failSave(data.gone)
            const alert = findChild(screen, data.alert)
            verify(alert)
            tryCompare(alert, "visible", true)
            verify(text.activeFocus, "it took no keys as it showed")
            for (const key of ["0", "1", Qt.Key_Space, "x", Qt.Key_Return, "y", Qt.Key_Tab, Qt.Key_Escape]) {
                keyClick(key)
            }
            compare(screen.controller.content, "milk m01 x\ny\t")
            // A long pause (the autosave's 90 s), then the typing goes on.
            ViewClock.advance(90 * 1000)
            EditorScreens.advanceClock(90 * 1000)
            for (const key of [Qt.Key_Space, "z", Qt.Key_Return]) keyClick(key)
            compare(screen.controller.content, "milk m01 x\ny\t z\n")
            verify(text.activeFocus, "the text keeps the keys")
            verify(alert.visible, "no key pressed a button")
            verify(data.shown(screen.controller))

            // Below the text, over none of it.
            tryVerify(() => alert.mapToItem(screen, 0, 0).y
                            >= screen.rawEditor.mapToItem(screen, 0, 0).y + screen.rawEditor.height, 3000,
                      "below the text")
            waitForRendering(screen)
            mouseClick(alert.buttonItem(data.button))
            tryVerify(() => !data.shown(screen.controller))
            tryCompare(alert, "visible", false)
            verify(text.activeFocus, "the click left the keys with the text")
            keyClick("!")
            compare(screen.controller.content, "milk m01 x\ny\t z\n!")
            verify(screen.controller.hasUnsavedChanges, "the text is still unsaved, and still here")
        }

        // A note Ctrl+N made: in either view the caret goes to the line
        // below its heading, and what was typed while it was made goes in
        // there, then what is typed next.
        function test_a_new_note_takes_the_keys_below_its_heading_data() {
            return [{ tag: "raw", raw: true }, { tag: "rendered", raw: false }]
        }
        function test_a_new_note_takes_the_keys_below_its_heading(data) {
            const screen = openScreen("# Untitled\n\n")
            screen.controller.isRawSourceMode = data.raw
            waitForRendering(screen)
            screen.startTypingAtEnd("EN")
            tryVerify(() => screen.Window.activeFocusItem && screen.Window.activeFocusItem.cursorRectangle !== undefined,
                      3000, "a text has the keys")
            keyClick("D")
            keyClick(Qt.Key_Space)
            keyClick("w")
            compare(screen.controller.content, "# Untitled\n\nEND w")
        }

        // View > Focus Editor in the raw view: the caret's line scrolled
        // back into view, the keys at the caret.
        function test_focus_editor_brings_the_raw_caret_back_into_view() {
            let text = ""
            for (let i = 0; i < 200; ++i) text += "Line " + i + " of the long note.\n"
            const screen = openScreen(text)
            const field = area(screen)
            field.forceActiveFocus()
            field.cursorPosition = text.indexOf("\n", text.indexOf("Line 2 "))
            keyClick("a")
            const flick = screen.rawEditor.contentItem
            flick.contentY = flick.contentHeight - flick.height
            root.forceActiveFocus()
            const caretShown = () => {
                const caret = field.cursorRectangle
                const top = field.mapToItem(flick, caret.x, caret.y).y
                return top >= 0 && top + caret.height <= flick.height
            }
            verify(!caretShown(), "scrolled away")
            screen.focusText()
            tryVerify(caretShown, 3000, "the caret is in view")
            keyClick("b")
            verify(screen.controller.content.indexOf("Line 2 of the long note.ab\n") >= 0)
        }

        // The note read again after another program wrote into the line
        // being typed in: the next keys land where the caret stood in the
        // text, after the other program's words, never inside them.
        function test_a_reload_keeps_the_caret_at_its_place_in_the_text_data() {
            return [{ tag: "raw", raw: true }, { tag: "rendered", raw: false }]
        }
        function test_a_reload_keeps_the_caret_at_its_place_in_the_text(data) {
            const screen = openScreen("# Untitled\n\nalpha beta")
            screen.controller.isRawSourceMode = data.raw
            waitForRendering(screen)
            screen.startTypingAtEnd("")
            keyClick("!")
            screen.controller.save_now()
            EditorScreens.answerSave(4)
            compare(screen.controller.content, "# Untitled\n\nalpha beta!")
            screen.controller.file_changed_on_disk()
            EditorScreens.answerLoad("# Untitled\ntheir line\n\nalpha THEIR WORDS beta!")
            compare(screen.controller.content, "# Untitled\ntheir line\n\nalpha THEIR WORDS beta!")
            // The line's row takes the keys (a new row: once it has its place).
            tryVerify(() => screen.Window.activeFocusItem && screen.Window.activeFocusItem.text !== undefined
                      && screen.Window.activeFocusItem.text.indexOf("THEIR WORDS") >= 0, 3000, "the caret's line has the keys")
            keyClick(Qt.Key_Space)
            keyClick("e")
            compare(screen.controller.content, "# Untitled\ntheir line\n\nalpha THEIR WORDS beta! e")
        }

        function test_the_loaded_note_is_shown_and_titled() {
            const screen = openScreen("# Groceries\nmilk")
            compare(area(screen).text, "# Groceries\nmilk")
            compare(findNamed(screen, "noteEditorTitle").text, "Groceries")
            verify(!findNamed(screen, "noteEditorSave").enabled)
            verify(!findNamed(screen, "noteEditorLoadError").visible)
        }

        function test_ten_fast_keystrokes_update_ten_times_and_highlight_once() {
            const screen = openScreen("milk")
            const editor = screen.rawEditor
            editedSpy.target = editor
            editedSpy.clear()
            highlightSpy.target = editor.highlighter
            highlightSpy.clear()
            area(screen).forceActiveFocus()
            area(screen).cursorPosition = 4
            EditorKeys.clicks(area(screen), ", eggs! **")
            compare(editedSpy.count, 10)
            compare(screen.controller.content, "milk, eggs! **")
            compare(highlightSpy.count, 0)
            tryCompare(highlightSpy, "count", 1)
        }

        function test_the_text_documents_own_undo_is_off_and_ctrl_z_reaches_the_screens_history() {
            const screen = openScreen("milk")
            verify(!screen.rawEditor.rawDocument.undo_redo_enabled())
            EditorScreens.advanceClock(1000)
            area(screen).forceActiveFocus()
            area(screen).cursorPosition = 4
            EditorKeys.clicks(area(screen), "!")
            compare(screen.controller.content, "milk!")
            verify(screen.controller.canUndo)

            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(area(screen).text, "milk")
            compare(screen.controller.content, "milk")
            verify(screen.controller.canRedo)
            keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
            compare(area(screen).text, "milk!")
            verify(!screen.controller.canRedo)
        }

        // Keys, Enter and a paste reach the note as the edits they are: a
        // note of CR LF lines keeps them, a no-break space stays one, and
        // undoing every step gives back the loaded text.
        function test_typing_keeps_the_notes_line_ends_and_characters() {
            const screen = openScreen("one\r\ntwo\u00a0words\r\nthree")
            const text = area(screen)
            compare(screen.rawEditor.rawDocument.text(), "one\ntwo\u00a0words\nthree")
            EditorScreens.advanceClock(1000)
            text.forceActiveFocus()
            text.cursorPosition = 3
            EditorKeys.clicks(text, "!")
            keyClick(Qt.Key_Return)
            compare(screen.controller.content, "one!\r\n\r\ntwo\u00a0words\r\nthree")
            EditorScreens.advanceClock(1000)
            text.cursorPosition = text.length
            EditorScreens.copyHtml("<p>a</p><p>b</p>", "a\nb\n")
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(screen.controller.content, "one!\r\n\r\ntwo\u00a0words\r\nthreea\r\nb\r\n")
            EditorScreens.advanceClock(1000)
            for (let i = 0; i < 10 && screen.controller.canUndo; ++i) keyClick(Qt.Key_Z, Qt.ControlModifier)
            verify(!screen.controller.canUndo)
            compare(screen.controller.content, "one\r\ntwo\u00a0words\r\nthree")
            compare(screen.rawEditor.rawDocument.text(), "one\ntwo\u00a0words\nthree")
            verify(!screen.controller.hasUnsavedChanges)
        }

        function test_ctrl_b_bolds_the_selection_and_keeps_it_selected_then_ctrl_s_saves() {
            const screen = openScreen("buy milk")
            const text = area(screen)
            text.forceActiveFocus()
            text.select(4, 8)
            keyClick(Qt.Key_B, Qt.ControlModifier)
            compare(text.text, "buy **milk**")
            compare(text.selectedText, "milk")
            verify(findNamed(screen, "noteEditorSave").enabled)

            keyClick(Qt.Key_S, Qt.ControlModifier)
            compare(EditorScreens.saveCount(), 1)
            compare(EditorScreens.savedText(0), "buy **milk**")
            EditorScreens.answerSave(4)
            compare(screen.controller.hasUnsavedChanges, false)
            tryCompare(screen.controller, "savedTextVisible", true)
            tryCompare(findNamed(screen, "noteEditorSavedText"), "opacity", 1)
        }

        function test_ctrl_i_in_the_text_slants_the_selection() {
            const screen = openScreen("buy milk")
            const text = area(screen)
            text.forceActiveFocus()
            text.select(4, 8)
            keyClick(Qt.Key_I, Qt.ControlModifier)
            compare(text.text, "buy *milk*")
            compare(text.selectedText, "milk")
            compare(screen.controller.content, "buy *milk*")
        }

        function test_ctrl_k_in_the_text_makes_a_link_rather_than_deleting_the_line() {
            const screen = openScreen("see docs here")
            const text = area(screen)
            text.forceActiveFocus()
            text.select(4, 8)
            keyClick(Qt.Key_K, Qt.ControlModifier)
            compare(text.text, "see [docs](url) here")
            compare(text.selectedText, "url")
        }

        function test_a_paste_of_styled_html_inserts_its_plain_characters() {
            const screen = openScreen("")
            const text = area(screen)
            text.forceActiveFocus()
            EditorScreens.copyHtml("<b>bold</b> and <i>slanted</i>", "bold and slanted")
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(text.text, "bold and slanted")
            compare(screen.controller.content, "bold and slanted")
            verify(!EditorScreens.storedBold(text.textDocument, 1))
        }

        function test_a_failed_load_shows_the_error_and_nothing_can_be_typed() {
            const controller = EditorScreens.make()
            const screen = createTemporaryObject(screenComponent, root, { controller: controller })
            EditorScreens.failLoad()
            verify(findNamed(screen, "noteEditorLoadError").visible)
            verify(area(screen).readOnly)
            verify(!findNamed(screen, "noteEditorSave").enabled)
        }

        // In rendered mode a click anywhere below the last block, just under
        // it or far down the empty page, puts the caret at its end: what is
        // typed next lands there.
        function test_a_click_below_the_rendered_text_types_at_its_end_data() {
            return [
                { tag: "just below the last block", below: 30 },
                { tag: "far down the empty page", below: 360 },
                { tag: "a second click, the caret already there", below: 360, twice: true },
            ]
        }
        function test_a_click_below_the_rendered_text_types_at_its_end(data) {
            const screen = openScreen("Hello\nWorld")
            screen.controller.isRawSourceMode = false
            const rendered = findNamed(screen, "renderedEditor")
            tryVerify(() => rendered.visible && rendered.listView.count === 2)
            rendered.listView.forceLayout()
            const last = rendered.listView.itemAtIndex(1)
            const bottom = last.mapToItem(rendered, 0, last.height).y
            verify(bottom + data.below < rendered.height, "the click lands inside the view")
            mouseClick(rendered, rendered.width / 2, bottom + data.below)
            if (data.twice) mouseClick(rendered, rendered.width / 2, bottom + data.below)
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Y)
            tryCompare(screen.controller, "content", "Hello\nWorldxy")
        }

        function test_outside_text_keeps_or_applies_the_selection() {
            const editor = createTemporaryObject(rawComponent, root, { text: "hello world" })
            const text = editor.textArea
            text.select(6, 11)
            // The same text: nothing is put in, not even the selection.
            editor.selectionToApplyStart = 0
            editor.selectionToApplyLength = 3
            editor.text = "hello world"
            compare(text.selectionStart, 6)
            compare(text.selectionEnd, 11)
            // New text comes with the selection to apply.
            editor.text = "hello there world"
            compare(text.selectionStart, 0)
            compare(text.selectionEnd, 3)
            // Past the end: clamped to it.
            editor.selectionToApplyStart = 100
            editor.text = "hi"
            compare(text.selectionStart, 2)
            compare(text.selectionEnd, 2)
            // None to apply: the view's own, clamped to the new text.
            text.select(0, 2)
            editor.selectionToApplyStart = -1
            editor.text = "h"
            compare(text.selectionStart, 0)
            compare(text.selectionEnd, 1)
        }
    }
}
