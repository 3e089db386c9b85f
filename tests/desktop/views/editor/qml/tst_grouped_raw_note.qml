import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Editor

// The raw view holds a note's lines several to a block. Beside it the same
// note one line to a block, as Qt itself would hold it: every position,
// caret move, click and copy must come out the same.
Item {
    id: root
    width: 1300
    height: 500

    Component {
        id: rawComponent
        HighlightedMarkdownEditor {
            width: 600
            height: 400
        }
    }

    SignalSpy { id: editedSpy; signalName: "edited" }

    TestCase {
        name: "GroupedRawNote"
        when: windowShown

        // Lines of plain words in one face (so formats move nothing), some
        // empty, some wrapping over several rows, no two alike.
        function note(count) {
            const lines = []
            for (let n = 0; n < count; ++n) {
                lines.push(n % 9 === 0 ? ""
                           : n % 5 === 0 ? "Line " + n + " runs on " + "and on ".repeat(20) + "to its end."
                           : n % 7 === 0 ? "- item " + n + " with `code` and [a link](x.org)"
                           : "Line " + n + " of plain words.")
            }
            return lines.join("\n")
        }

        // The raw view as the screen has it, and beside it the same text set
        // into its field whole, one line to a block.
        function pair(text) {
            const grouped = createTemporaryObject(rawComponent, root, { text: text })
            const single = createTemporaryObject(rawComponent, root, { x: 650 })
            verify(grouped && single)
            single.textArea.text = text
            compare(grouped.rawDocument.text(), text)
            compare(single.rawDocument.text(), text)
            waitForRendering(grouped)
            return { grouped: grouped, single: single }
        }

        function lineStart(text, line) {
            let at = 0
            for (let n = 0; n < line; ++n) at = text.indexOf("\n", at) + 1
            return at
        }

        function test_the_document_holds_several_lines_to_a_block() {
            const text = note(200)
            const views = pair(text)
            verify(views.grouped.rawDocument.grouped)
            // 200 lines, far fewer blocks.
            const blocks = EditorItems.blockCount(views.grouped.textArea.textDocument)
            verify(blocks > 1 && blocks * 8 <= 200, blocks + " blocks")
            compare(EditorItems.blockCount(views.single.textArea.textDocument), 200)
        }

        function test_every_point_is_the_same_position() {
            const views = pair(note(200))
            const a = views.grouped.textArea
            const b = views.single.textArea
            compare(a.contentHeight, b.contentHeight)
            for (let y = -5; y < a.contentHeight + 10; y += 7) {
                for (let x = -5; x < a.width + 10; x += 23) {
                    if (a.positionAt(x, y) !== b.positionAt(x, y))
                        fail("at " + x + "," + y + ": " + a.positionAt(x, y) + " against " + b.positionAt(x, y))
                }
            }
            for (let p = 0; p <= a.length; p += 37)
                compare(a.positionToRectangle(p), b.positionToRectangle(p), "position " + p)
        }

        function caretPath(area, keys) {
            area.forceActiveFocus()
            area.cursorPosition = 0
            const path = []
            for (const step of keys) {
                for (let n = 0; n < step.times; ++n) {
                    keyClick(step.key, step.modifiers || Qt.NoModifier)
                    path.push(area.cursorPosition)
                }
            }
            return path
        }

        function test_the_caret_walks_the_same_path() {
            const views = pair(note(200))
            const keys = [
                { key: Qt.Key_Right, times: 12 },
                { key: Qt.Key_Down, times: 90 },
                { key: Qt.Key_End, times: 1 },
                { key: Qt.Key_Up, times: 20 },
                { key: Qt.Key_Home, times: 1 },
                { key: Qt.Key_PageDown, times: 3 },
                { key: Qt.Key_Down, times: 150 },
                { key: Qt.Key_PageUp, times: 2 },
                { key: Qt.Key_Right, times: 5, modifiers: Qt.ControlModifier },
                { key: Qt.Key_Up, times: 200 },
            ]
            const a = caretPath(views.grouped.textArea, keys)
            const b = caretPath(views.single.textArea, keys)
            compare(a.length, b.length)
            for (let n = 0; n < a.length; ++n)
                if (a[n] !== b[n]) fail("key " + n + ": " + a[n] + " against " + b[n])
            // Down went past the blocks' edges and back.
            verify(Math.max.apply(null, a) > lineStart(views.grouped.text, 130))
        }

        // In view, a point `dy` below the top of line `line`'s first row.
        function pointOnLine(view, line, dy) {
            const area = view.textArea
            const rect = area.positionToRectangle(lineStart(view.rawDocument.text(), line))
            view.contentItem.contentY = Math.max(0, rect.y - 100)
            waitForRendering(view)
            return { x: 40, y: rect.y + (dy || rect.height / 2) }
        }

        function tripleClick(view, line) {
            const at = pointOnLine(view, line)
            mouseDoubleClickSequence(view.textArea, at.x, at.y)
            mouseClick(view.textArea, at.x, at.y)
            return [view.textArea.selectionStart, view.textArea.selectionEnd]
        }

        function test_a_third_click_selects_its_line_with_its_break() {
            const text = note(200)
            const views = pair(text)
            // Inside a block, on a block's last line, on its first, on the
            // note's last line (which has no break).
            for (const line of [70, 127, 128, 199, 5]) {
                const a = tripleClick(views.grouped, line)
                const b = tripleClick(views.single, line)
                compare(a, b, "line " + line)
                const end = line === 199 ? text.length : lineStart(text, line + 1)
                compare(a, [lineStart(text, line), end], "line " + line)
            }
        }

        function test_dragged_on_a_third_click_takes_whole_lines() {
            const text = note(200)
            const views = pair(text)
            for (const view of [views.grouped, views.single]) {
                const from = pointOnLine(view, 62)
                const area = view.textArea
                const to = { x: from.x, y: area.positionToRectangle(lineStart(text, 66)).y + 5 }
                mouseDoubleClickSequence(area, from.x, from.y)
                mousePress(area, from.x, from.y)
                mouseMove(area, to.x, to.y)
                mouseRelease(area, to.x, to.y)
                compare([area.selectionStart, area.selectionEnd], [lineStart(text, 62), lineStart(text, 67)])
            }
        }

        function test_a_copy_across_blocks_holds_line_feeds() {
            const text = note(200)
            const views = pair(text)
            const area = views.grouped.textArea
            const from = lineStart(text, 60) + 3
            const to = lineStart(text, 140) + 4
            area.select(from, to)
            area.copy()
            compare(EditorScreens.clipboardText(), text.substring(from, to))
            verify(EditorScreens.clipboardText().indexOf("\u2028") < 0)
        }

        function test_edits_reach_the_note_as_line_feeds() {
            const text = note(200)
            const view = createTemporaryObject(rawComponent, root, { text: text })
            const area = view.textArea
            editedSpy.target = view
            editedSpy.clear()
            area.forceActiveFocus()
            // Return in the middle of a block, Backspace joining two blocks,
            // Shift+Return, a paste of many lines, and the same text cut.
            let expected = text
            let at = lineStart(text, 30) + 4
            area.cursorPosition = at
            keyClick(Qt.Key_Return)
            expected = expected.substring(0, at) + "\n" + expected.substring(at)
            at = lineStart(expected, 129)
            area.cursorPosition = at
            keyClick(Qt.Key_Backspace)
            expected = expected.substring(0, at - 1) + expected.substring(at)
            compare(area.cursorPosition, at - 1)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            expected = expected.substring(0, at - 1) + "\n" + expected.substring(at - 1)
            compare(area.cursorPosition, at)
            const pasted = note(150)
            EditorScreens.copyText(pasted)
            area.cursorPosition = lineStart(expected, 10) + 2
            const pastedAt = area.cursorPosition
            keySequence(StandardKey.Paste)
            compare(area.cursorPosition, pastedAt + pasted.length)
            const shown = view.rawDocument.text()
            compare(shown, expected.substring(0, pastedAt) + pasted + expected.substring(pastedAt))
            // What the edits said is the text shown, LF for every break.
            let replayed = text
            for (let n = 0; n < editedSpy.count; ++n) {
                const edit = editedSpy.signalArguments[n]
                verify(edit[2].indexOf("\u2028") < 0)
                replayed = replayed.substring(0, edit[0]) + edit[2] + replayed.substring(edit[0] + edit[1])
            }
            compare(replayed, shown)
            // The pasted lines are grouped too.
            verify(EditorItems.blockCount(area.textDocument) * 8 < 350)
        }

        function test_a_line_separator_is_refused_in_a_grouped_note() {
            const text = note(100)
            const view = createTemporaryObject(rawComponent, root, { text: text })
            const area = view.textArea
            const tip = findChild(view, "lineSeparatorRefused")
            verify(tip)
            area.forceActiveFocus()
            area.cursorPosition = 10
            EditorKeys.typeText(area, "\u2028")
            compare(view.rawDocument.text(), text)
            tryCompare(tip, "visible", true)
            tip.close()
            tryCompare(tip, "visible", false)
            // Pasted, the rest goes in without it.
            EditorScreens.copyText("a\u2028b")
            keySequence(StandardKey.Paste)
            compare(view.rawDocument.text(), text.substring(0, 10) + "ab" + text.substring(10))
            tryCompare(tip, "visible", true)
        }

        // The first place past `from` where the view's position moves and
        // the note's does not: a break between two pieces of a long line.
        function pieceStart(doc, from) {
            for (let at = from + 1; at < from + 20000; ++at) {
                if (doc.note_position(at) === doc.note_position(at - 1)) return at
            }
            fail("no piece break after " + from)
        }

        function test_keys_at_a_long_lines_piece_breaks_act_on_the_note() {
            const words = "words of a line, **bold** and `code` "
            const text = "# Title\n" + words.repeat(Math.ceil(140000 / words.length)) + "\nlast line"
            const view = createTemporaryObject(rawComponent, root, { text: text })
            const area = view.textArea
            const doc = view.rawDocument
            compare(doc.text(), text)
            editedSpy.target = view
            editedSpy.clear()
            area.forceActiveFocus()
            let expected = text
            // Backspace at a piece's start takes the note's character before it.
            let start = pieceStart(doc, 9000)
            let at = doc.note_position(start)
            area.cursorPosition = start
            keyClick(Qt.Key_Backspace)
            expected = expected.substring(0, at - 1) + expected.substring(at)
            compare(doc.text(), expected)
            compare(doc.note_position(area.cursorPosition), at - 1)
            // Delete at a piece's end takes the one after it.
            start = pieceStart(doc, 9000)
            at = doc.note_position(start)
            area.cursorPosition = start - 1
            keyClick(Qt.Key_Delete)
            expected = expected.substring(0, at) + expected.substring(at + 1)
            compare(doc.text(), expected)
            // Left and Right over a break move one character of the note.
            start = pieceStart(doc, 9000)
            at = doc.note_position(start)
            area.cursorPosition = start
            keyClick(Qt.Key_Left)
            compare(doc.note_position(area.cursorPosition), at - 1)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(doc.note_position(area.cursorPosition), at + 1)
            // Typed at the break, it goes in at the note's place; the caret
            // and the selection are told in the note's positions.
            area.cursorPosition = start
            EditorKeys.typeText(area, "xy")
            expected = expected.substring(0, at) + "xy" + expected.substring(at)
            compare(doc.text(), expected)
            compare(editedSpy.signalArguments[editedSpy.count - 1][3], at + 2)
            view.placeCursor(at + 2)
            compare(doc.note_position(area.cursorPosition), at + 2)
            // Every edit told is the note's.
            let replayed = text
            for (let n = 0; n < editedSpy.count; ++n) {
                const edit = editedSpy.signalArguments[n]
                replayed = replayed.substring(0, edit[0]) + edit[2] + replayed.substring(edit[0] + edit[1])
            }
            compare(replayed, expected)
            // A selection from outside lands on the same characters.
            view.selectionToApplyStart = at
            view.selectionToApplyLength = 5
            view.showText(expected + "!")
            compare(doc.note_position(area.selectionStart), at)
            compare(doc.note_position(area.selectionEnd), at + 5)
            // Copied or cut across a break: the note's characters, no line
            // feed for the break.
            expected = expected + "!"
            start = pieceStart(doc, 9000)
            at = doc.note_position(start)
            area.select(start - 4, start + 4)
            area.copy()
            compare(EditorScreens.clipboardText(), expected.substring(at - 3, at + 4))
            keySequence(StandardKey.Cut)
            compare(EditorScreens.clipboardText(), expected.substring(at - 3, at + 4))
            compare(doc.text(), expected.substring(0, at - 3) + expected.substring(at + 4))
        }

        function test_a_third_click_on_a_long_line_selects_all_of_it() {
            const words = "words of a line, **bold** and `code` "
            const text = "# Title\n" + words.repeat(Math.ceil(140000 / words.length)) + "\nlast line"
            const view = createTemporaryObject(rawComponent, root, { text: text })
            const area = view.textArea
            const doc = view.rawDocument
            // Once laid out: the lines above still in slices would move it.
            tryVerify(() => !doc.laying_out(), 60000)
            const rect = area.positionToRectangle(pieceStart(doc, 20000) + 10)
            view.contentItem.contentY = Math.max(0, rect.y - 100)
            waitForRendering(view)
            mouseDoubleClickSequence(area, 40, rect.y + rect.height / 2)
            mouseClick(area, 40, rect.y + rect.height / 2)
            compare([doc.note_position(area.selectionStart), doc.note_position(area.selectionEnd)],
                    [8, text.length - "last line".length])
        }

        function test_a_note_holding_a_line_separator_keeps_it() {
            const text = "one\u2028two\nthree\n" + note(100)
            const view = createTemporaryObject(rawComponent, root, { text: text })
            verify(!view.rawDocument.grouped)
            compare(view.rawDocument.text(), text)
            editedSpy.target = view
            editedSpy.clear()
            const area = view.textArea
            area.forceActiveFocus()
            area.cursorPosition = 3
            EditorKeys.typeText(area, "\u2028")
            compare(view.rawDocument.text(), "one\u2028\u2028two\nthree\n" + note(100))
            compare(editedSpy.count, 1)
            compare(editedSpy.signalArguments[0][2], "\u2028")
            // Shift+Return stays a line break.
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            compare(editedSpy.signalArguments[1][2], "\n")
        }
    }
}
