import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: editor
        TextArea {
            id: area
            width: 560
            height: 360
            font: Typography.codeUIFont
            MarkdownSyntaxHighlighter {
                document: area.textDocument
            }
        }
    }

    TestCase {
        name: "MarkdownTyping"
        when: windowShown

        function shownAt(area, position) {
            return EditorFormats.at(area.textDocument, position)
        }

        function test_typed_markdown_is_highlighted_as_it_stands() {
            const area = createTemporaryObject(editor, root)
            verify(area)
            area.forceActiveFocus()
            verify(area.activeFocus)

            EditorKeys.clicks(area, "# Title")
            keyClick(Qt.Key_Return)
            EditorKeys.clicks(area, "**bold**")
            keyClick(Qt.Key_Return)
            EditorKeys.clicks(area, "```")
            keyClick(Qt.Key_Return)
            EditorKeys.clicks(area, "let a = **1**")
            keyClick(Qt.Key_Return)
            EditorKeys.clicks(area, "```")

            const typed = "# Title\n**bold**\n```\nlet a = **1**\n```"
            compare(area.text, typed)
            // The caret is where the last key left it, with nothing selected.
            compare(area.cursorPosition, typed.length)
            compare(area.selectionStart, typed.length)
            compare(area.selectionEnd, typed.length)

            const colors = Theme.colors
            // "# " dimmed, "Title" bold in the heading colour.
            for (const mark of [0, 1]) {
                const shown = shownAt(area, mark)
                verify(Qt.colorEqual(shown.foreground, colors.textTertiary), "heading mark " + mark)
                verify(!shown.bold, "heading mark " + mark)
            }
            const title = shownAt(area, 2)
            verify(Qt.colorEqual(title.foreground, colors.mdHeading))
            verify(title.bold)

            // "**" dimmed, "bold" bold in its own colour.
            const line2 = typed.indexOf("**bold**")
            for (const mark of [line2, line2 + 1, line2 + 6, line2 + 7]) {
                const shown = shownAt(area, mark)
                verify(Qt.colorEqual(shown.foreground, colors.textTertiary), "emphasis mark " + mark)
                verify(!shown.bold, "emphasis mark " + mark)
            }
            const bold = shownAt(area, line2 + 2)
            verify(Qt.colorEqual(bold.foreground, colors.mdBold))
            verify(bold.bold)

            // Fences dimmed on the code background; the body is code, its
            // asterisks kept.
            const fence = shownAt(area, typed.indexOf("```"))
            verify(Qt.colorEqual(fence.foreground, colors.textTertiary))
            verify(Qt.colorEqual(fence.background, colors.mdCodeBackground))
            const body = typed.indexOf("let a")
            for (const offset of [0, 8, 9]) {
                const shown = shownAt(area, body + offset)
                verify(Qt.colorEqual(shown.foreground, colors.mdCode), "code " + offset)
                verify(Qt.colorEqual(shown.background, colors.mdCodeBackground), "code " + offset)
            }
            const closing = shownAt(area, typed.lastIndexOf("```"))
            verify(Qt.colorEqual(closing.foreground, colors.textTertiary))
        }

        function test_undo_takes_back_typing_and_keeps_the_highlight() {
            const area = createTemporaryObject(editor, root)
            area.forceActiveFocus()
            EditorKeys.clicks(area, "# Title")
            verify(area.canUndo)

            area.undo()

            compare(area.text, "")
            area.redo()
            compare(area.text, "# Title")
            verify(Qt.colorEqual(shownAt(area, 0).foreground, Theme.colors.textTertiary))
            verify(Qt.colorEqual(shownAt(area, 2).foreground, Theme.colors.mdHeading))
        }
    }
}
