import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Editor

// The rows of list items, task items, quotes, callouts and indented code
// lines, over the editor model of a loaded note and over a stand-in model
// that records what the rows ask of it.
Item {
    id: root
    width: 700
    height: 600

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
            function focusLastLine() { calls.push(["focusLastLine"]) }
            function toggleCheckbox(row) { calls.push(["toggleCheckbox", row]) }
        }
    }
    Component {
        id: previewComponent
        MarkdownPreviewView { width: 600; height: 500 }
    }

    function fakeRow(kind, lineIndex, displayed, extra) {
        return Object.assign({ kind: kind, lineIndex: lineIndex, endLine: lineIndex, blockContent: displayed,
                               blockPrefix: "", displayedText: displayed, headingLevel: 0, indent: 0,
                               accessibleName: "", accessibleDescription: "", accessibleRole: "text",
                               source: displayed, isFocused: false, cursorPosition: -1, isSingleLine: true,
                               details: {} }, extra || {})
    }

    TestCase {
        name: "ListRows"
        when: windowShown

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
        function makeFakePreview(rows, editable) {
            const model = createTemporaryObject(fakeModelComponent, root, { isEditable: editable })
            for (const entry of rows) model.blocks.append(entry)
            const preview = createTemporaryObject(previewComponent, root, { model: model })
            verify(preview)
            preview.listView.forceLayout()
            return preview
        }

        function test_bullets_are_inset_by_their_depth_and_show_their_marker() {
            const note = openNote("- top\n    - two\n      * three\n+ plus", false)
            const expected = [{ inset: 12, marker: "\u2022", text: "top" }, { inset: 36, marker: "\u2022", text: "two" },
                              { inset: 48, marker: "*", text: "three" }, { inset: 12, marker: "+", text: "plus" }]
            for (let i = 0; i < expected.length; ++i) {
                const item = innerRow(note.preview, i)
                compare(item.marker.text, expected[i].marker, "marker of row " + i)
                compare(item.marker.x, expected[i].inset, "inset of row " + i)
                verify(Qt.colorEqual(item.marker.color, Theme.colors.mdListMarker))
                compare(item.marker.font.pixelSize, Typography.body.pixelSize)
                // The text 8 points after the marker, top-aligned with it.
                compare(item.cell.x, item.marker.x + item.marker.width + 8)
                compare(item.cell.y, item.marker.y)
                const text = item.cell.textItem
                compare(text.objectName, "readOnlyText")
                compare(text.text, expected[i].text)
                verify(Qt.colorEqual(text.color, Theme.colors.text))
                verify(!text.font.italic)
            }
        }

        function test_typing_a_list_marker_turns_the_row_into_a_list_item() {
            const note = openNote("one\n", true)
            const empty = findNamed(rowItem(note.preview, 1), "blockTextEdit")
            verify(empty)
            empty.forceActiveFocus()
            keyClick(Qt.Key_Minus)
            keyClick(Qt.Key_Space)
            compare(note.controller.content, "one\n- ")
            const item = innerRow(note.preview, 1)
            compare(item.marker.text, "\u2022")
            tryVerify(() => item.cell.textItem && item.cell.textItem.activeFocus)
            keyClick(Qt.Key_A)
            compare(note.controller.content, "one\n- a")
            // And back: a heading marker in an item's row makes it a heading.
            const preview = makeFakePreview([fakeRow("heading", 0, "Intro", { headingLevel: 1 })], true)
            preview.model.blocks.set(0, fakeRow("bullet", 0, "Intro", { indent: 12, blockPrefix: "- ",
                                                                       details: { marker: "\u2022", depth: 0 } }))
            compare(innerRow(preview, 0).marker.text, "\u2022")
            preview.model.blocks.set(0, fakeRow("heading", 0, "Intro", { headingLevel: 1 }))
            compare(innerRow(preview, 0).level, 1)
        }

        function test_numbered_markers_are_at_least_20_wide_and_end_at_their_trailing_edge() {
            const note = openNote("1. one\n2. two\n123456. wide", false)
            const one = innerRow(note.preview, 0).marker
            const two = innerRow(note.preview, 1).marker
            const wide = innerRow(note.preview, 2).marker
            compare(one.text, "1.")
            compare(wide.text, "123456.")
            verify(one.implicitWidth < 20, "a narrow marker: " + one.implicitWidth)
            compare(one.width, 20)
            compare(one.horizontalAlignment, Text.AlignRight)
            compare(one.x + one.width, two.x + two.width, "the dots of one level end together")
            verify(wide.implicitWidth > 20)
            compare(wide.width, wide.implicitWidth, "a wide marker takes its own width")
            compare(innerRow(note.preview, 0).cell.x, 12 + 20 + 8)
            verify(Qt.colorEqual(one.color, Theme.colors.mdListMarker))
        }

        function test_an_edited_list_item_keeps_its_marker() {
            const note = openNote("  1. one\n- two", true)
            const field = innerRow(note.preview, 1).cell.textItem
            compare(field.objectName, "blockTextEdit")
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_S)
            compare(note.controller.content, "  1. one\n- twos")
            const numbered = innerRow(note.preview, 0).cell.textItem
            numbered.forceActiveFocus()
            numbered.cursorPosition = 0
            keyClick(Qt.Key_A)
            compare(note.controller.content, "  1. aone\n- twos")
        }

        function test_task_items_show_their_state() {
            const note = openNote("- [ ] buy milk\n    - [x] done", false)
            const open = innerRow(note.preview, 0)
            const done = innerRow(note.preview, 1)
            compare(open.box.x, 0, "a top-level task item is not inset")
            compare(done.box.x, 24)
            compare(open.cell.x, open.box.x + open.box.width + 8)
            compare(open.symbol, "circle")
            verify(Qt.colorEqual(open.symbolColor, Theme.colors.textTertiary))
            compare(done.symbol, "checkmark.circle.fill")
            verify(Qt.colorEqual(done.symbolColor, Theme.colors.primary))
            // The symbol shown is the state's, through the icon map.
            const openShown = findAllNamed(open.box, "uncheckedSymbol")[0]
            compare(openShown.symbol, "circle")
            compare(openShown.opacity, 1)
            compare(findAllNamed(open.box, "checkedSymbol")[0].visible, false)
            const doneShown = findAllNamed(done.box, "checkedSymbol")[0]
            compare(doneShown.symbol, "checkmark.circle.fill")
            verify(Qt.colorEqual(doneShown.color, Theme.colors.primary))
            compare(doneShown.opacity, 1)
            verify(Icons.has("checkmark.circle.fill"))
            verify(Icons.has("circle"))
            // Read-only, a ticked item is struck through and dimmed.
            compare(open.cell.textItem.text, "buy milk")
            verify(!open.cell.textItem.font.strikeout)
            verify(Qt.colorEqual(open.cell.textItem.color, Theme.colors.text))
            compare(done.cell.textItem.text, "done")
            verify(done.cell.textItem.font.strikeout)
            verify(Qt.colorEqual(done.cell.textItem.color, Theme.colors.textSecondary))
        }

        function test_a_read_only_checkbox_writes_nothing() {
            const note = openNote("- [ ] buy milk\n- [x] done", false)
            for (let i = 0; i < 2; ++i) {
                const item = innerRow(note.preview, i)
                compare(findNamed(item.box, "checkButton"), null, "no button in a read-only note")
                mouseClick(item.box, item.box.width / 2, item.box.height / 2)
            }
            compare(note.controller.content, "- [ ] buy milk\n- [x] done")
            compare(note.model.content, "- [ ] buy milk\n- [x] done")
            compare(innerRow(note.preview, 0).symbol, "circle")

            const preview = makeFakePreview([fakeRow("checkbox", 0, "buy milk", {
                blockPrefix: "- [ ] ", details: { checked: false, depth: 0, marker: "-" } })], false)
            const fake = innerRow(preview, 0)
            mouseClick(fake.box, fake.box.width / 2, fake.box.height / 2)
            fake.toggle()
            compare(preview.model.calls.filter(call => call[0] === "toggleCheckbox").length, 0)
        }

        function test_an_editable_checkbox_ticks_and_unticks_its_line() {
            const note = openNote("  * [X] call Anna\n- [ ] buy milk", true)
            let item = innerRow(note.preview, 1)
            verify(findNamed(item.box, "checkButton"))
            mouseClick(item.box, item.box.width / 2, item.box.height / 2)
            compare(note.controller.content, "  * [X] call Anna\n- [x] buy milk")
            item = innerRow(note.preview, 1)
            compare(item.symbol, "checkmark.circle.fill")
            mouseClick(item.box, item.box.width / 2, item.box.height / 2)
            compare(note.controller.content, "  * [X] call Anna\n- [ ] buy milk")
            const first = innerRow(note.preview, 0)
            mouseClick(first.box, first.box.width / 2, first.box.height / 2)
            compare(note.controller.content, "  * [ ] call Anna\n- [ ] buy milk")
            // The text stays editable beside the box.
            const field = innerRow(note.preview, 1).cell.textItem
            compare(field.objectName, "blockTextEdit")
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_S)
            compare(note.controller.content, "  * [ ] call Anna\n- [ ] buy milks")
        }

        function test_a_checkbox_asks_the_model_by_its_row_position() {
            const preview = makeFakePreview([fakeRow("paragraph", 0, "Tasks"),
                                             fakeRow("checkbox", 4, "buy milk", {
                                                 blockPrefix: "- [ ] ", details: { checked: false, depth: 0 } })],
                                            true)
            const item = innerRow(preview, 1)
            mouseClick(item.box, item.box.width / 2, item.box.height / 2)
            const toggles = preview.model.calls.filter(call => call[0] === "toggleCheckbox")
            compare(toggles.length, 1)
            compare(toggles[0][1], 1)
        }

        function test_quotes_show_one_bar_per_level() {
            const note = openNote("> said\n> > > deep", false)
            const one = innerRow(note.preview, 0)
            const three = innerRow(note.preview, 1)
            compare(findAllNamed(one.bars, "quoteBar").length, 1)
            const bars = findAllNamed(three.bars, "quoteBar")
            compare(bars.length, 3)
            for (let i = 0; i < bars.length; ++i) {
                compare(bars[i].width, 3)
                compare(bars[i].x, i * 7, "bars 4 points apart")
                verify(Qt.colorEqual(bars[i].color, Theme.colors.primary))
                compare(bars[i].height, three.cell.height)
                verify(bars[i].height > 0)
            }
            compare(one.bars.x, 8)
            compare(three.bars.x, 8, "inset 8 points at every depth")
            compare(three.cell.x, 8 + 3 * 3 + 2 * 4 + 8)
            const text = three.cell.textItem
            compare(text.text, "deep")
            verify(text.font.italic)
            verify(Qt.colorEqual(text.color, Theme.colors.textSecondary))

            // A record of depth 0 still shows a bar.
            const preview = makeFakePreview([fakeRow("quote", 0, "flat", { indent: 8, details: { depth: 0, bars: 1 } }),
                                             fakeRow("quote", 1, "none", { indent: 8, details: { depth: 0 } })], false)
            compare(findAllNamed(innerRow(preview, 0).bars, "quoteBar").length, 1)
            compare(findAllNamed(innerRow(preview, 1).bars, "quoteBar").length, 1)
        }

        function test_callouts_show_their_badge_title_and_body() {
            const note = openNote("> [!note] Read **this** first\n> > [!tip]", false)
            const titled = innerRow(note.preview, 0)
            compare(titled.box.x, 12)
            compare(titled.box.width, titled.width - 12)
            verify(Qt.colorEqual(titled.box.color, Theme.colors.backgroundSecondary))
            compare(titled.box.radius, 4)
            const badgeText = findNamed(titled.badge, "calloutBadgeText")
            compare(badgeText.text, "NOTE")
            verify(Qt.colorEqual(badgeText.color, Theme.colors.textOnPrimary))
            compare(badgeText.font.pixelSize, Typography.caption.pixelSize)
            verify(Qt.colorEqual(titled.badge.color, Theme.colors.primary))
            compare(titled.badge.radius, 4)
            compare(titled.badge.width, badgeText.implicitWidth + 16)
            compare(titled.badge.height, badgeText.implicitHeight + 8)
            // The title beside the badge, read-only, its markers hidden.
            verify(titled.title.visible)
            compare(titled.title.x, titled.badge.width + 8)
            const title = titled.title.textItem
            compare(title.objectName, "readOnlyText")
            compare(title.text, "Read this first")
            verify(EditorFormats.at(title.textDocument, 5).bold)
            compare(title.font.pixelSize, Typography.subheadline.pixelSize)
            verify(Qt.colorEqual(title.color, Theme.colors.text))
            // The body: the record's text, which is the title.
            verify(titled.cell.visible)
            compare(titled.cell.textItem.text, "Read this first")
            verify(Qt.colorEqual(titled.cell.textItem.color, Theme.colors.textSecondary))
            verify(titled.cell.y > titled.badge.y)

            const bare = innerRow(note.preview, 1)
            compare(bare.box.x, 24)
            compare(findNamed(bare.badge, "calloutBadgeText").text, "TIP")
            verify(!bare.title.visible, "no title")
            verify(!bare.cell.visible, "no body in a read-only callout without text")
            compare(bare.box.height, bare.badge.height + 16)
        }

        function test_an_editable_callout_without_a_title_has_a_body_to_type_into() {
            const note = openNote("> [!tip]\nafter", true)
            const item = innerRow(note.preview, 0)
            verify(!item.title.visible)
            verify(item.cell.visible)
            const field = item.cell.textItem
            compare(field.objectName, "blockTextEdit")
            field.forceActiveFocus()
            keyClick(Qt.Key_X)
            compare(note.controller.content, "> [!TIP] x\nafter")
            verify(innerRow(note.preview, 0).title.visible, "what was typed is now the title")
        }

        function test_indented_code_lines_show_the_line_as_typed_in_the_code_face() {
            const note = openNote("    **bold**\n\tx = 1", false)
            compare(note.preview.listView.count, 2, "two lines, two boxes")
            const first = innerRow(note.preview, 0)
            compare(first.textItem.objectName, "codeLineText")
            compare(first.textItem.text, "    **bold**")
            verify(Qt.colorEqual(first.textItem.color, Theme.colors.mdCode))
            compare(first.textItem.font.family, Typography.face("SpaceMono-Regular", 17).family)
            verify(Qt.colorEqual(first.box.color, Theme.colors.mdCodeBackground))
            compare(first.box.radius, 4)
            const inset = first.textItem.mapToItem(first.box, 0, 0)
            compare(inset.x, 8)
            compare(inset.y, 8)
            compare(first.textItem.width, first.box.width - 16)
            compare(first.box.height, first.textItem.height + 16)
            compare(innerRow(note.preview, 1).textItem.text, "\tx = 1")
        }

        function test_an_edited_code_line_writes_the_whole_line() {
            const note = openNote("    x = 1\nend", true)
            const field = innerRow(note.preview, 0).textItem
            compare(field.objectName, "blockTextEdit")
            compare(field.text, "    x = 1")
            compare(field.font.family, Typography.face("SpaceMono-Regular", 17).family)
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_2)
            compare(note.controller.content, "    x = 12\nend")
            // Without its indentation the line is code no more.
            const again = innerRow(note.preview, 0).textItem
            again.forceActiveFocus()
            again.select(0, 4)
            keyClick(Qt.Key_Delete)
            compare(note.controller.content, "x = 12\nend")
            compare(rowItem(note.preview, 0).model.kind, "paragraph")
        }

        function test_save_pictures_of_the_list_rows_data() {
            return [{ tag: "read-only", editable: false, file: "list_rows.png" },
                    { tag: "editable", editable: true, file: "list_rows_editable.png" }]
        }
        function test_save_pictures_of_the_list_rows(data) {
            const note = openNote("- Eggs\n    - Free range\n1. First\n12. Twelfth\n- [ ] buy milk\n- [x] call Anna\n"
                                  + "> A quote\n> > > Deep quote\n> [!note] Read **this** first\n> [!tip]\n"
                                  + "    let x = 1", data.editable)
            waitForRendering(note.preview)
            let saved = null
            verify(note.preview.grabToImage(function(result) {
                saved = result.saveToFile(EditorShots.folder + "/" + data.file)
            }))
            tryVerify(() => saved !== null)
            verify(saved)
        }
    }
}
