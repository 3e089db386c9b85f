import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Ping

// The several-options form and the typed answer as the user meets them:
// which boxes start ticked, what a send carries and in which order, when
// Send is refused, how a secret is entered, and what Escape does.
Item {
    id: root
    width: 500
    height: 600

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: sheetView
        RichResponseSheet { width: 400; height: 520 }
    }

    TestCase {
        name: "PingTypedAnswerViews"
        when: windowShown

        function init() { Pings.reset() }

        function open(fields) {
            var view = createTemporaryObject(sheetView, root, { sheet: Pings.sheetFor(fields) })
            verify(view !== null)
            verify(view.view !== null)
            view.forceActiveFocus()
            waitForRendering(view)
            return view
        }
        function item(view, name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        function tickedRows(view, count) {
            var rows = []
            for (var i = 0; i < count; ++i) {
                if (item(item(view, "optionRow" + i), "tickBox").symbol === "checkmark.square.fill") rows.push(i)
            }
            return rows
        }
        function repeated(text, count) {
            var out = ""
            for (var i = 0; i < count; ++i) out += text
            return out
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }

        // Several options

        function test_multi_select_default_selection_data() {
            return [
                { tag: "a, b", defaultSelection: "a, b" },
                { tag: "padded, empty entry and a text not offered", defaultSelection: " b , a, , d" },
            ]
        }
        function test_multi_select_default_selection(data) {
            var view = open({ inputType: "multi_select", options: ["a", "b", "c"],
                              defaultSelection: data.defaultSelection })
            compare(tickedRows(view, 3), [0, 1])
            var send = item(view, "sendButton")
            verify(send.enabled)
            mouseClick(send)
            compare(Pings.responses, ['["a","b"]'])
        }

        function test_multi_select_sends_in_option_order() {
            var view = open({ inputType: "multi_select", options: ["a", "b", "c"] })
            var send = item(view, "sendButton")
            compare(tickedRows(view, 3), [])
            verify(!send.enabled)
            mouseClick(item(view, "optionRow1"))
            mouseClick(item(view, "optionRow0"))
            compare(tickedRows(view, 3), [0, 1])
            verify(send.enabled)
            mouseClick(send)
            compare(Pings.responses, ['["a","b"]'])
        }

        function test_multi_select_untick_leaves_nothing_to_send() {
            var view = open({ inputType: "multi_select", options: ["a", "b"] })
            mouseClick(item(view, "optionRow0"))
            mouseClick(item(view, "optionRow0"))
            compare(tickedRows(view, 2), [])
            verify(!item(view, "sendButton").enabled)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
        }

        function test_multi_select_equal_texts_tick_together() {
            var view = open({ inputType: "multi_select", optionsData: ["Same", "Other", "Same"] })
            mouseClick(item(view, "optionRow0"))
            compare(tickedRows(view, 3), [0, 2])
            keyClick(Qt.Key_Return)
            compare(Pings.responses, ['["Same","Same"]'])
        }

        function test_multi_select_without_options_cannot_submit_data() {
            return [
                { tag: "no options", fields: {} },
                { tag: "empty optionsData over options", fields: { optionsData: [], options: ["a"] } },
                { tag: "a default but no options", fields: { optionsData: [], defaultSelection: "a" } },
            ]
        }
        function test_multi_select_without_options_cannot_submit(data) {
            var fields = { inputType: "multi_select" }
            for (var key in data.fields) fields[key] = data.fields[key]
            var view = open(fields)
            compare(item(view, "noOptions").text, "No options provided")
            verify(item(view, "noOptions").visible)
            var send = item(view, "sendButton")
            verify(!send.enabled)
            mouseClick(send)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        function test_multi_select_shows_the_ping_as_plain_text() {
            var view = open({ inputType: "multi_select", title: "<b>Pick</b>", options: ["<u>A</u>", "B"],
                              descriptions: ["<i>first</i>"] })
            compare(item(view, "formTitle").text, "<b>Pick</b>")
            var first = item(view, "optionRow0")
            compare(item(first, "optionText").text, "<u>A</u>")
            compare(item(first, "optionText").textFormat, Text.PlainText)
            compare(item(first, "optionDescription").text, "<i>first</i>")
            compare(item(first, "optionDescription").textFormat, Text.PlainText)
            verify(!item(item(view, "optionRow1"), "optionDescription").visible)
        }

        function test_multi_select_without_title_is_headed_select() {
            var view = open({ inputType: "multi_select", options: ["a"] })
            compare(item(view, "formTitle").text, "Select")
            verify(!item(view, "messageHeader").visible)
        }

        function test_expired_multi_select_keeps_only_dismiss() {
            var view = open({ inputType: "multi_select", options: ["a"], defaultSelection: "a", expired: true })
            verify(!item(view, "sendButton").enabled)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        // Typed answers

        function test_text_sends_exactly_what_was_typed() {
            var view = open({ inputType: "text" })
            var field = item(view, "answerField")
            verify(field.textArea.activeFocus)
            typeText("  two")
            // Return in the text area is a line break, not a send.
            keyClick(Qt.Key_Return)
            typeText("lines ")
            compare(Pings.responses, [])
            compare(field.text, "  two\nlines ")
            mouseClick(item(view, "sendButton"))
            compare(Pings.responses, ["  two\nlines "])
        }

        // At least three lines show, at most eight; beyond that the text scrolls.
        function test_text_area_grows_from_three_to_eight_lines() {
            var view = open({ inputType: "text" })
            var field = item(view, "answerField")
            function heightFor(lines) {
                var texts = []
                for (var i = 0; i < lines; ++i) texts.push("line " + i)
                field.text = texts.join("\n")
                waitForRendering(view)
                return field.height
            }
            var one = heightFor(1)
            fuzzyCompare(heightFor(3), one, 1)
            var eight = heightFor(8)
            verify(eight > one * 2, "eight lines are shown")
            fuzzyCompare(heightFor(20), eight, 1)
        }

        function test_text_starts_with_the_default_value() {
            var view = open({ inputType: "text", defaultValue: "draft" })
            compare(item(view, "answerField").text, "draft")
            mouseClick(item(view, "sendButton"))
            compare(Pings.responses, ["draft"])
        }

        function test_blank_text_cannot_be_sent_data() {
            return [
                { tag: "empty", text: "" },
                { tag: "spaces", text: "   " },
                { tag: "spaces, tabs and line breaks", text: " \n\t \u2003\n" },
            ]
        }
        function test_blank_text_cannot_be_sent(data) {
            var view = open({ inputType: "text" })
            item(view, "answerField").text = data.text
            var send = item(view, "sendButton")
            verify(!send.enabled)
            verify(!item(view, "limitNotice").visible)
            mouseClick(send)
            compare(Pings.responses, [])
        }

        function test_text_limit_counts_characters_data() {
            return [
                { tag: "letters", unit: "a" },
                { tag: "skin-tone emoji", unit: "\uD83D\uDC4D\uD83C\uDFFD" },
                { tag: "combining accents", unit: "e\u0301" },
            ]
        }
        function test_text_limit_counts_characters(data) {
            var view = open({ inputType: "text" })
            var field = item(view, "answerField")
            var send = item(view, "sendButton")
            var notice = item(view, "limitNotice")
            var atLimit = repeated(data.unit, 10000)
            field.text = atLimit
            verify(send.enabled)
            verify(!notice.visible)
            field.text = atLimit + data.unit
            verify(!send.enabled)
            verify(notice.visible)
            compare(notice.text, "Response exceeds 10000 character limit")
            mouseClick(send)
            compare(Pings.responses, [])
            // Nothing is cut off: back at the limit, the whole text goes.
            field.text = atLimit
            mouseClick(send)
            compare(Pings.responses, [atLimit])
        }

        function test_secure_field_is_masked_and_kept_from_input_methods() {
            var view = open({ inputType: "secure_text", title: "API key" })
            compare(item(view, "inputHeading").text, "Secure Input")
            compare(item(view, "inputTitle").text, "API key")
            var field = item(view, "answerField")
            verify(field.activeFocus)
            compare(field.echoMode, TextInput.Password)
            compare(field.inputMethodHints, Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText)
            var note = item(view, "secureNote")
            verify(note.visible)
            compare(note.text, "This value is stored by the agent and in your cloud account.")
        }

        function test_secure_answer_is_sent_unmasked_and_cleared() {
            var view = open({ inputType: "secure_text" })
            var field = item(view, "answerField")
            typeText(" s3cr3t")
            compare(field.displayText.indexOf("s3cr3t"), -1)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [" s3cr3t"])
            compare(field.text, "")
            verify(!item(view, "sendButton").enabled)
        }

        function test_free_text_has_no_secure_note() {
            var view = open({ inputType: "text" })
            compare(item(view, "inputHeading").text, "Input")
            verify(!item(view, "inputTitle").visible)
            verify(!item(view, "secureNote").visible)
            verify(item(view, "answerField").textArea !== undefined)
        }

        function test_expired_text_cannot_be_sent_data() {
            return [ { tag: "text", inputType: "text" }, { tag: "secure_text", inputType: "secure_text" } ]
        }
        function test_expired_text_cannot_be_sent(data) {
            var view = open({ inputType: data.inputType, expired: true })
            item(view, "answerField").text = "answer"
            var notice = item(view, "expiryNotice")
            verify(notice.visible)
            compare(notice.text, "This notification has expired")
            var send = item(view, "sendButton")
            verify(!send.enabled)
            mouseClick(send)
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            compare(Pings.responses, [])
            mouseClick(item(view, "dismissButton"))
            compare(Pings.dismissals, 1)
        }

        function test_escape_dismisses_without_answering_data() {
            return [
                { tag: "text", fields: { inputType: "text" } },
                { tag: "secure_text", fields: { inputType: "secure_text" } },
                { tag: "multi_select", fields: { inputType: "multi_select", options: ["a"], defaultSelection: "a" } },
            ]
        }
        function test_escape_dismisses_without_answering(data) {
            var view = open(data.fields)
            if (data.fields.inputType !== "multi_select") typeText("typed")
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
            compare(Pings.responses, [])
        }
    }
}
