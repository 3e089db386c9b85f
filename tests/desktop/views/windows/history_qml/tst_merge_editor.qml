import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Conflicts

// The merge editor: it starts on the local text in the code face, shows the
// remote text read-only beside it with the line diff coloured, hands over
// the text exactly as typed, and asks before a Cancel drops an edit.
Item {
    id: root
    width: 700
    height: 500

    function childNamed(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }
    function childrenNamed(item, name, found) {
        if (!item) return found
        if (item.objectName === name) found.push(item)
        for (var i = 0; i < item.children.length; ++i) childrenNamed(item.children[i], name, found)
        return found
    }

    Component {
        id: editorView
        MergeEditor {
            width: 640
            height: 440
            localText: "milk\neggs\n"
            remoteText: "milk\nbread\n"
            seedText: "milk\neggs\n"
            generation: 1
        }
    }
    Component { id: signalSpy; SignalSpy {} }

    TestCase {
        name: "MergeEditor"
        when: windowShown

        function make(properties) {
            var editor = createTemporaryObject(editorView, root, properties)
            verify(editor !== null)
            editor.forceActiveFocus()
            waitForRendering(editor)
            return editor
        }
        function part(item, name) {
            var found = root.childNamed(item, name)
            verify(found !== null, name)
            return found
        }
        function spiesOn(editor) {
            return {
                save: createTemporaryObject(signalSpy, root, { target: editor, signalName: "saveRequested" }),
                close: createTemporaryObject(signalSpy, root, { target: editor, signalName: "closeRequested" }),
            }
        }
        function typeAtEnd(editor, key) {
            var area = part(editor, "mergeText")
            area.forceActiveFocus()
            area.cursorPosition = area.length
            keyClick(key)
        }
        function discardAlert(editor) {
            return editor.discardAlert
        }

        function test_starts_on_the_local_text_in_the_code_face_beside_the_read_only_remote() {
            var editor = make({})
            compare(part(editor, "mergeTitle").text, "Merge Content")
            compare(part(editor, "mergeCancel").text, "Cancel")
            compare(part(editor, "mergeSave").text, "Save")
            var area = part(editor, "mergeText")
            compare(area.text, "milk\neggs\n")
            compare(area.textFormat, TextEdit.PlainText)
            compare(area.font.family, Typography.face("SpaceMono-Regular", 14).family)
            compare(area.font.pixelSize > 0 ? area.font.pixelSize : area.font.pointSize, 14)
            var remote = part(editor, "mergeRemoteText")
            compare(remote.text, "milk\nbread\n")
            verify(remote.readOnly)
            remote.forceActiveFocus()
            keyClick("x")
            compare(remote.text, "milk\nbread\n")
            compare(part(editor, "mergeLocalSummary").text, "Local 10 chars")
            compare(part(editor, "mergeRemoteSummary").text, "Server 11 chars")
            verify(editor.minimumWidth >= 500)
            verify(editor.minimumHeight >= 400)
        }

        function test_the_diff_from_local_to_remote_is_coloured_by_kind() {
            var editor = make({})
            var lines = root.childrenNamed(part(editor, "mergeDiff"), "mergeDiffLine", [])
            lines.sort(function (a, b) { return a.y - b.y })
            compare(lines.length, 3)
            var expected = [
                { text: "milk", colour: Theme.colors.text, filled: false },
                { text: "eggs", colour: Theme.colors.error, filled: true },
                { text: "bread", colour: Theme.colors.primary, filled: true },
            ]
            for (var i = 0; i < expected.length; ++i) {
                var text = part(lines[i], "mergeDiffText")
                compare(text.text, expected[i].text)
                verify(Qt.colorEqual(text.color, expected[i].colour), expected[i].text)
                if (expected[i].filled) {
                    var fill = lines[i].color
                    verify(Qt.colorEqual(Qt.rgba(fill.r, fill.g, fill.b, 1), expected[i].colour), expected[i].text)
                    fuzzyCompare(fill.a, 0.15, 0.01)
                } else {
                    compare(lines[i].color.a, 0)
                }
            }
        }

        function test_save_hands_over_the_text_exactly_as_typed() {
            var editor = make({})
            var heard = spiesOn(editor)
            typeAtEnd(editor, Qt.Key_Space)
            mouseClick(part(editor, "mergeSave"))
            compare(heard.save.count, 1)
            compare(heard.save.signalArguments[0][0], "milk\neggs\n ")
        }

        function test_cancel_without_an_edit_closes_at_once() {
            var editor = make({})
            var heard = spiesOn(editor)
            mouseClick(part(editor, "mergeCancel"))
            compare(heard.close.count, 1)
            verify(!discardAlert(editor).opened)
        }

        function test_cancel_after_an_edit_asks_first_data() {
            return [ { tag: "cancel button", key: false }, { tag: "escape", key: true } ]
        }
        function test_cancel_after_an_edit_asks_first(data) {
            var editor = make({})
            var heard = spiesOn(editor)
            typeAtEnd(editor, "x")
            if (data.key) keyClick(Qt.Key_Escape)
            else mouseClick(part(editor, "mergeCancel"))
            var alert = discardAlert(editor)
            tryCompare(alert, "opened", true)
            compare(alert.title, "Discard Changes?")
            compare(alert.message, "Your merged text will be lost.")
            compare(heard.close.count, 0)

            // Keep Editing leaves the text as typed.
            mouseClick(alert.buttonItem("KeepEditing"))
            tryCompare(alert, "visible", false)
            compare(heard.close.count, 0)
            compare(part(editor, "mergeText").text, "milk\neggs\nx")

            mouseClick(part(editor, "mergeCancel"))
            tryCompare(alert, "opened", true)
            compare(alert.buttonItem("Discard").text, "Discard")
            mouseClick(alert.buttonItem("Discard"))
            compare(heard.close.count, 1)
            compare(heard.save.count, 0)
        }

        function test_while_a_save_runs_the_text_stays_and_neither_button_works() {
            var editor = make({})
            var heard = spiesOn(editor)
            typeAtEnd(editor, "x")
            editor.saving = true
            compare(part(editor, "mergeSave").enabled, false)
            compare(part(editor, "mergeCancel").enabled, false)
            verify(part(editor, "mergeText").readOnly)
            keyClick(Qt.Key_Escape)
            compare(heard.close.count, 0)
            verify(!discardAlert(editor).opened)
            // A failed save gives the editor back with its text.
            editor.saving = false
            compare(part(editor, "mergeText").text, "milk\neggs\nx")
            mouseClick(part(editor, "mergeSave"))
            compare(heard.save.signalArguments[0][0], "milk\neggs\nx")
        }

        function test_reopening_starts_on_the_seed_again() {
            var editor = make({})
            typeAtEnd(editor, "x")
            editor.generation = 2
            compare(part(editor, "mergeText").text, "milk\neggs\n")
        }
    }
}
