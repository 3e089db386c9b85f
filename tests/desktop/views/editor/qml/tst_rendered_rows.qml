import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 700
    height: 600

    // The editor model as the view reads it: its rows, whether they can be
    // edited, and every report the rows make, by position.
    Component {
        id: fakeModelComponent
        QtObject {
            property bool isEditable: false
            property ListModel blocks: ListModel {}
            property var calls: []
            function rowEdited(row, text) { calls.push(["rowEdited", row, text]) }
            function rowSelectionChanged(row, start, length) { calls.push(["rowSelectionChanged", row, start, length]) }
            function rowFocusChanged(row, focused) { calls.push(["rowFocusChanged", row, focused]) }
            function rowAction(row, action, first, second) { calls.push(["rowAction", row, action, first, second]) }
            property int focusedLine: -1
            function focusLastLine() { calls.push(["focusLastLine"]) }
            function focusFirstLine() { calls.push(["focusFirstLine"]) }
            function rowOfLine(line) { return -1 }
        }
    }
    Component {
        id: previewComponent
        MarkdownPreviewView { width: 600; height: 500 }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }
    Component {
        id: headingComponent
        HeadingRow { width: 500 }
    }

    function row(kind, lineIndex, displayed, extra) {
        return Object.assign({ kind: kind, lineIndex: lineIndex, endLine: lineIndex, blockContent: displayed,
                               blockPrefix: "", displayedText: displayed, headingLevel: 0, indent: 0,
                               accessibleName: "", accessibleDescription: "", accessibleRole: "text",
                               source: displayed, isFocused: false, cursorPosition: -1, isSingleLine: true },
                             extra || {})
    }

    TestCase {
        name: "RenderedRows"
        when: windowShown

        function makePreview(rows, editable) {
            const model = createTemporaryObject(fakeModelComponent, root, { isEditable: editable })
            for (const entry of rows) model.blocks.append(entry)
            const preview = createTemporaryObject(previewComponent, root, { model: model })
            verify(preview)
            preview.listView.forceLayout()
            return preview
        }
        function rowItem(preview, index) {
            // Rows added at the tail are laid out on the next polish.
            preview.listView.forceLayout()
            const item = preview.listView.itemAtIndex(index)
            verify(item, "no row at " + index)
            return item
        }
        // The row the list shows at `index` (inside its position's holder).
        function innerRow(preview, index) {
            const holder = rowItem(preview, index)
            const inner = holder.children[0].item
            verify(inner, "row " + index + " built nothing")
            return inner
        }
        function findNamed(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found) return found
            }
            return null
        }

        function test_read_only_hello_empty_world_is_three_rows_with_an_8_point_spacer() {
            const preview = makePreview([row("paragraph", 0, "Hello"), row("empty", 1, ""), row("paragraph", 2, "World")],
                                        false)
            compare(preview.listView.count, 3)
            const first = rowItem(preview, 0)
            const spacer = rowItem(preview, 1)
            const last = rowItem(preview, 2)
            compare(spacer.height, 8)
            compare(findNamed(spacer, "blockTextEdit"), null, "the spacer can't be typed into")
            compare(findNamed(spacer, "readOnlyText"), null, "the spacer shows nothing")
            // 4 points between rows, 12 around them.
            compare(first.y, 0)
            compare(spacer.y, first.height + 4)
            compare(last.y, spacer.y + 8 + 4)
            compare(first.x, 0)
            compare(preview.listView.leftMargin, 12)
            compare(preview.listView.topMargin, 12)
            compare(first.width, 600 - 24)
            // Read-only text in the body face and the text colour.
            const hello = findNamed(first, "readOnlyText")
            verify(hello)
            compare(hello.text, "Hello")
            verify(hello.readOnly)
            compare(hello.font.pixelSize, Typography.body.pixelSize)
            verify(Qt.colorEqual(hello.color, Theme.colors.text))
            compare(findNamed(first, "blockTextEdit"), null)
            compare(preview.listView.footerItem, null, "no tap area in a read-only note")
        }

        function test_an_editable_note_edits_every_paragraph_including_the_empty_one() {
            const preview = makePreview([row("paragraph", 0, "Hello"), row("paragraph", 1, ""),
                                         row("paragraph", 2, "World")], true)
            for (let i = 0; i < 3; ++i) verify(findNamed(rowItem(preview, i), "blockTextEdit"), "row " + i)
            compare(rowItem(preview, 1).height, 24, "an empty row keeps the text view's minimum height")
        }

        // A view whose model is taken away: its rows go with it, and a row
        // turned read-only on the way would lay its whole text out again
        // (seconds for a long line) as the note is let go.
        function test_rows_keep_their_fields_while_the_model_goes_away() {
            const preview = makePreview([row("paragraph", 0, "Hello"), row("paragraph", 1, "World")], true)
            const cells = [innerRow(preview, 0).cell, innerRow(preview, 1).cell]
            const spies = cells.map(cell => createTemporaryObject(spyComponent, root,
                                                                  { target: cell, signalName: "textItemChanged" }))
            preview.model = null
            compare(preview.listView.count, 0)
            compare(spies.map(spy => spy.count), [0, 0], "a row's field was rebuilt as the note closed")
            // A read-only model after it still shows read-only rows.
            const model = createTemporaryObject(fakeModelComponent, root, { isEditable: false })
            model.blocks.append(row("paragraph", 0, "Hello"))
            preview.model = model
            verify(findNamed(rowItem(preview, 0), "readOnlyText"))
            compare(findNamed(rowItem(preview, 0), "blockTextEdit"), null)
        }

        function test_the_area_below_the_rows_focuses_the_last_line() {
            const preview = makePreview([row("paragraph", 0, "Hello")], true)
            const area = preview.listView.footerItem
            verify(area)
            compare(area.height, 200)
            mouseClick(area, area.width / 2, 100)
            const calls = preview.model.calls
            compare(calls[calls.length - 1][0], "focusLastLine")
        }

        function test_rows_report_by_their_current_position() {
            const preview = makePreview([row("heading", 0, "Intro", { headingLevel: 2, blockContent: "Intro" }),
                                         row("paragraph", 1, "Some text"), row("paragraph", 2, "More")], true)
            const model = preview.model
            // The row at position 1 now shows the block of line 5.
            model.blocks.setProperty(1, "lineIndex", 5)
            const edit = findNamed(rowItem(preview, 1), "blockTextEdit")
            edit.forceActiveFocus()
            edit.cursorPosition = edit.length
            model.calls = []
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Return)
            const edits = model.calls.filter(call => call[0] === "rowEdited")
            compare(edits.length, 1)
            compare(edits[0][1], 1)
            compare(edits[0][2], "Some textx")
            const actions = model.calls.filter(call => call[0] === "rowAction")
            compare(actions.length, 1)
            compare(actions[0][1], 1)
            compare(actions[0][2], "enterPressed")
            compare(actions[0][3], 10)
            verify(model.calls.some(call => call[0] === "rowSelectionChanged" && call[1] === 1))
        }

        function test_focus_reports_carry_the_row_position() {
            const preview = makePreview([row("paragraph", 0, "a"), row("paragraph", 1, "b")], true)
            const model = preview.model
            findNamed(rowItem(preview, 0), "blockTextEdit").forceActiveFocus()
            model.calls = []
            model.blocks.setProperty(1, "isFocused", true)
            model.blocks.setProperty(1, "cursorPosition", 1)
            const second = findNamed(rowItem(preview, 1), "blockTextEdit")
            verify(second.activeFocus)
            compare(second.cursorPosition, 1)
            const focus = model.calls.filter(call => call[0] === "rowFocusChanged")
            verify(focus.some(call => call[1] === 0 && call[2] === false))
            verify(focus.some(call => call[1] === 1 && call[2] === true))
        }

        function test_a_row_whose_block_changes_kind_shows_the_new_kind() {
            const preview = makePreview([row("paragraph", 0, "# Intro"), row("paragraph", 1, "b")], true)
            const holder = rowItem(preview, 0)
            preview.model.blocks.set(0, row("heading", 0, "Intro", { headingLevel: 1, blockContent: "Intro",
                                                                    accessibleRole: "heading" }))
            compare(rowItem(preview, 0), holder, "the position keeps its holder")
            const heading = innerRow(preview, 0)
            compare(heading.level, 1)
            compare(heading.cell.textItem.font.pixelSize, 28)
            compare(heading.cell.textItem.text, "Intro")
        }

        function test_heading_faces_and_insets_data() {
            return [
                { tag: "1", level: 1, size: 28, style: Typography.title, inset: 12 },
                { tag: "2", level: 2, size: 22, style: Typography.title2, inset: 12 },
                { tag: "3", level: 3, size: 19, style: Typography.title3, inset: 8 },
                { tag: "4", level: 4, size: 18, style: Typography.headline, inset: 8 },
                { tag: "5", level: 5, size: 16, style: Typography.subheadline, inset: 8 },
                { tag: "6", level: 6, size: 15, style: Typography.caption, inset: 8 },
                { tag: "0 (as 4, inset of the lower levels)", level: 0, size: 18, style: Typography.headline, inset: 12 },
                { tag: "7 (as 4)", level: 7, size: 18, style: Typography.headline, inset: 8 },
            ]
        }
        function test_heading_faces_and_insets(data) {
            const editable = createTemporaryObject(headingComponent, root, { level: data.level, text: "Intro",
                                                                             isEditable: true })
            const field = editable.cell.textItem
            compare(field.objectName, "blockTextEdit")
            compare(field.font.pixelSize, data.size)
            compare(field.font.weight, Font.DemiBold)
            compare(editable.cell.y, data.inset)
            compare(editable.height, data.inset + editable.cell.height)

            const readOnly = createTemporaryObject(headingComponent, root, { level: data.level, text: "Intro",
                                                                             isEditable: false })
            const text = readOnly.cell.textItem
            compare(text.objectName, "readOnlyText")
            compare(text.font.pixelSize, data.style.pixelSize)
            compare(text.font.family, data.style.family)
            compare(text.font.weight, data.style.weight)
            verify(Qt.colorEqual(text.color, Theme.colors.mdHeading))
            compare(readOnly.cell.y, data.inset)
        }

        function test_a_heading_reads_its_level_and_text() {
            const heading = createTemporaryObject(headingComponent, root, { level: 2, text: "Intro" })
            compare(heading.Accessible.name, "Heading level 2: Intro")
            compare(heading.Accessible.role, Accessible.Heading)
            // The text as written, markers and all, while the row shows them hidden.
            const marked = createTemporaryObject(headingComponent, root, { level: 1, text: "Plan now",
                                                                           markdownText: "Plan **now**",
                                                                           spans: [{ start: 5, length: 3,
                                                                                     style: "bold" }] })
            compare(marked.Accessible.name, "Heading level 1: Plan **now**")
            compare(marked.cell.textItem.text, "Plan now")
            verify(EditorFormats.at(marked.cell.textItem.textDocument, 5).bold)
        }

        function test_rows_carry_the_models_accessible_texts() {
            const preview = makePreview([row("paragraph", 0, "Hello"),
                                         row("bullet", 1, "Milk", { accessibleName: "Bullet item: Milk",
                                                                    accessibleRole: "listItem",
                                                                    blockPrefix: "- ", source: "- Milk" })], false)
            compare(rowItem(preview, 1).Accessible.name, "Bullet item: Milk")
            compare(rowItem(preview, 1).Accessible.role, Accessible.ListItem)
            compare(rowItem(preview, 0).Accessible.role, Accessible.StaticText)
        }

        function test_every_kind_of_block_is_drawn_by_its_own_row() {
            const note = openNote("- a\n1. b\n- [ ] c\n> d\n> [!NOTE] e\n    code\n```\nx\n```\n[^1]: f\n"
                                  + "| a | b |\n|---|---|\n| 1 | 2 |\n![i](i.png)\n---", true)
            const kinds = ["bullet", "numbered", "checkbox", "quote", "callout", "codeLine", "code", "footnote",
                           "table", "image", "rule"]
            compare(note.preview.listView.count, kinds.length)
            for (let i = 0; i < kinds.length; ++i) {
                const inner = innerRow(note.preview, i)
                compare(inner.row.kind, kinds[i])
                compare(note.preview.kindRows[kinds[i]] !== undefined, true, kinds[i] + " has a row of its own")
            }
        }

        function test_the_background_follows_the_theme() {
            const preview = makePreview([row("paragraph", 0, "Hello")], false)
            verify(Qt.colorEqual(preview.children[0].color, Theme.colors.background))
        }

        // The view over the editor model of a note loaded with `text`.
        function openNote(text, editable) {
            const controller = EditorScreens.make()
            controller.shown()
            EditorScreens.answerLoad(text)
            // The rows show, as after Ctrl+P.
            controller.isRawSourceMode = false
            const model = controller.renderedModel
            verify(model)
            model.isEditable = editable
            const preview = createTemporaryObject(previewComponent, root, { model: model })
            verify(preview)
            preview.listView.forceLayout()
            return { controller: controller, model: model, preview: preview }
        }
        function fieldAt(preview, index) {
            const field = findNamed(rowItem(preview, index), "blockTextEdit")
            verify(field, "row " + index + " has no text view")
            return field
        }

        function test_a_read_only_note_over_the_editor_model() {
            const note = openNote("Hello\n\nWorld", false)
            compare(note.preview.listView.count, 3)
            compare(rowItem(note.preview, 1).height, 8)
            compare(findNamed(rowItem(note.preview, 0), "readOnlyText").text, "Hello")
            compare(findNamed(rowItem(note.preview, 2), "readOnlyText").text, "World")
            compare(note.preview.listView.footerItem, null)
        }

        function test_typing_in_a_row_keeps_the_lines_other_markers() {
            const note = openNote("a **b** c\nnext", true)
            const field = fieldAt(note.preview, 0)
            compare(field.text, "a b c")
            mouseClick(field, 2, field.height / 2)
            tryVerify(() => field.activeFocus)
            field.cursorPosition = 1
            keyClick(Qt.Key_X)
            compare(note.controller.content, "ax **b** c\nnext")
            compare(fieldAt(note.preview, 0).text, "ax b c")
            verify(EditorFormats.at(fieldAt(note.preview, 0).textDocument, 3).bold, "b is still shown bold")
        }

        function test_a_click_into_a_row_puts_the_caret_where_it_clicked() {
            const note = openNote("a **b** c\n- item", true)
            // Into the second row first, so the first one is taken by a click
            // while another row holds the focus.
            const item = fieldAt(note.preview, 1)
            mouseClick(item, item.width - 2, item.height / 2)
            tryVerify(() => item.activeFocus)
            const field = fieldAt(note.preview, 0)
            const afterA = field.positionToRectangle(1)
            mouseClick(field, afterA.x, afterA.y + afterA.height / 2)
            tryVerify(() => field.activeFocus)
            compare(field.cursorPosition, 1)
            keyClick(Qt.Key_X)
            compare(note.controller.content, "ax **b** c\n- item")
        }

        function test_closing_a_span_hides_its_markers_in_the_row() {
            const note = openNote("a **b*", true)
            const field = fieldAt(note.preview, 0)
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_Asterisk)
            compare(note.controller.content, "a **b**")
            compare(fieldAt(note.preview, 0).text, "a b")
        }

        function test_a_reused_row_edits_the_block_now_under_it() {
            const note = openNote("- one\n# Two", true)
            const bullet = fieldAt(note.preview, 0)
            bullet.forceActiveFocus()
            bullet.cursorPosition = bullet.length
            keyClick(Qt.Key_Return)
            compare(note.controller.content, "- one\n- \n# Two")
            compare(note.preview.listView.count, 3)
            // Position 1 showed the heading; it now holds the new item and
            // takes the focus once the edit is written.
            tryVerify(() => fieldAt(note.preview, 1).activeFocus)
            keyClick(Qt.Key_Y)
            compare(note.controller.content, "- one\n- y\n# Two")
            // The heading moved to position 2 and edits as a heading there.
            const heading = fieldAt(note.preview, 2)
            heading.forceActiveFocus()
            heading.cursorPosition = heading.length
            keyClick(Qt.Key_Z)
            compare(note.controller.content, "- one\n- y\n# Twoz")
        }

        function test_return_in_the_middle_of_a_long_note_focuses_the_new_row_and_keeps_the_view() {
            let text = ""
            for (let i = 0; i < 200; ++i) text += "## Section " + i + "\n\nParagraph " + i + " with words.\n\n- item\n\n"
            // The rows shown before the note's text reaches them, as when
            // the raw view is left for them: the whole note arrives at once.
            const controller = EditorScreens.make()
            controller.shown()
            EditorScreens.answerLoad(text)
            controller.renderedModel.isEditable = true
            const preview = createTemporaryObject(previewComponent, root, { model: controller.renderedModel })
            verify(preview)
            preview.listView.forceLayout()
            controller.isRawSourceMode = false
            const note = { controller: controller, model: controller.renderedModel, preview: preview }
            const list = note.preview.listView
            compare(list.count, 6 * 200 + 1)
            // Six rows a section: the paragraph of section 100.
            const index = 6 * 100 + 2
            list.positionViewAtIndex(index - 2, ListView.Beginning)
            const field = fieldAt(note.preview, index)
            compare(field.text, "Paragraph 100 with words.")
            const end = field.positionToRectangle(field.length)
            mouseClick(field, end.x + 1, end.y + end.height / 2)
            tryVerify(() => field.activeFocus)
            compare(field.cursorPosition, field.length)
            const top = list.contentY
            const below = rowItem(note.preview, index + 2)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_T)
            keyClick(Qt.Key_Return)
            tryVerify(() => fieldAt(note.preview, index + 1).activeFocus)
            keyClick(Qt.Key_A)
            verify(note.controller.content.indexOf("Paragraph 100 with words. t\na\n\n- item") >= 0,
                   note.controller.content.substring(note.controller.content.indexOf("Paragraph 100"), 60))
            compare(list.contentY, top, "the view stays where it was")
            compare(rowItem(note.preview, index + 3), below, "the rows below keep their delegates")
            compare(fieldAt(note.preview, index), field, "the row typed into keeps its delegate")
        }

        // Ctrl+End and Ctrl+Home reach the note's last and first lines also
        // where the list has made no row for them yet: what is typed next
        // lands there.
        function test_ctrl_end_and_ctrl_home_take_the_keys_to_the_ends_of_a_long_note() {
            let text = ""
            for (let i = 0; i < 200; ++i) text += "## Section " + i + "\n\nParagraph " + i + " with words.\n\n"
            text += "the end"
            const note = openNote(text, true)
            const list = note.preview.listView
            verify(list.itemAtIndex(list.count - 1) === null, "the last row is made only when it comes in view")
            const first = fieldAt(note.preview, 0)
            first.forceActiveFocus()
            first.cursorPosition = 3
            keyClick(Qt.Key_End, Qt.ControlModifier)
            tryVerify(() => list.itemAtIndex(list.count - 1) !== null && fieldAt(note.preview, list.count - 1).activeFocus)
            keyClick(Qt.Key_X)
            verify(note.controller.content.endsWith("the endx"), note.controller.content.slice(-20))
            verify(note.controller.content.startsWith("## Section 0\n"), note.controller.content.slice(0, 20))

            keyClick(Qt.Key_Home, Qt.ControlModifier)
            tryVerify(() => list.itemAtIndex(0) !== null && fieldAt(note.preview, 0).activeFocus)
            keyClick(Qt.Key_Y)
            verify(note.controller.content.startsWith("## ySection 0\n"), note.controller.content.slice(0, 20))
            verify(note.controller.content.endsWith("the endx"), note.controller.content.slice(-20))
        }

        // Whether the caret of the row that has the keys is inside the view.
        function caretInView(preview) {
            const focused = preview.Window.activeFocusItem
            if (!focused || focused.cursorRectangle === undefined) return false
            const caret = focused.cursorRectangle
            const top = focused.mapToItem(preview, caret.x, caret.y).y
            return top >= 0 && top + caret.height <= preview.height
        }

        // The row being typed in, scrolled one screen and two away with the
        // wheel: the keys still reach it, at its caret, and Focus Editor
        // brings it back into view with the keys still there.
        function test_the_row_typed_in_keeps_the_keys_when_it_is_scrolled_away_data() {
            return [{ tag: "one screen", screens: 1 }, { tag: "two screens", screens: 2 }]
        }
        function test_the_row_typed_in_keeps_the_keys_when_it_is_scrolled_away(data) {
            let text = ""
            for (let i = 0; i < 120; ++i) text += "Line " + i + " of the long note.\n\n"
            const note = openNote(text, true)
            const list = note.preview.listView
            const field = fieldAt(note.preview, 4)
            compare(field.text, "Line 2 of the long note.")
            mouseClick(field, 2, field.height / 2)
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_A)
            verify(note.controller.content.indexOf("Line 2 of the long note.a\n") >= 0)

            // The wheel, ten steps to a screen, over the rows.
            for (let step = 0; step < 10 * data.screens; ++step) {
                mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
            }
            tryVerify(() => list.contentY > data.screens * list.height * 0.8, 3000, "scrolled to " + list.contentY)
            verify(list.itemAtIndex(4) === null || !caretInView(note.preview), "the row is out of view")
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_C)
            verify(note.controller.content.indexOf("Line 2 of the long note.ab c\n") >= 0,
                   note.controller.content.substring(0, 80))

            // Scrolled away again, the focus elsewhere, then Focus Editor.
            for (let step = 0; step < 10 * data.screens; ++step) {
                mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
            }
            root.forceActiveFocus()
            verify(!field.activeFocus)
            note.preview.focusCaret()
            tryVerify(() => caretInView(note.preview), 3000, "Focus Editor brings the caret into view")
            keyClick(Qt.Key_D)
            verify(note.controller.content.indexOf("Line 2 of the long note.ab cd\n") >= 0,
                   note.controller.content.substring(0, 80))
        }

        // After Ctrl+End the caret's row is in view, however far the rows
        // before it were from being laid out, and typing keeps it there.
        function test_ctrl_end_and_typing_keep_the_caret_in_view() {
            let text = ""
            for (let i = 0; i < 300; ++i) {
                text += "## Section " + i + "\n\nParagraph " + i + " with enough words to wrap onto a second line "
                        + "in a view of this width, or nearly.\n\n- item " + i + "\n\n"
            }
            // The last paragraph wraps onto many lines: the caret at its end
            // lies far below the row's top.
            text += "the end" + " of a long last paragraph".repeat(120)
            const note = openNote(text, true)
            const list = note.preview.listView
            const first = fieldAt(note.preview, 0)
            first.forceActiveFocus()
            first.cursorPosition = 3
            keyClick(Qt.Key_End, Qt.ControlModifier)
            tryVerify(() => list.itemAtIndex(list.count - 1) !== null && fieldAt(note.preview, list.count - 1).activeFocus)
            tryVerify(() => caretInView(note.preview), 3000, "the caret after Ctrl+End is in view")
            // Still there once everything has settled.
            wait(200)
            verify(caretInView(note.preview), "the caret stays in view")
            const countA = (content) => content.split("a").length - 1
            const before = countA(note.controller.content)
            for (let i = 0; i < 25; ++i) {
                keyClick(Qt.Key_Return)
                keyClick(Qt.Key_A)
            }
            tryVerify(() => caretInView(note.preview), 3000, "typing keeps the caret in view")
            compare(countA(note.controller.content) - before, 25, "every key reached the note")
        }

        // The row with the caret is in view and has the keys after every
        // move the user does not make with the mouse: Ctrl+P from the raw
        // view with its caret at the end, Ctrl+End from far above with the
        // caret already on the last line, and a Return as the first key
        // after the row was scrolled away.
        function test_the_caret_row_is_in_view_and_takes_the_keys() {
            let text = ""
            for (let i = 0; i < 300; ++i) text += "## Section " + i + "\n\nParagraph " + i + " with words.\n\n"
            text += "the end"
            const controller = EditorScreens.make()
            controller.shown()
            EditorScreens.answerLoad(text)
            verify(controller.isRawSourceMode)
            controller.renderedModel.isEditable = true
            const preview = createTemporaryObject(previewComponent, root, { model: controller.renderedModel })
            verify(preview)
            const list = preview.listView
            // The raw view's caret at the note's end, then Ctrl+P.
            controller.view_selection_changed(text.length, 0)
            controller.perform_action("togglePreview")
            verify(!controller.isRawSourceMode)
            tryVerify(() => caretInView(preview), 3000, "after Ctrl+P the caret is in view")
            keyClick(Qt.Key_X)
            verify(controller.content.endsWith("the endx"), controller.content.slice(-20))

            list.positionViewAtBeginning()
            verify(!caretInView(preview), "scrolled to the top")
            keyClick(Qt.Key_End, Qt.ControlModifier)
            tryVerify(() => caretInView(preview), 3000, "after Ctrl+End the caret is in view")
            keyClick(Qt.Key_Y)
            verify(controller.content.endsWith("the endxy"), controller.content.slice(-20))

            // A row near the top typed in, scrolled away, then Return.
            list.positionViewAtBeginning()
            const field = fieldAt(preview, 2)
            compare(field.text, "Paragraph 0 with words.")
            mouseClick(field, 2, field.height / 2)
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_End)
            for (let step = 0; step < 30; ++step) mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
            tryVerify(() => !caretInView(preview), 3000, "the row is out of view")
            keyClick(Qt.Key_Return)
            tryVerify(() => caretInView(preview), 3000, "after Return the caret is in view")
            keyClick(Qt.Key_A)
            verify(controller.content.startsWith("## Section 0\n\nParagraph 0 with words.\na\n"),
                   controller.content.slice(0, 60))
        }

        function test_typing_a_heading_marker_turns_the_row_into_a_heading() {
            const note = openNote("one\n", true)
            const empty = fieldAt(note.preview, 1)
            empty.forceActiveFocus()
            keyClick(Qt.Key_NumberSign)
            keyClick(Qt.Key_Space)
            compare(note.controller.content, "one\n# ")
            const heading = innerRow(note.preview, 1)
            compare(heading.level, 1)
            tryVerify(() => fieldAt(note.preview, 1).activeFocus)
            keyClick(Qt.Key_H)
            compare(note.controller.content, "one\n# h")
            compare(fieldAt(note.preview, 1).font.pixelSize, 28)
        }

        function test_the_area_below_the_rows_puts_the_caret_at_the_end_of_the_last_line() {
            const note = openNote("one\ntwo", true)
            const area = note.preview.listView.footerItem
            mouseClick(area, area.width / 2, 50)
            tryVerify(() => fieldAt(note.preview, 1).activeFocus)
            compare(fieldAt(note.preview, 1).cursorPosition, 3)
        }

        function test_save_a_picture_of_the_rendered_note() {
            const note = openNote("# Groceries\nBuy **milk** and *bread* today\n\n## Notes\n"
                                  + "Use the `code` word and see [the site](https://example.com)\n- Eggs\n"
                                  + "```\nlet x = 1\n```", true)
            waitForRendering(note.preview)
            let saved = null
            verify(note.preview.grabToImage(function(result) {
                saved = result.saveToFile(EditorShots.folder + "/rendered_editor.png")
            }))
            tryVerify(() => saved !== null)
            verify(saved)
        }

        function test_save_a_picture_of_the_rendered_editor() {
            const preview = makePreview([
                row("heading", 0, "Groceries", { headingLevel: 1, blockContent: "Groceries" }),
                row("paragraph", 1, "Buy milk and bread today"),
                row("paragraph", 2, ""),
                row("heading", 3, "Notes", { headingLevel: 2, blockContent: "Notes" }),
                row("paragraph", 4, "Use the code word and see the site"),
                row("bullet", 5, "Eggs", { blockPrefix: "- ", source: "- Eggs" }),
                row("code", 6, "```\nlet x = 1\n```", { endLine: 8, source: "```\nlet x = 1\n```" }),
            ], true)
            waitForRendering(preview)
            let saved = null
            verify(preview.grabToImage(function(result) {
                saved = result.saveToFile(EditorShots.folder + "/rendered_rows.png")
            }))
            tryVerify(() => saved !== null)
            verify(saved)
        }
    }
}
