import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 700
    height: 600

    Component {
        id: previewComponent
        MarkdownPreviewView { width: 600; height: 500 }
    }

    TestCase {
        name: "CodeTableRows"
        when: windowShown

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
            // The rows' positioners lay out before the first frame.
            waitForRendering(preview)
            return { controller: controller, model: model, preview: preview }
        }
        function rowItem(preview, index) {
            preview.listView.forceLayout()
            const item = preview.listView.itemAtIndex(index)
            verify(item, "no row at " + index)
            return item
        }
        function innerRow(preview, index) {
            const inner = rowItem(preview, index).children[0].item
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
        function findAllNamed(item, name, found) {
            found = found || []
            if (!item) return found
            if (item.objectName === name) found.push(item)
            for (let i = 0; i < item.children.length; ++i) findAllNamed(item.children[i], name, found)
            return found
        }
        function cellTexts(item, name) {
            return findAllNamed(item, name).map(cell => cell.text)
        }

        function test_a_table_shows_three_columns_from_a_two_cell_header() {
            const note = openNote("| A | B |\n| --- | --- |\n| 1 | 2 | 3 |", false)
            compare(note.preview.listView.count, 1)
            const table = innerRow(note.preview, 0)
            const grid = findNamed(table, "tableGrid")
            verify(grid.visible)
            compare(cellTexts(grid, "tableHeaderCell"), ["A", "B", ""])
            compare(cellTexts(grid, "tableBodyCell"), ["1", "2", "3"])
            for (const cell of findAllNamed(grid, "tableHeaderCell").concat(findAllNamed(grid, "tableBodyCell")))
                compare(cell.horizontalAlignment, TextEdit.AlignLeft)
            // The three columns share the line: each cell starts past the last.
            const headers = findAllNamed(grid, "tableHeaderCell")
            verify(headers[1].x >= headers[0].x + headers[0].width)
            verify(headers[2].x >= headers[1].x + headers[1].width)
            verify(headers[2].x + headers[2].width <= grid.width)
            verify(Qt.colorEqual(grid.color, Theme.colors.backgroundSecondary))
            verify(Qt.colorEqual(findNamed(grid, "tableSeparator").color, Theme.colors.separator))
        }

        function test_table_cells_take_their_columns_alignment_and_inline_styles() {
            const note = openNote("| a | **b** | c |\n|:---|:---:|---:|\n| 1 | **x** | 3 |", false)
            const grid = findNamed(innerRow(note.preview, 0), "tableGrid")
            const header = findAllNamed(grid, "tableHeaderCell")
            const body = findAllNamed(grid, "tableBodyCell")
            compare(header.map(cell => cell.horizontalAlignment),
                    [TextEdit.AlignLeft, TextEdit.AlignHCenter, TextEdit.AlignRight])
            compare(body.map(cell => cell.horizontalAlignment),
                    [TextEdit.AlignLeft, TextEdit.AlignHCenter, TextEdit.AlignRight])
            // The markers are gone, the bold stays.
            compare(header[1].text, "b")
            compare(body[1].text, "x")
            verify(EditorFormats.at(body[1].textDocument, 0).bold)
            verify(Qt.colorEqual(header[0].color, Theme.colors.text))
            verify(Qt.colorEqual(body[0].color, Theme.colors.textSecondary))
        }

        function test_an_escaped_pipe_shows_inside_its_cell() {
            const note = openNote("| a \\| b | c |\n|---|---|\n| x | y |", false)
            const grid = findNamed(innerRow(note.preview, 0), "tableGrid")
            compare(cellTexts(grid, "tableHeaderCell"), ["a | b", "c"])
        }

        function test_a_table_click_opens_the_source_with_the_caret_at_the_end() {
            const text = "intro\n| A | B |\n|---|---|\n| 1 | 2 |\nafter"
            const note = openNote(text, true)
            const table = innerRow(note.preview, 1)
            const grid = findNamed(table, "tableGrid")
            compare(grid.Accessible.name, "Markdown table")
            compare(grid.Accessible.description, "Double tap to edit source")
            mouseClick(grid, grid.width / 2, grid.height / 2)
            tryVerify(() => table.sourceTextItem !== null && table.sourceTextItem.activeFocus)
            const source = table.sourceTextItem
            compare(source.text, "| A | B |\n|---|---|\n| 1 | 2 |")
            compare(source.cursorPosition, source.length)
            compare(note.model.focusedLine, 1)
            verify(!grid.visible)
            compare(source.font.family, Typography.face("SpaceMono-Regular", 17).family)

            // The formatting chords do nothing in the source.
            keyClick(Qt.Key_B, Qt.ControlModifier)
            keyClick(Qt.Key_I, Qt.ControlModifier)
            compare(note.controller.content, text)
            compare(table.sourceTextItem.text, "| A | B |\n|---|---|\n| 1 | 2 |")

            // Return breaks the line in the source: only the table's lines
            // change, and the note gains one.
            keyClick(Qt.Key_Return)
            compare(note.controller.content, "intro\n| A | B |\n|---|---|\n| 1 | 2 |\n\nafter")
            verify(table.sourceTextItem && table.sourceTextItem.activeFocus, "the source keeps the focus")

            // Another row takes the focus: the grid is back.
            const after = findNamed(rowItem(note.preview, note.preview.listView.count - 1), "blockTextEdit")
            mouseClick(after, 2, after.height / 2)
            tryVerify(() => after.activeFocus)
            tryVerify(() => findNamed(innerRow(note.preview, 1), "tableGrid").visible)
            compare(innerRow(note.preview, 1).sourceTextItem, null)
        }

        function test_typing_in_the_table_source_rewrites_only_its_lines() {
            const note = openNote("intro\n| A | B |\n|---|---|\n| 1 | 2 |\nafter", true)
            const table = innerRow(note.preview, 1)
            table.beginSourceEditing()
            tryVerify(() => table.sourceTextItem !== null && table.sourceTextItem.activeFocus)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_9)
            compare(note.controller.content, "intro\n| A | B |\n|---|---|\n| 1 | 9 |\nafter")
            compare(table.sourceTextItem.text, "| A | B |\n|---|---|\n| 1 | 9 |")
        }

        function test_a_read_only_table_takes_no_click() {
            const note = openNote("| A | B |\n|---|---|\n| 1 | 2 |", false)
            const table = innerRow(note.preview, 0)
            const grid = findNamed(table, "tableGrid")
            compare(grid.Accessible.name, "Markdown table")
            compare(grid.Accessible.description, "")
            mouseClick(grid, grid.width / 2, grid.height / 2)
            wait(0)
            verify(grid.visible)
            compare(table.sourceTextItem, null)
            compare(note.model.focusedLine, -1)
        }

        function test_the_code_language_label() {
            const data = [
                { text: "```yaml\na: 1\n```", label: "yaml", code: "a: 1" },
                { text: "````js\nlet a\n````", label: "js", code: "let a" },
                { text: "```\nplain\n```", label: "", code: "plain" },
            ]
            for (const entry of data) {
                const note = openNote(entry.text, false)
                const code = innerRow(note.preview, 0)
                const label = findNamed(code, "codeLanguageLabel")
                compare(label.visible, entry.label !== "", entry.text)
                if (entry.label !== "") {
                    const labelText = findNamed(code, "codeLanguageText")
                    compare(labelText.text, entry.label)
                    verify(Qt.colorEqual(labelText.color, Theme.colors.textTertiary))
                    verify(Qt.colorEqual(label.color, Theme.colors.backgroundTertiary))
                    verify(findNamed(code, "codeArea").y > label.y + label.height - 1, "the label is above the code")
                }
                const shown = findNamed(code, "readOnlyCode")
                compare(shown.text, entry.code)
                verify(Qt.colorEqual(shown.color, Theme.colors.mdCode))
                verify(Qt.colorEqual(findNamed(code, "codeArea").color, Theme.colors.mdCodeBackground))
                compare(shown.font.family, Typography.face("SpaceMono-Regular", 17).family)
            }
        }

        function test_typing_in_a_code_block_keeps_its_fences_as_written() {
            const note = openNote("before\n````js\nlet a\n````\nafter", true)
            const code = innerRow(note.preview, 1)
            const field = code.textItem
            verify(field)
            compare(field.text, "let a")
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_X)
            compare(note.controller.content, "before\n````js\nlet ax\n````\nafter")
            // Return breaks the line inside the code; the chords do nothing.
            keyClick(Qt.Key_Return)
            compare(note.controller.content, "before\n````js\nlet ax\n\n````\nafter")
            keyClick(Qt.Key_B, Qt.ControlModifier)
            compare(note.controller.content, "before\n````js\nlet ax\n\n````\nafter")
        }

        // A code block far longer than a screen is held as the raw view
        // holds a long note, its lines grouped into blocks: typing, Return
        // and Backspace at its start, middle and end write the code as
        // typed, every other line byte for byte.
        function test_a_long_code_block_is_held_in_grouped_blocks_and_edits_as_typed() {
            let lines = []
            for (let i = 0; i < 3000; ++i) lines.push("let value" + i + " = " + (i * 7))
            const code = lines.join("\n")
            const text = "before\n```js\n" + code + "\n```\nafter"
            const note = openNote(text, true)
            const row = innerRow(note.preview, 1)
            const field = row.textItem
            verify(field)
            const blocks = EditorItems.blockCount(field.textDocument)
            verify(blocks > 0 && blocks <= 3000 / 8, "its lines are grouped, not a block each: " + blocks)
            compare(field.length, code.length)
            field.forceActiveFocus()
            const middle = code.indexOf("let value1500 ")
            const cases = [
                { name: "start", at: 0, typed: "x" + code },
                { name: "middle", at: middle + 3, typed: code.slice(0, middle + 3) + "x" + code.slice(middle + 3) },
                { name: "end", at: code.length, typed: code + "x" },
            ]
            for (const c of cases) {
                field.cursorPosition = c.at
                keyClick(Qt.Key_X)
                compare(note.controller.content, "before\n```js\n" + c.typed + "\n```\nafter", c.name)
                keyClick(Qt.Key_Return)
                keyClick(Qt.Key_Backspace)
                keyClick(Qt.Key_Backspace)
                compare(note.controller.content, text, c.name + ": Return and two Backspaces")
            }
        }

        // A click anywhere in the code block's area, its padding too, puts
        // the caret in the code, at the nearest place: what is typed next
        // lands there, not in the row that had the keys before.
        function test_a_click_on_a_code_blocks_padding_puts_the_caret_in_its_code() {
            const note = openNote("before\n```\nlet a\nlet b\n```\nafter", true)
            const before = findNamed(rowItem(note.preview, 0), "blockTextEdit")
            const code = innerRow(note.preview, 1)
            const area = findNamed(code, "codeArea")
            verify(area)
            const clicks = [
                { name: "the top left corner", x: 3, y: 3, typed: "before\n```\nxlet a\nlet b\n```\nafter" },
                { name: "the bottom right corner", x: area.width - 3, y: area.height - 3,
                  typed: "before\n```\nxlet a\nlet by\n```\nafter" },
                { name: "the right of the first line", x: area.width - 3, y: 12,
                  typed: "before\n```\nxlet az\nlet by\n```\nafter" },
            ]
            const keys = [Qt.Key_X, Qt.Key_Y, Qt.Key_Z]
            for (let i = 0; i < clicks.length; ++i) {
                before.forceActiveFocus()
                tryVerify(() => before.activeFocus)
                mouseClick(area, clicks[i].x, clicks[i].y)
                tryVerify(() => code.textItem && code.textItem.activeFocus, 3000, clicks[i].name)
                keyClick(keys[i])
                compare(note.controller.content, clicks[i].typed, clicks[i].name)
            }
        }

        function test_an_unclosed_code_block_stays_open_when_edited() {
            const note = openNote("# T\n```sh\necho hi", true)
            const field = innerRow(note.preview, 1).textItem
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_Exclam)
            compare(note.controller.content, "# T\n```sh\necho hi!")
        }

        function test_the_keys_at_a_sources_edges_leave_its_lines_whole() {
            const text = "para\n```js\na\nb\n```\nmid\n| A | B |\n|---|---|\n| 1 | 2 |\nend"
            const note = openNote(text, true)
            const code = innerRow(note.preview, 1).textItem
            code.forceActiveFocus()
            code.cursorPosition = 0
            keyClick(Qt.Key_Backspace)
            compare(note.controller.content, text)
            code.cursorPosition = code.length
            keyClick(Qt.Key_Delete)
            compare(note.controller.content, text)
            const table = innerRow(note.preview, 3)
            table.beginSourceEditing()
            tryVerify(() => table.sourceTextItem !== null && table.sourceTextItem.activeFocus)
            keyClick(Qt.Key_Delete)
            compare(note.controller.content, text)
            table.sourceTextItem.cursorPosition = 0
            keyClick(Qt.Key_Backspace)
            compare(note.controller.content, text)
            // Up at the start still moves to the block above.
            keyClick(Qt.Key_Up)
            tryCompare(note.model, "focusedLine", 5)
            tryVerify(() => findNamed(rowItem(note.preview, 2), "blockTextEdit").activeFocus)
            tryVerify(() => findNamed(innerRow(note.preview, 3), "tableGrid").visible)
        }

        function test_a_footnote_shows_its_label_before_its_text() {
            const note = openNote("[^note1]: See the manual", false)
            const footnote = innerRow(note.preview, 0)
            const label = findNamed(footnote, "footnoteLabel")
            compare(label.text, "[^note1]")
            verify(Qt.colorEqual(label.color, Theme.colors.mdLink))
            verify(Qt.colorEqual(findNamed(footnote, "footnoteBox").color, Theme.colors.backgroundSecondary))
            const text = findNamed(footnote, "readOnlyText")
            compare(text.text, "See the manual")
            verify(Qt.colorEqual(text.color, Theme.colors.textSecondary))
            verify(text.mapToItem(footnote, 0, 0).x > label.x + label.width)
            compare(rowItem(note.preview, 0).Accessible.name, "Footnote note1: See the manual")
        }

        function test_typing_in_a_footnote_keeps_its_label() {
            const note = openNote("[^1]: See", true)
            const field = findNamed(innerRow(note.preview, 0), "blockTextEdit")
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_S)
            compare(note.controller.content, "[^1]: Sees")
        }

        function test_save_a_picture_of_code_table_and_footnote_rows() {
            const note = openNote("```js\nlet x = 1\n```\n| Name | Qty |\n|:---|---:|\n| **Eggs** | 12 |\n"
                                  + "| Milk | 1 |\n[^1]: See the manual", false)
            waitForRendering(note.preview)
            let saved = null
            verify(note.preview.grabToImage(function(result) {
                saved = result.saveToFile(EditorShots.folder + "/rendered_code_table_rows.png")
            }))
            tryVerify(() => saved !== null)
            verify(saved)
        }
    }
}
