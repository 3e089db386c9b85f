import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Ping

// A ping of several questions as the user meets it, stepped and as an
// accordion: the progress, where the message shows, when Next and Submit
// may be pressed, what one submission carries, and what Return and Escape do.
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
        name: "PingQuestionsView"
        when: windowShown

        readonly property var colourQuestion: { "id": "colour", "label": "Favourite colour?", "type": "text" }
        readonly property var sizeQuestion: { "id": "size", "label": "Which size?", "type": "choice",
                                              "options": ["Small", "Large"] }
        readonly property var toppingsQuestion: { "id": "toppings", "label": "Toppings?", "type": "choice",
                                                  "multiSelect": true, "options": ["A", "B", "C"] }
        readonly property var shipQuestion: { "id": "ship", "label": "Ship it?", "type": "confirmation" }

        function init() { Pings.reset() }

        function open(questions, extra) {
            var fields = { inputType: "questions", message: "A few questions", questions: questions }
            for (var key in extra) fields[key] = extra[key]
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
        function question(view, index) { return item(view, "question" + index) }
        // Buttons come and go with the step: click once the frame shows where they are.
        function click(target) {
            waitForRendering(root)
            mouseClick(target)
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }
        // The one response sent, read back as question id to answer text.
        function sentObject() {
            compare(Pings.responses.length, 1)
            return JSON.parse(Pings.responses[0])
        }
        // The control that submits: below the question when stepped, in the title row as an accordion.
        function submitControl(view, mode) {
            return item(view, mode === "accordion" ? "sendButton" : "submitButton")
        }

        // Stepped

        function test_stepped_progress_message_and_buttons() {
            var view = open([colourQuestion, sizeQuestion])
            verify(item(view, "progressBar").visible)
            compare(item(view, "progressBar").value, 0)
            compare(item(view, "progressBar").to, 2)
            compare(item(view, "progressText").text, "0 of 2")
            verify(item(view, "questionsMessage").visible)
            compare(item(view, "questionsMessage").text, "A few questions")
            compare(item(question(view, 0), "questionLabel").text, "Favourite colour?")
            verify(!item(view, "backButton").visible)
            verify(item(view, "nextButton").visible)
            verify(!item(view, "nextButton").enabled)
            verify(!item(view, "submitButton").visible)
            // The title row keeps only Dismiss.
            verify(!item(view, "sendButton").visible)
            compare(item(view, "formTitle").text, "Questions")

            // The text field has the keyboard.
            typeText("blue")
            verify(item(view, "nextButton").enabled)
            click(item(view, "nextButton"))
            compare(item(view, "progressText").text, "1 of 2")
            compare(item(view, "progressBar").value, 1)
            verify(!item(view, "questionsMessage").visible)
            verify(item(view, "backButton").visible)
            verify(!item(view, "nextButton").visible)
            verify(item(view, "submitButton").visible)
            compare(item(view, "submitButton").text, "Submit")
            verify(!item(view, "submitButton").enabled)

            click(item(question(view, 1), "optionRow1"))
            verify(item(item(question(view, 1), "optionRow1"), "checkmark").visible)
            verify(!item(item(question(view, 1), "optionRow0"), "checkmark").visible)
            verify(item(view, "submitButton").enabled)

            // Back shows the message and the earlier answer again; Next is open at once.
            click(item(view, "backButton"))
            compare(item(view, "progressText").text, "0 of 2")
            verify(item(view, "questionsMessage").visible)
            compare(item(question(view, 0), "answerField").text, "blue")
            verify(item(view, "nextButton").enabled)
            compare(Pings.responses, [])

            click(item(view, "nextButton"))
            click(item(view, "submitButton"))
            compare(sentObject(), { colour: "blue", size: "Large" })
            compare(Pings.dismissals, 0)
        }

        function test_single_question_shows_only_submit() {
            var view = open([sizeQuestion])
            verify(!item(view, "progressBar").visible)
            verify(!item(view, "progressText").visible)
            verify(item(view, "questionsMessage").visible)
            verify(!item(view, "backButton").visible)
            verify(!item(view, "nextButton").visible)
            verify(item(view, "submitButton").visible)
            mouseClick(item(question(view, 0), "optionRow0"))
            click(item(view, "submitButton"))
            compare(sentObject(), { size: "Small" })
        }

        function test_return_goes_on_then_submits() {
            var view = open([colourQuestion, sizeQuestion], { title: "Order" })
            compare(item(view, "formTitle").text, "Order")
            // Nothing answered: Return stays on the question.
            keyClick(Qt.Key_Return)
            compare(item(view, "progressText").text, "0 of 2")
            typeText("red")
            keyClick(Qt.Key_Return)
            compare(item(view, "progressText").text, "1 of 2")
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            click(item(question(view, 1), "optionRow0"))
            keyClick(Qt.Key_Enter)
            compare(sentObject(), { colour: "red", size: "Small" })
        }

        // What counts as answered, in both modes.

        function test_blank_text_is_not_an_answer_data() {
            return [
                { tag: "stepped, empty", mode: "wizard", text: "", answered: false },
                { tag: "stepped, spaces and line breaks", mode: "wizard", text: "  \n\t ", answered: false },
                { tag: "stepped, spaces around", mode: "wizard", text: "  ok  ", answered: true },
                { tag: "accordion, spaces and line breaks", mode: "accordion", text: " \n ", answered: false },
                { tag: "accordion, spaces around", mode: "accordion", text: " ok ", answered: true },
            ]
        }
        function test_blank_text_is_not_an_answer(data) {
            var view = open([colourQuestion], { mode: data.mode })
            item(question(view, 0), "answerField").text = data.text
            var submit = submitControl(view, data.mode)
            compare(submit.enabled, data.answered)
            click(submit)
            if (data.answered) {
                compare(sentObject(), { colour: data.text })
            } else {
                keyClick(Qt.Key_Return)
                compare(Pings.responses, [])
            }
        }

        function test_ticking_c_then_a_sends_option_order_data() {
            return [ { tag: "stepped", mode: "" }, { tag: "accordion", mode: "accordion" } ]
        }
        function test_ticking_c_then_a_sends_option_order(data) {
            var view = open([toppingsQuestion], { mode: data.mode })
            var block = question(view, 0)
            var submit = submitControl(view, data.mode)
            verify(!submit.enabled)
            mouseClick(item(block, "optionRow2"))
            mouseClick(item(block, "optionRow0"))
            compare(item(item(block, "optionRow0"), "tickBox").symbol, "checkmark.square.fill")
            compare(item(item(block, "optionRow1"), "tickBox").symbol, "square")
            compare(item(item(block, "optionRow2"), "tickBox").symbol, "checkmark.square.fill")
            verify(submit.enabled)
            click(submit)
            var sent = sentObject()
            compare(sent.toppings, '["A","C"]')
            compare(JSON.parse(sent.toppings), ["A", "C"])
        }

        function test_unticking_every_option_leaves_the_question_unanswered() {
            var view = open([toppingsQuestion, colourQuestion])
            var block = question(view, 0)
            mouseClick(item(block, "optionRow2"))
            mouseClick(item(block, "optionRow0"))
            mouseClick(item(block, "optionRow2"))
            verify(item(view, "nextButton").enabled)
            mouseClick(item(block, "optionRow0"))
            compare(item(item(block, "optionRow0"), "tickBox").symbol, "square")
            verify(!item(view, "nextButton").enabled)
            keyClick(Qt.Key_Return)
            compare(item(view, "progressText").text, "0 of 2")
        }

        function test_choice_without_options_can_only_be_dismissed() {
            var view = open([{ id: "empty", label: "Pick", type: "choice" }])
            verify(!item(view, "submitButton").enabled)
            verify(childNamed(question(view, 0), "optionRow0") === null)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            mouseClick(item(view, "dismissButton"))
            compare(Pings.dismissals, 1)
        }

        // Confirmation questions

        function test_confirmation_buttons_store_lower_case_data() {
            return [
                { tag: "stepped No", mode: "", button: "noButton", sent: "no" },
                { tag: "stepped Yes", mode: "", button: "yesButton", sent: "yes" },
                { tag: "accordion No", mode: "accordion", button: "noButton", sent: "no" },
                { tag: "accordion Yes", mode: "accordion", button: "yesButton", sent: "yes" },
            ]
        }
        function test_confirmation_buttons_store_lower_case(data) {
            var view = open([shipQuestion], { mode: data.mode })
            var block = question(view, 0)
            compare(item(block, "noButton").text, "No")
            compare(item(block, "yesButton").text, "Yes")
            mouseClick(item(block, data.button))
            compare(item(block, data.button).variant, "primary")
            compare(item(block, data.button === "noButton" ? "yesButton" : "noButton").variant, "secondary")
            click(submitControl(view, data.mode))
            compare(sentObject(), { ship: data.sent })
        }

        // A sheet that comes up while the user types elsewhere must not approve anything.
        function test_return_never_answers_a_confirmation_data() {
            return [
                { tag: "stepped, Return", mode: "", key: Qt.Key_Return, modifiers: Qt.NoModifier },
                { tag: "stepped, Enter", mode: "", key: Qt.Key_Enter, modifiers: Qt.NoModifier },
                { tag: "stepped, Ctrl+Return", mode: "", key: Qt.Key_Return, modifiers: Qt.ControlModifier },
                { tag: "accordion, Return", mode: "accordion", key: Qt.Key_Return, modifiers: Qt.NoModifier },
            ]
        }
        function test_return_never_answers_a_confirmation(data) {
            var view = open([shipQuestion], { mode: data.mode })
            var block = question(view, 0)
            keyClick(data.key, data.modifiers)
            // Focus on a button changes nothing either.
            item(block, "yesButton").forceActiveFocus()
            keyClick(data.key, data.modifiers)
            compare(Pings.responses, [])
            compare(item(block, "yesButton").variant, "secondary")
            compare(item(block, "noButton").variant, "secondary")
            verify(!submitControl(view, data.mode).enabled)
        }

        // Accordion

        function test_accordion_shows_every_question_at_once() {
            var view = open([colourQuestion, sizeQuestion, toppingsQuestion, shipQuestion],
                            { mode: "accordion", title: "Order" })
            compare(item(view, "formTitle").text, "Order")
            compare(item(view, "messageHeader").text, "Order")
            verify(item(view, "questionsMessage").visible)
            verify(childNamed(view, "progressBar") === null)
            verify(childNamed(view, "nextButton") === null)
            verify(childNamed(view, "backButton") === null)
            var send = item(view, "sendButton")
            verify(send.visible)
            compare(send.text, "Submit")
            compare(item(item(view, "section0"), "sectionHeader").text, "Favourite colour?")
            compare(item(item(view, "section3"), "sectionHeader").text, "Ship it?")
            verify(!item(question(view, 0), "questionLabel").visible)

            item(question(view, 0), "answerField").text = "green"
            mouseClick(item(question(view, 1), "optionRow0"))
            mouseClick(item(question(view, 2), "optionRow1"))
            verify(!send.enabled)
            mouseClick(item(question(view, 3), "noButton"))
            verify(send.enabled)
            mouseClick(send)
            compare(sentObject(), { colour: "green", size: "Small", toppings: '["B"]', ship: "no" })
        }

        function test_a_capital_accordion_steps() {
            var view = open([colourQuestion, sizeQuestion], { mode: "Accordion" })
            compare(item(view, "progressText").text, "0 of 2")
            verify(!item(view, "sendButton").visible)
        }

        function test_questions_sharing_an_id_share_the_answer() {
            var twin = { id: "colour", label: "Colour again?", type: "text" }
            var view = open([colourQuestion, twin], { mode: "accordion" })
            item(question(view, 0), "answerField").text = "teal"
            compare(item(question(view, 1), "answerField").text, "teal")
            mouseClick(item(view, "sendButton"))
            compare(sentObject(), { colour: "teal" })
        }

        // Expiry and leaving

        function test_expired_ping_cannot_be_submitted_data() {
            return [ { tag: "stepped", mode: "" }, { tag: "accordion", mode: "accordion" } ]
        }
        function test_expired_ping_cannot_be_submitted(data) {
            var view = open([sizeQuestion, colourQuestion], { mode: data.mode, expired: true })
            mouseClick(item(question(view, 0), "optionRow0"))
            if (data.mode !== "accordion") {
                // Moving between the questions still works.
                verify(item(view, "nextButton").enabled)
                click(item(view, "nextButton"))
                compare(item(view, "progressText").text, "1 of 2")
                click(item(view, "backButton"))
                compare(item(view, "progressText").text, "0 of 2")
                click(item(view, "nextButton"))
                compare(item(view, "progressText").text, "1 of 2")
            }
            item(question(view, 1), "answerField").text = "late"
            var submit = submitControl(view, data.mode)
            verify(!submit.enabled)
            click(submit)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        function test_escape_dismisses_without_answering_data() {
            return [ { tag: "stepped", mode: "" }, { tag: "accordion", mode: "accordion" } ]
        }
        function test_escape_dismisses_without_answering(data) {
            var view = open([colourQuestion], { mode: data.mode })
            var field = item(question(view, 0), "answerField")
            field.forceActiveFocus()
            typeText("typed")
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
            compare(Pings.responses, [])
        }

        // After a text question the keyboard still reaches the form.
        function test_keys_reach_the_form_after_leaving_a_text_question() {
            var view = open([colourQuestion, shipQuestion])
            typeText("x")
            keyClick(Qt.Key_Return)
            compare(item(view, "progressText").text, "1 of 2")
            // A second Return does not answer the yes-or-no question.
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            compare(item(question(view, 1), "yesButton").variant, "secondary")
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        function test_no_questions_can_only_be_dismissed() {
            var view = open([], { mode: "accordion" })
            verify(item(view, "noQuestions").visible)
            compare(item(view, "noQuestions").text, "No questions provided")
            compare(item(view, "questionsMessage").text, "A few questions")
            verify(!item(view, "sendButton").visible)
            keyClick(Qt.Key_Return)
            compare(Pings.responses, [])
            keyClick(Qt.Key_Escape)
            compare(Pings.dismissals, 1)
        }

        function test_agent_texts_are_plain_text() {
            var view = open([{ id: "q", label: "<b>Pick</b>", type: "choice", options: ["<i>A</i>"] }],
                            { message: "<u>Hi</u>", title: "<s>T</s>" })
            compare(item(view, "formTitle").text, "<s>T</s>")
            var message = item(view, "questionsMessage")
            compare(message.text, "<u>Hi</u>")
            compare(message.textFormat, Text.PlainText)
            var label = item(question(view, 0), "questionLabel")
            compare(label.text, "<b>Pick</b>")
            compare(label.textFormat, Text.PlainText)
            var option = item(item(question(view, 0), "optionRow0"), "optionText")
            compare(option.text, "<i>A</i>")
            compare(option.textFormat, Text.PlainText)
            mouseClick(item(question(view, 0), "optionRow0"))
            click(item(view, "submitButton"))
            compare(sentObject(), { q: "<i>A</i>" })
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, each showing its ring.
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
                verify(ringShownOn(at), named(at) + " shows no ring, after " + seen.join(", "))
                seen.push(named(at))
            }
            return seen
        }
        function tabTo(name) {
            for (let i = 0; i < 20 && named(root.Window.activeFocusItem) !== name; ++i) keyClick(Qt.Key_Tab)
            compare(named(root.Window.activeFocusItem), name)
        }

        // By the keys alone, in both modes: Tab reaches Dismiss, the answers
        // and the buttons that go on, each with a ring; Space answers what
        // has the keys, Return goes on and submits.
        function test_tab_reaches_every_answer_and_the_keys_submit_data() {
            return [
                { tag: "stepped", mode: "wizard",
                  walk: ["dismissButton", "noButton", "yesButton", "dismissButton"] },
                { tag: "accordion", mode: "accordion",
                  walk: ["dismissButton", "noButton", "yesButton", "optionRow0", "optionRow1", "dismissButton"] },
            ]
        }
        function test_tab_reaches_every_answer_and_the_keys_submit(data) {
            open([shipQuestion, sizeQuestion], { mode: data.mode })
            compare(tabWalk(data.walk.length), data.walk)
            tabTo("yesButton")
            keyClick(Qt.Key_Space)
            if (data.mode !== "accordion") {
                tabTo("nextButton")
                keyClick(Qt.Key_Return)
                waitForRendering(root)
            }
            tabTo("optionRow1")
            keyClick(Qt.Key_Space)
            compare(Pings.responses, [])
            keyClick(Qt.Key_Return)
            compare(sentObject(), { ship: "yes", size: "Large" })
        }
    }
}
