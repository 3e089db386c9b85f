import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Ping

// The yes-or-no card and the one-option form as the user meets them: what
// a click or a key sends, what Escape does, what an expired ping allows,
// and which defaults and options the form takes.
Item {
    id: root
    width: 500
    height: 500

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
        RichResponseSheet { width: 400; height: 420 }
    }

    TestCase {
        name: "PingAnswerViews"
        when: windowShown

        function init() { Pings.reset() }

        // The sheet for a ping of `fields`, drawn and holding the keyboard.
        function open(fields) {
            var view = createTemporaryObject(sheetView, root, { sheet: Pings.sheetFor(fields) })
            verify(view !== null)
            verify(view.view !== null)
            view.forceActiveFocus()
            waitForRendering(view)
            return view
        }
        function confirmation(extra) {
            var fields = { inputType: "confirmation", message: "Deploy the release?" }
            for (var key in extra) fields[key] = extra[key]
            return open(fields)
        }
        function item(view, name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        function checkedRows(view, count) {
            var rows = []
            for (var i = 0; i < count; ++i) {
                if (item(item(view, "optionRow" + i), "checkmark").visible) rows.push(i)
            }
            return rows
        }

        function test_card_buttons_send_their_texts_data() {
            return [
                { tag: "Yes", button: "yesButton", sent: "yes" },
                { tag: "No", button: "noButton", sent: "no" },
            ]
        }
        function test_card_buttons_send_their_texts(data) {
            var view = confirmation({})
            var button = item(view, data.button)
            verify(button.enabled)
            mouseClick(button)
            compare(Pings.responses, [data.sent])
            compare(Pings.dismissals, 0)
        }

        function test_card_shows_the_ping_as_plain_text() {
            var view = confirmation({ title: "<b>Release</b>", message: "<i>Ship</i> it?" })
            compare(item(view, "confirmHeading").text, "Confirm")
            compare(item(view, "confirmTitle").text, "<b>Release</b>")
            compare(item(view, "confirmTitle").textFormat, Text.PlainText)
            compare(item(view, "confirmMessage").text, "<i>Ship</i> it?")
            compare(item(view, "confirmMessage").textFormat, Text.PlainText)
            verify(!item(view, "expiryNotice").visible)
        }

        function test_card_return_answers_nothing_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }
        function test_card_return_answers_nothing(data) {
            var view = confirmation({})
            keyClick(data.key)
            // Focus on a button changes nothing either.
            item(view, "yesButton").forceActiveFocus()
            keyClick(data.key)
            compare(Pings.responses, [])
            compare(Pings.dismissals, 0)
        }

        function test_card_ctrl_return_answers_yes_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }
        function test_card_ctrl_return_answers_yes(data) {
            confirmation({})
            keyClick(data.key, Qt.ControlModifier)
            compare(Pings.responses, ["yes"])
            compare(Pings.dismissals, 0)
        }

        function test_card_escape_dismisses_without_answering() {
            confirmation({})
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
            compare(Pings.responses, [])
        }

        function test_expired_card_disables_both_answers() {
            var view = confirmation({ expired: true })
            var notice = item(view, "expiryNotice")
            verify(notice.visible)
            compare(notice.text, "This notification has expired")
            verify(!item(view, "yesButton").enabled)
            verify(!item(view, "noButton").enabled)
            mouseClick(item(view, "yesButton"))
            mouseClick(item(view, "noButton"))
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            compare(Pings.responses, [])
            // Escape still closes it.
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        function test_choice_default_data() {
            return [
                { tag: "inside the list", defaultSelection: "Beta", checked: [1], canSend: true, sent: ["Beta"] },
                { tag: "outside the list", defaultSelection: "Delta", checked: [], canSend: false, sent: [] },
            ]
        }
        function test_choice_default(data) {
            var view = open({ inputType: "choice", options: ["Alpha", "Beta", "Gamma"],
                              defaultSelection: data.defaultSelection })
            compare(checkedRows(view, 3), data.checked)
            var send = item(view, "sendButton")
            compare(send.enabled, data.canSend)
            mouseClick(send)
            compare(Pings.responses, data.sent)
        }

        function test_choice_equal_texts_are_each_a_choice_data() {
            return [ { tag: "first", row: 0 }, { tag: "second", row: 1 } ]
        }
        function test_choice_equal_texts_are_each_a_choice(data) {
            var view = open({ inputType: "choice", optionsData: ["Same", "Same", "Other"] })
            mouseClick(item(view, "optionRow" + data.row))
            compare(checkedRows(view, 3), [data.row])
            var send = item(view, "sendButton")
            verify(send.enabled)
            mouseClick(send)
            compare(Pings.responses, ["Same"])
        }

        function test_choice_send_needs_a_choice() {
            var view = open({ inputType: "choice", options: ["Alpha", "Beta"] })
            var send = item(view, "sendButton")
            verify(!send.enabled)
            compare(send.text, "Send")
            mouseClick(send)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            mouseClick(item(view, "optionRow0"))
            verify(send.enabled)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, ["Alpha"])
        }

        function test_choice_without_options_can_only_be_dismissed() {
            var view = open({ inputType: "choice", optionsData: [], options: ["Ignored"] })
            verify(item(view, "noOptions").visible)
            verify(!item(view, "sendButton").enabled)
            mouseClick(item(view, "dismissButton"))
            compare(Pings.dismissals, 1)
            compare(Pings.responses, [])
        }

        function test_expired_choice_keeps_only_dismiss() {
            var view = open({ inputType: "choice", options: ["Alpha"], defaultSelection: "Alpha", expired: true })
            verify(!item(view, "sendButton").enabled)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        function test_choice_shows_the_ping_as_plain_text() {
            var view = open({ inputType: "choice", title: "<b>Pick</b>", options: ["<u>A</u>"],
                              descriptions: ["<i>first</i>"] })
            compare(item(view, "formTitle").text, "<b>Pick</b>")
            compare(item(view, "messageHeader").text, "<b>Pick</b>")
            var row = item(view, "optionRow0")
            compare(item(row, "optionText").text, "<u>A</u>")
            compare(item(row, "optionText").textFormat, Text.PlainText)
            compare(item(row, "optionDescription").text, "<i>first</i>")
            compare(item(row, "optionDescription").textFormat, Text.PlainText)
        }

        function test_choice_without_title_is_headed_choose() {
            var view = open({ inputType: "choice", options: ["A"] })
            compare(item(view, "formTitle").text, "Choose")
            verify(!item(view, "messageHeader").visible)
        }

        // The plain form and a questions ping without questions: a bare
        // Return answers nothing.
        function test_other_kinds_offer_no_answer_data() {
            return [
                { tag: "plain", fields: {}, shown: "plainHeading" },
                { tag: "questions", fields: { inputType: "questions" }, shown: "noQuestions" },
            ]
        }
        function test_other_kinds_offer_no_answer(data) {
            var view = open(data.fields)
            verify(item(view, data.shown).visible)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            compare(Pings.responses, [])
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, and whether it shows so (a text field by its caret).
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            return at ? at.objectName : ""
        }
        // Whether a ring shows around `at`: its own, not one of a control
        // inside it.
        function ringShownOn(at) {
            const rings = []
            const collect = (item) => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if ((child.objectName === "focusRing" && child.target === at)
                        || (child.objectName === "dialogButtonFocusRing" && item.parent === at)) rings.push(child)
                    collect(child)
                }
            }
            collect(at)
            return rings.some(ring => ring.visible)
        }
        function tabWalk(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "Tab " + (i + 1) + " left the keys nowhere")
                verify(at.cursorPosition !== undefined ? at.cursorVisible : ringShownOn(at),
                       named(at) + " shows no focus, after " + seen.join(", "))
                seen.push(named(at))
            }
            return seen
        }

        // Each answer form by the keys alone: Tab walks its controls, each
        // showing that it has the keys, and the keys then answer as clicks
        // would (Space on a focused option chooses it, Return sends).
        function test_tab_walks_each_form_and_the_keys_answer_data() {
            return [
                { tag: "choice", fields: { inputType: "choice", options: ["Alpha", "Beta"] },
                  walk: ["dismissButton", "optionRow0", "optionRow1"],
                  keys: [Qt.Key_Space, Qt.Key_Return], sent: ["Beta"] },
                { tag: "multi-select", fields: { inputType: "multi_select", options: ["a", "b", "c"] },
                  walk: ["dismissButton", "optionRow0", "optionRow1", "optionRow2"],
                  keys: [Qt.Key_Space, Qt.Key_Backtab, Qt.Key_Backtab, Qt.Key_Space, Qt.Key_Return],
                  sent: ['["a","c"]'] },
                { tag: "text", fields: { inputType: "text", defaultValue: "draft" },
                  walk: ["dismissButton", "sendButton", "answerField"],
                  keys: [Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Space], sent: ["draft"] },
                { tag: "plain", fields: { optionsData: ["Later"] },
                  walk: ["dismissButton", "suggestion0", "answerField"],
                  keys: [Qt.Key_Backtab, Qt.Key_Space, Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Return],
                  sent: ["Later"] },
            ]
        }
        function test_tab_walks_each_form_and_the_keys_answer(data) {
            open(data.fields)
            compare(tabWalk(data.walk.length), data.walk)
            for (const key of data.keys) keyClick(key, key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier)
            compare(Pings.responses, data.sent)
            compare(Pings.dismissals, 0)
        }
    }
}
