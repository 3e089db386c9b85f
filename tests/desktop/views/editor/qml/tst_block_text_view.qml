import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: viewComponent
        EditableTextView { width: 400 }
    }

    // A window shortcut on a formatting chord: the block takes the chord first.
    property int windowBoldShortcuts: 0
    Shortcut {
        sequence: "Ctrl+B"
        context: Qt.WindowShortcut
        onActivated: root.windowBoldShortcuts += 1
    }

    SignalSpy { id: actionSpy; signalName: "actionRequested" }
    SignalSpy { id: editSpy; signalName: "edited" }
    SignalSpy { id: selectionSpy; signalName: "selectionReported" }
    SignalSpy { id: focusSpy; signalName: "focusChangeReported" }

    TestCase {
        name: "BlockTextView"
        when: windowShown

        function make(properties) {
            const view = createTemporaryObject(viewComponent, root, Object.assign({ lineIndex: 7 }, properties || {}))
            verify(view)
            for (const spy of [actionSpy, editSpy, selectionSpy, focusSpy]) {
                spy.clear()
                spy.target = view
            }
            return view
        }
        // The view focused with the selection [start, start + length).
        function focusAt(view, start, length) {
            view.textEdit.forceActiveFocus()
            view.textEdit.select(start, start + (length || 0))
            verify(view.textEdit.activeFocus)
            actionSpy.clear()
            editSpy.clear()
            selectionSpy.clear()
        }
        function lastAction() {
            verify(actionSpy.count > 0, "no action reported")
            return actionSpy.signalArguments[actionSpy.count - 1]
        }

        function test_return_with_a_selection_reports_enter_at_its_start() {
            const view = make({ text: "Hello world again" })
            focusAt(view, 5, 3)
            keyClick(Qt.Key_Return)
            compare(actionSpy.count, 1)
            compare(lastAction()[0], 7)
            compare(lastAction()[1], "enterPressed")
            compare(lastAction()[2], 5)
            compare(view.textEdit.text, "Hello world again", "the selected text stays")
            compare(editSpy.count, 0)
        }

        function test_shift_return_reports_a_soft_line_break_at_the_caret() {
            const view = make({ text: "Hello" })
            focusAt(view, 2)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            compare(actionSpy.count, 1)
            compare(lastAction()[1], "softLineBreak")
            compare(lastAction()[2], 2)
            compare(view.textEdit.text, "Hello")
        }

        function test_return_in_a_block_of_several_lines_breaks_the_line() {
            const view = make({ text: "Hello", isSingleLine: false })
            focusAt(view, 2)
            keyClick(Qt.Key_Return)
            compare(actionSpy.count, 0)
            compare(view.textEdit.text, "He\nllo")
            compare(editSpy.count, 1)
            compare(editSpy.signalArguments[0][0], 7)
            compare(editSpy.signalArguments[0][1], "He\nllo")
        }

        function test_backspace_at_the_start_with_a_selection_deletes_it() {
            const view = make({ text: "Hello" })
            focusAt(view, 0, 3)
            keyClick(Qt.Key_Backspace)
            compare(actionSpy.count, 0)
            compare(view.textEdit.text, "lo")
            compare(editSpy.count, 1)
            compare(editSpy.signalArguments[0][1], "lo")
        }

        function test_backspace_at_the_start_merges_with_the_block_above() {
            const view = make({ text: "Hello" })
            focusAt(view, 0)
            keyClick(Qt.Key_Backspace)
            compare(actionSpy.count, 1)
            compare(lastAction()[1], "backspaceAtStart")
            compare(view.textEdit.text, "Hello")
            compare(editSpy.count, 0)
        }

        function test_delete_reports_only_at_the_end() {
            const view = make({ text: "Hello" })
            focusAt(view, 2)
            keyClick(Qt.Key_Delete)
            compare(actionSpy.count, 0)
            compare(view.textEdit.text, "Helo")
            focusAt(view, 4)
            keyClick(Qt.Key_Delete)
            compare(actionSpy.count, 1)
            compare(lastAction()[1], "deleteAtEnd")
            compare(view.textEdit.text, "Helo")
        }

        function test_up_moves_to_the_previous_block_only_from_position_0() {
            const view = make({ text: "Hello" })
            focusAt(view, 3)
            keyClick(Qt.Key_Up)
            compare(actionSpy.count, 0, "Up at 3 is the text's own")
            focusAt(view, 0, 2)
            keyClick(Qt.Key_Up)
            compare(actionSpy.count, 0, "Up with a selection is the text's own")
            focusAt(view, 0)
            keyClick(Qt.Key_Up)
            compare(actionSpy.count, 1)
            compare(lastAction()[1], "moveToPreviousBlock")
        }

        function test_down_moves_to_the_next_block_only_from_the_end() {
            const view = make({ text: "Hello" })
            focusAt(view, 3)
            keyClick(Qt.Key_Down)
            compare(actionSpy.count, 0)
            focusAt(view, 5)
            keyClick(Qt.Key_Down)
            compare(actionSpy.count, 1)
            compare(lastAction()[1], "moveToNextBlock")
        }

        function test_tab_indents_and_shift_tab_outdents_without_typing() {
            const view = make({ text: "Hello" })
            focusAt(view, 2)
            keyClick(Qt.Key_Tab)
            compare(actionSpy.count, 1)
            compare(lastAction()[1], "indent")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(actionSpy.count, 2)
            compare(lastAction()[1], "outdent")
            compare(view.textEdit.text, "Hello", "no tab character typed")
            verify(view.textEdit.activeFocus, "the focus stays in the block")
        }

        function test_formatting_chords_report_the_selection_data() {
            return [
                { tag: "Ctrl+B at the caret", key: Qt.Key_B, modifiers: Qt.ControlModifier, start: 2, length: 0,
                  action: "toggleBold" },
                { tag: "Ctrl+I", key: Qt.Key_I, modifiers: Qt.ControlModifier, start: 1, length: 3,
                  action: "toggleItalic" },
                { tag: "Ctrl+Shift+S", key: Qt.Key_S, modifiers: Qt.ControlModifier | Qt.ShiftModifier, start: 0,
                  length: 5, action: "toggleStrikethrough" },
                { tag: "Ctrl+Shift+C", key: Qt.Key_C, modifiers: Qt.ControlModifier | Qt.ShiftModifier, start: 6,
                  length: 5, action: "toggleCode" },
                { tag: "Ctrl+K", key: Qt.Key_K, modifiers: Qt.ControlModifier, start: 6, length: 5,
                  action: "insertLink" },
            ]
        }
        function test_formatting_chords_report_the_selection(data) {
            const view = make({ text: "Hello world" })
            focusAt(view, data.start, data.length)
            keyClick(data.key, data.modifiers)
            compare(actionSpy.count, 1)
            compare(lastAction()[1], data.action)
            compare(lastAction()[2], data.start)
            compare(lastAction()[3], data.length)
            compare(view.textEdit.text, "Hello world")
        }

        function test_a_block_chord_is_not_taken_by_the_windows_shortcut() {
            const view = make({ text: "Hello" })
            focusAt(view, 1, 2)
            root.windowBoldShortcuts = 0
            keyClick(Qt.Key_B, Qt.ControlModifier)
            compare(actionSpy.count, 1)
            compare(root.windowBoldShortcuts, 0)
        }

        function test_ctrl_c_and_ctrl_s_are_passed_on() {
            const view = make({ text: "Hello world" })
            focusAt(view, 0, 5)
            keyClick(Qt.Key_S, Qt.ControlModifier)
            compare(actionSpy.count, 0, "Ctrl+S without Shift is the application's save")
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(actionSpy.count, 0)
            // The copy reached the clipboard: pasting it at the end repeats it.
            view.textEdit.cursorPosition = view.textEdit.length
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(view.textEdit.text, "Hello worldHello")
            compare(editSpy.count, 1)
            compare(editSpy.signalArguments[0][1], "Hello worldHello")
        }

        function test_without_listeners_the_block_keys_are_still_swallowed() {
            const view = make({ text: "Hello" })
            actionSpy.target = null
            focusAt(view, 2)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Tab)
            compare(view.textEdit.text, "Hello")
        }

        function test_height_is_the_content_height_at_least_24() {
            const empty = make({ text: "" })
            compare(empty.height, 24)
            const lines = make({ text: "one", isSingleLine: false })
            const single = lines.height
            lines.text = "one\ntwo\nthree\nfour"
            verify(lines.height > single, "grows with its lines")
            verify(lines.height >= lines.textEdit.contentHeight)
        }

        function test_a_slow_caller_never_undoes_the_typed_text() {
            const view = make({ text: "abc" })
            focusAt(view, 3)
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Y)
            compare(editSpy.count, 2)
            compare(editSpy.signalArguments[1][1], "abcxy")
            compare(view.pendingEditText, "abcxy")
            // The caller catches up with the first keystroke only.
            view.text = "abcx"
            compare(view.textEdit.text, "abcxy")
            compare(view.pendingEditText, "abcxy")
            compare(view.textEdit.cursorPosition, 5)
            // Then with both: nothing is pending any more.
            view.text = "abcxy"
            compare(view.textEdit.text, "abcxy")
            compare(view.pendingEditText, null)
            // A text from outside now replaces the view's, reported as no edit.
            view.text = "ab"
            compare(view.textEdit.text, "ab")
            compare(view.textEdit.cursorPosition, 2, "the caret clamped to the new end")
            compare(editSpy.count, 2)
        }

        function test_a_caller_answering_the_edit_at_once_shows_its_text() {
            const view = make({ text: "a **b*" })
            // Closing the bold span hides its markers.
            view.edited.connect(function(line, text) { if (text === "a **b**") view.text = "a b" })
            focusAt(view, 6)
            keyClick(Qt.Key_Asterisk)
            compare(view.textEdit.text, "a b")
            compare(view.pendingEditText, null)
            compare(view.textEdit.cursorPosition, 3)
            compare(editSpy.count, 1)
        }

        function test_a_replaced_text_reports_no_edit_and_no_selection() {
            const view = make({ text: "Hello world" })
            focusAt(view, 8, 3)
            view.text = "Hi"
            compare(editSpy.count, 0)
            compare(selectionSpy.count, 0)
            compare(view.textEdit.selectionStart, 2)
            compare(view.textEdit.selectionEnd, 2)
            // The user's own moves are reported, once each.
            view.textEdit.select(0, 1)
            verify(selectionSpy.count >= 1)
            const last = selectionSpy.signalArguments[selectionSpy.count - 1]
            compare(last[0], 7)
            compare(last[1], 0)
            compare(last[2], 1)
        }

        function test_paste_inserts_plain_text_only() {
            const view = make({ text: "ab" })
            focusAt(view, 1)
            EditorScreens.copyHtml("<b>Bold</b> <i>move</i>", "Bold move")
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(view.textEdit.text, "aBold moveb")
            compare(editSpy.count, 1)
            compare(editSpy.signalArguments[0][1], "aBold moveb")
            verify(!EditorScreens.storedBold(view.textEdit.textDocument, 2), "no bold stored in the characters")
        }

        function test_paste_replaces_the_selection() {
            const view = make({ text: "Hello world" })
            focusAt(view, 6, 5)
            EditorScreens.copyHtml("<p style='color:red'>there</p>", "there")
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(view.textEdit.text, "Hello there")
        }

        function test_focus_data() {
            return [
                { tag: "past the end", position: 100, caret: 10 },
                { tag: "none", position: -1, caret: 10 },
                { tag: "inside", position: 2, caret: 2 },
                { tag: "start", position: 0, caret: 0 },
            ]
        }
        function test_focus(data) {
            const view = make({ text: "0123456789", cursorPosition: data.position })
            verify(!view.textEdit.activeFocus)
            view.isFocused = true
            verify(view.textEdit.activeFocus)
            compare(view.textEdit.cursorPosition, data.caret)
            compare(focusSpy.count, 1)
            compare(focusSpy.signalArguments[0][0], true)
            compare(selectionSpy.count, 0, "placing the caret is the view's own move")
        }

        function test_a_view_made_focused_takes_the_focus() {
            const view = make({ text: "Hello", isFocused: true, cursorPosition: 3 })
            tryVerify(() => view.textEdit.activeFocus)
            compare(view.textEdit.cursorPosition, 3)
        }

        function test_losing_the_focus_is_reported() {
            const first = make({ text: "one" })
            const other = createTemporaryObject(viewComponent, root, { text: "two", y: 100 })
            first.textEdit.forceActiveFocus()
            focusSpy.clear()
            other.isFocused = true
            compare(focusSpy.count, 1)
            compare(focusSpy.signalArguments[0][0], false)
            // isFocused turning false never gives the focus away by itself.
            other.isFocused = false
            verify(other.textEdit.activeFocus)
        }

        function test_the_selection_outlives_the_focus() {
            const view = make({ text: "Hello world" })
            focusAt(view, 6, 5)
            const other = createTemporaryObject(viewComponent, root, { text: "two", y: 100 })
            other.textEdit.forceActiveFocus()
            verify(!view.textEdit.activeFocus)
            compare(view.textEdit.selectionStart, 6)
            compare(view.textEdit.selectionEnd, 11)
            compare(selectionSpy.count, 0, "losing the focus selects nothing new")
        }

        function test_spans_are_laid_over_the_displayed_text() {
            const view = make({ text: "a b c", spans: [{ start: 2, length: 1, style: "bold" }] })
            const bold = EditorFormats.at(view.textEdit.textDocument, 2)
            verify(bold.bold, "the span is bold")
            compare(Object.keys(EditorFormats.at(view.textEdit.textDocument, 0)).length, 0, "plain stays plain")
            view.spans = [{ start: 4, length: 1, style: "italic" }]
            verify(!EditorFormats.at(view.textEdit.textDocument, 2).bold)
            verify(EditorFormats.at(view.textEdit.textDocument, 4).italic)
        }

        function test_defaults_and_colours() {
            const view = make({ text: "x" })
            compare(view.pendingEditText, null, "the first text is no edit")
            compare(view.textEdit.textFormat, TextEdit.PlainText)
            compare(view.font.pixelSize, 17)
            verify(Qt.colorEqual(view.textEdit.color, Theme.colors.text))
            const p = Theme.colors.primary
            verify(Qt.colorEqual(view.textEdit.selectionColor, Qt.rgba(p.r, p.g, p.b, 0.3)))
        }
    }
}
