import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: editor
        TextArea {
            id: area
            property alias highlighter: highlighter
            width: 560
            height: 360
            font: Typography.codeUIFont
            MarkdownSyntaxHighlighter {
                id: highlighter
                deferred: true
                document: area.textDocument
            }
        }
    }

    // The same text under a highlighter that restyles on every change.
    Component {
        id: immediate
        TextArea {
            id: area
            width: 560
            height: 360
            y: 400
            font: Typography.codeUIFont
            MarkdownSyntaxHighlighter {
                document: area.textDocument
            }
        }
    }

    Component {
        id: passes
        SignalSpy {
            signalName: "highlighted"
        }
    }

    TestCase {
        name: "DeferredHighlight"
        when: windowShown

        function shownAt(area, position) {
            return EditorFormats.at(area.textDocument, position)
        }

        function described(shown) {
            if (Object.keys(shown).length === 0)
                return "nothing"
            return [shown.bold, shown.italic, String(shown.foreground),
                    shown.background === undefined ? "-" : String(shown.background),
                    shown.families.join(",")].join(" ")
        }

        function makeEditor() {
            const area = createTemporaryObject(editor, root)
            verify(area)
            verify(area.highlighter.deferred)
            area.forceActiveFocus()
            verify(area.activeFocus)
            return area
        }

        function spyOn(area) {
            return createTemporaryObject(passes, root, { target: area.highlighter })
        }

        // Every character shows what an immediate highlighter shows.
        function compareWithImmediate(area) {
            const reference = createTemporaryObject(immediate, root)
            reference.text = area.text
            compare(reference.text, area.text)
            for (let position = 0; position < area.length; ++position) {
                compare(described(shownAt(area, position)), described(shownAt(reference, position)),
                        "character " + position + " of " + JSON.stringify(area.text))
            }
        }

        function test_typing_runs_no_pass_until_highlight_is_called() {
            const area = makeEditor()
            const spy = spyOn(area)

            EditorKeys.clicks(area, "# Ti")
            keyClick(Qt.Key_Return)
            EditorKeys.clicks(area, "**b**")

            compare(area.text, "# Ti\n**b**")
            compare(spy.count, 0)
            // Typed characters take no format until the pass.
            compare(Object.keys(shownAt(area, 2)).length, 0)

            area.highlighter.highlight()

            compare(spy.count, 1)
            const title = shownAt(area, 2)
            verify(title.bold)
            verify(Qt.colorEqual(title.foreground, Theme.colors.mdHeading))
            verify(shownAt(area, area.text.indexOf("b*")).bold)
            compareWithImmediate(area)

            area.highlighter.highlight()
            compare(spy.count, 1)
        }

        function test_a_bold_word_after_the_caret_stays_bold_while_typing_before_it() {
            const area = makeEditor()
            area.text = "say **bold** end"
            area.highlighter.highlight()
            const spy = spyOn(area)
            area.cursorPosition = 0

            EditorKeys.clicks(area, "and ")

            compare(area.text, "and say **bold** end")
            compare(spy.count, 0)
            const bold = shownAt(area, area.text.indexOf("bold"))
            verify(bold.bold)
            verify(Qt.colorEqual(bold.foreground, Theme.colors.mdBold))
            verify(Qt.colorEqual(shownAt(area, area.text.indexOf("**")).foreground, Theme.colors.textTertiary))
            for (let typed = 0; typed < 4; ++typed) {
                compare(Object.keys(shownAt(area, typed)).length, 0, "typed " + typed)
            }
            area.highlighter.highlight()
            compare(spy.count, 1)
            compareWithImmediate(area)
        }

        function test_a_fence_opened_at_the_top_restyles_the_rest_only_at_the_pass() {
            const area = makeEditor()
            area.text = "a\n\nb **c**"
            area.highlighter.highlight()
            area.cursorPosition = 0

            EditorKeys.clicks(area, "```")
            keyClick(Qt.Key_Return)

            const c = area.text.indexOf("c**")
            verify(shownAt(area, c).bold)

            area.highlighter.highlight()

            const code = shownAt(area, c)
            verify(!code.bold)
            verify(Qt.colorEqual(code.foreground, Theme.colors.mdCode))
            compareWithImmediate(area)
        }

        function test_the_view_draws_what_the_pass_laid() {
            const area = makeEditor()
            area.text = "a\n\nb **c**\n\nd `e`"
            area.highlighter.highlight()
            // Drawn once before the fence is typed, so the pass must redraw.
            waitForRendering(area)
            area.cursorPosition = 0
            EditorKeys.clicks(area, "```")
            keyClick(Qt.Key_Return)
            // Drawn again while typing pauses, with the formats carried over.
            waitForRendering(area)
            area.highlighter.highlight()
            area.focus = false

            // An editor given the whole text at once draws it from scratch.
            const fresh = createTemporaryObject(editor, root, { x: 600 })
            fresh.text = area.text
            fresh.highlighter.highlight()
            waitForRendering(fresh)
            const drawn = grabImage(area)
            const expected = grabImage(fresh)
            fresh.destroy()
            verify(drawn.equals(expected), "the editor still shows the styles from before the pass")
        }

        function test_a_whole_new_text_is_styled_by_the_next_pass() {
            const area = makeEditor()
            area.text = "**old**"
            area.highlighter.highlight()
            const spy = spyOn(area)

            area.text = "# Title\n```\nlet a = **1**\n```\n| a |\n|---|"
            compare(spy.count, 0)
            area.highlighter.highlight()

            compare(spy.count, 1)
            verify(Qt.colorEqual(shownAt(area, 2).foreground, Theme.colors.mdHeading))
            compareWithImmediate(area)
        }

        function test_a_pass_leaves_the_caret_and_the_selection_where_they_were() {
            const area = makeEditor()
            EditorKeys.clicks(area, "# Title **x**")
            compare(area.cursorPosition, 13)

            area.highlighter.highlight()
            compare(area.cursorPosition, 13)
            compare(area.selectionStart, 13)
            compare(area.selectionEnd, 13)

            EditorKeys.clicks(area, " y")
            area.select(9, 4)
            area.highlighter.highlight()

            compare(area.text, "# Title **x** y")
            compare(area.selectionStart, 4)
            compare(area.selectionEnd, 9)
            compare(area.cursorPosition, 4)
            compare(area.selectedText, "tle *")
        }

        function test_undo_and_redo_take_back_the_typing_alone() {
            const area = makeEditor()
            verify(!area.canUndo)
            EditorKeys.clicks(area, "# Title")
            area.highlighter.highlight()
            verify(area.canUndo)
            verify(!area.canRedo)

            area.undo()
            compare(area.text, "")
            verify(!area.canUndo)
            area.highlighter.highlight()
            verify(!area.canUndo)
            verify(area.canRedo)

            area.redo()
            compare(area.text, "# Title")
            area.highlighter.highlight()
            verify(area.canUndo)
            verify(!area.canRedo)
            verify(Qt.colorEqual(shownAt(area, 0).foreground, Theme.colors.textTertiary))
            verify(Qt.colorEqual(shownAt(area, 2).foreground, Theme.colors.mdHeading))
        }
    }
}
