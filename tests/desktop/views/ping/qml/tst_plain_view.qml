import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Ping

// The plain answer form as the user meets it: which suggested answers it
// offers, how they fill the answer, what Send carries and when it is
// refused, and what Escape does.
Item {
    id: root
    width: 500
    height: 700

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
        RichResponseSheet { width: 400; height: 620 }
    }

    TestCase {
        name: "PingPlainView"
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
        function suggestionTexts(view) {
            var texts = []
            for (var i = 0; childNamed(view, "suggestion" + i) !== null; ++i)
                texts.push(item(item(view, "suggestion" + i), "suggestionText").text)
            return texts
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }

        function test_kinds_without_a_form_of_their_own_get_the_plain_form_data() {
            return [
                { tag: "absent", fields: {} },
                { tag: "empty", fields: { inputType: "" } },
                { tag: "notify", fields: { inputType: "notify" } },
                { tag: "Choice", fields: { inputType: "Choice", options: ["a"] } },
                { tag: "TEXT", fields: { inputType: "TEXT" } },
            ]
        }
        function test_kinds_without_a_form_of_their_own_get_the_plain_form(data) {
            var view = open(data.fields)
            compare(item(view, "plainHeading").text, "Ping")
            compare(item(view, "plainSubtitle").text, "Respond to notification")
            compare(item(view, "answerField").placeholderText, "Your response")
            compare(item(view, "sendButton").text, "Send")
            compare(item(view, "dismissButton").text, "Dismiss")
        }

        function test_options_data_even_empty_wins_over_options_data() {
            return [
                { tag: "empty optionsData", fields: { optionsData: [], options: ["a", "b"] }, shown: [] },
                { tag: "optionsData", fields: { optionsData: ["x"], options: ["a", "b"] }, shown: ["x"] },
                { tag: "options only", fields: { options: ["a", "b"] }, shown: ["a", "b"] },
                { tag: "neither", fields: {}, shown: [] },
                { tag: "equal texts", fields: { options: ["same", "same"] }, shown: ["same", "same"] },
            ]
        }
        function test_options_data_even_empty_wins_over_options(data) {
            var view = open(data.fields)
            compare(suggestionTexts(view), data.shown)
            compare(item(view, "suggestions").visible, data.shown.length > 0)
        }

        function test_a_suggestion_replaces_the_typed_text() {
            var view = open({ options: ["Approve", "Reject"] })
            var field = item(view, "answerField")
            verify(field.textArea.activeFocus)
            typeText("maybe")
            mouseClick(item(view, "suggestion1"))
            compare(field.text, "Reject")
            verify(item(item(view, "suggestion1"), "checkmark").visible)
            verify(!item(item(view, "suggestion0"), "checkmark").visible)
            mouseClick(item(view, "sendButton"))
            compare(Pings.responses, ["Reject"])
        }

        function test_the_checkmark_needs_the_exact_text_data() {
            return [
                { tag: "exact", text: "Approve", marked: true },
                { tag: "other case", text: "approve", marked: false },
                { tag: "spaces around", text: " Approve ", marked: false },
            ]
        }
        function test_the_checkmark_needs_the_exact_text(data) {
            var view = open({ options: ["Approve"] })
            typeText(data.text)
            compare(item(item(view, "suggestion0"), "checkmark").visible, data.marked)
        }

        function test_send_sends_the_trimmed_text_and_keeps_it() {
            var view = open({})
            var field = item(view, "answerField")
            typeText("  two")
            // Return in the text area is a line break, not a send.
            keyClick(Qt.Key_Return)
            typeText("lines ")
            compare(Pings.responses, [])
            var send = item(view, "sendButton")
            mouseClick(send)
            compare(Pings.responses, ["two\nlines"])
            // The answer stays, and can be sent again.
            compare(field.text, "  two\nlines ")
            verify(send.enabled)
        }

        function test_blank_text_cannot_be_sent_data() {
            return [
                { tag: "empty", text: "" },
                { tag: "spaces", text: "   " },
                { tag: "spaces, tabs and line breaks", text: " \n\t \u2003\n" },
            ]
        }
        function test_blank_text_cannot_be_sent(data) {
            var view = open({})
            item(view, "answerField").text = data.text
            var send = item(view, "sendButton")
            verify(!send.enabled)
            mouseClick(send)
            compare(Pings.responses, [])
        }

        function test_escape_dismisses_without_answering() {
            var view = open({ options: ["a"] })
            typeText("typed")
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
            compare(Pings.responses, [])
            mouseClick(item(view, "dismissButton"))
            compare(Pings.dismissals, 2)
        }

        function test_expired_ping_keeps_the_form_but_cannot_send() {
            var view = open({ options: ["a"], expired: true })
            var notice = item(view, "expiryNotice")
            verify(notice.visible)
            compare(notice.text, "This notification has expired")
            mouseClick(item(view, "suggestion0"))
            compare(item(view, "answerField").text, "a")
            var send = item(view, "sendButton")
            verify(!send.enabled)
            mouseClick(send)
            compare(Pings.responses, [])
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        function test_agent_texts_are_plain_text() {
            var view = open({ title: "<b>Deploy</b>", message: "<i>Ship</i> it?", options: ["<u>yes</u>"] })
            var shown = [
                { name: "plainSubtitle", text: "<b>Deploy</b>" },
                { name: "plainMessage", text: "<i>Ship</i> it?" },
                { name: "suggestionText", text: "<u>yes</u>" },
            ]
            for (var i = 0; i < shown.length; ++i) {
                var label = item(view, shown[i].name)
                compare(label.text, shown[i].text)
                compare(label.textFormat, Text.PlainText)
            }
            compare(item(view, "answerField").textArea.textFormat, TextEdit.PlainText)
            mouseClick(item(view, "suggestion0"))
            mouseClick(item(view, "sendButton"))
            compare(Pings.responses, ["<u>yes</u>"])
        }
    }
}
