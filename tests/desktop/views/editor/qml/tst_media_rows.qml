import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 700
    height: 600

    // What the PNG fixture is made of: 40 by 20 pixels of one colour.
    Rectangle {
        id: fixtureSquare
        width: 40
        height: 20
        color: "#d03030"
    }

    Component {
        id: previewComponent
        MarkdownPreviewView { width: 600; height: 500 }
    }

    TestCase {
        name: "MediaRows"
        when: windowShown

        readonly property string fixtureName: "media-rows-fixture.png"

        // The note folder: the build tree's screenshots folder, holding a
        // real PNG.
        function noteFolder() {
            const folder = EditorShots.folder
            grabImage(fixtureSquare).save(folder + "/" + fixtureName)
            return folder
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
            model.noteFolder = noteFolder()
            const preview = createTemporaryObject(previewComponent, root, { model: model })
            verify(preview)
            preview.listView.forceLayout()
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

        function test_a_png_in_the_note_folder_shows_with_its_captions() {
            const note = openNote("![A red square](" + fixtureName + " \"Logo\")", false)
            const image = innerRow(note.preview, 0)
            verify(image.picture, "an image line gets the image row")
            tryCompare(image.picture, "status", Image.Ready)
            compare(image.phase, "loaded")
            verify(image.picture.visible)
            compare(image.picture.implicitWidth, 40)
            // Scaled to the row's width, its aspect kept.
            compare(image.picture.width, image.width - 16)
            fuzzyCompare(image.picture.height, image.picture.width / 2, 0.5)
            verify(!findNamed(image, "imagePlaceholder").visible)
            compare(findNamed(image, "imageAlt").text, "A red square")
            compare(findNamed(image, "imageTitle").text, "Logo")
            verify(findNamed(image, "imageTitle").visible)
            compare(image.Accessible.name, "Image: A red square")
            verify(Qt.colorEqual(findNamed(image, "imageBox").color, Theme.colors.backgroundSecondary))
        }

        function test_a_missing_file_gives_the_placeholder_with_its_address() {
            const note = openNote("![Gone](missing-" + fixtureName + ")", false)
            const image = innerRow(note.preview, 0)
            compare(image.phase, "failed")
            compare(image.picture.status, Image.Null)
            const placeholder = findNamed(image, "imagePlaceholder")
            verify(placeholder.visible)
            compare(findNamed(image, "imagePlaceholderSymbol").symbol, "photo")
            compare(findNamed(image, "imagePlaceholderAddress").text, "missing-" + fixtureName)
            compare(findNamed(image, "imageAlt").text, "Gone")
            verify(findNamed(image, "imageAlt").visible)
        }

        // Refused addresses never reach the loader: no loading phase, no
        // request, the placeholder at once.
        function test_refused_addresses_go_straight_to_the_placeholder() {
            const folder = noteFolder()
            const addresses = ["http://127.0.0.1:9/" + fixtureName, "https://example.com/" + fixtureName,
                               "file://" + folder + "/" + fixtureName, "../screenshots/" + fixtureName,
                               "%2E%2E/screenshots/" + fixtureName]
            for (const address of addresses) {
                const note = openNote("![](" + address + ")", false)
                const image = innerRow(note.preview, 0)
                compare(image.localSource, "", address)
                compare(image.phase, "failed", address)
                compare(image.picture.status, Image.Null, address)
                compare(String(image.picture.source), "", address)
                verify(findNamed(image, "imagePlaceholder").visible, address)
                compare(findNamed(image, "imagePlaceholderAddress").text, address)
            }
        }

        function test_the_image_is_announced_by_its_alt_then_title_then_address() {
            const cases = [["![Cat](c.png \"Logo\")", "Image: Cat"], ["![](c.png \"Logo\")", "Image: Logo"],
                           ["![](c.png \"\")", "Image: "], ["![](c.png)", "Image: c.png"]]
            for (const [line, label] of cases) {
                const image = innerRow(openNote(line, false).preview, 0)
                compare(image.Accessible.name, label, line)
            }
            // An empty title shows no caption.
            const untitled = innerRow(openNote("![](c.png \"\")", false).preview, 0)
            verify(!findNamed(untitled, "imageTitle").visible)
            verify(!findNamed(untitled, "imageAlt").visible)
        }

        function test_an_editable_image_line_is_its_markdown_and_edits_rewrite_the_line() {
            const note = openNote("Intro\n![Cat](" + fixtureName + ")\nOutro", true)
            const image = innerRow(note.preview, 1)
            const field = findNamed(image, "blockTextEdit")
            verify(field, "the image line has a source editor")
            compare(field.text, "![Cat](" + fixtureName + ")")
            compare(field.font.family, Typography.code.family)
            // The picture is not loaded there, and the box is not shown.
            compare(image.picture.status, Image.Null)
            verify(!findNamed(image, "imageBox").visible)
            // Still its markdown while another row has the focus.
            const intro = findNamed(rowItem(note.preview, 0), "blockTextEdit")
            mouseClick(intro, intro.width - 2, intro.height / 2)
            tryVerify(() => intro.activeFocus)
            compare(findNamed(innerRow(note.preview, 1), "blockTextEdit").text, "![Cat](" + fixtureName + ")")

            mouseClick(field, 2, field.height / 2)
            tryVerify(() => field.activeFocus)
            field.cursorPosition = 2
            keyClick(Qt.Key_A)
            compare(note.controller.content, "Intro\n![aCat](" + fixtureName + ")\nOutro")
        }

        function test_a_click_on_a_rule_opens_its_source_with_the_caret_at_the_end() {
            const note = openNote("Above\n* * *\nBelow", true)
            const rule = innerRow(note.preview, 1)
            verify(rule.divider, "a rule line gets the rule row")
            verify(rule.divider.visible)
            verify(Qt.colorEqual(rule.divider.color, Theme.colors.separator))
            compare(rule.Accessible.name, "Horizontal rule")
            compare(rule.Accessible.description, "Double tap to edit source")
            compare(findNamed(rule, "blockTextEdit"), null)

            mouseClick(rule, rule.width / 2, rule.height / 2)
            tryVerify(() => findNamed(innerRow(note.preview, 1), "blockTextEdit") !== null)
            const field = findNamed(innerRow(note.preview, 1), "blockTextEdit")
            compare(field.text, "* * *")
            compare(field.font.family, Typography.code.family)
            tryVerify(() => field.activeFocus)
            compare(field.cursorPosition, 5)
            verify(!innerRow(note.preview, 1).divider.visible)

            keyClick(Qt.Key_Asterisk)
            compare(note.controller.content, "Above\n* * **\nBelow")

            // Another row takes the focus: the divider returns.
            const below = findNamed(rowItem(note.preview, 2), "blockTextEdit")
            mouseClick(below, below.width - 2, below.height / 2)
            tryVerify(() => below.activeFocus)
            tryVerify(() => innerRow(note.preview, 1).divider.visible)
            compare(findNamed(innerRow(note.preview, 1), "blockTextEdit"), null)
            compare(note.controller.content, "Above\n* * **\nBelow")
        }

        function test_a_click_on_a_read_only_rule_does_nothing() {
            const note = openNote("Above\n---\nBelow", false)
            const rule = innerRow(note.preview, 1)
            compare(rule.Accessible.description, "")
            mouseClick(rule, rule.width / 2, rule.height / 2)
            wait(0)
            verify(rule.divider.visible)
            compare(findNamed(innerRow(note.preview, 1), "blockTextEdit"), null)
            compare(note.model.focusedLine, -1)
            compare(note.controller.content, "Above\n---\nBelow")
        }
    }
}
