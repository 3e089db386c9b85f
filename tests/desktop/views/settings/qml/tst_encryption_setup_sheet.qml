import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The set-up sheet as the user meets it: typed into, Return and Escape
// pressed, its buttons clicked, over the scripted vault. What is sent, what
// is refused before anything is sent, and the sheet while the vault works.
Item {
    id: root
    width: 400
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
        id: controllerComponent
        EncryptionSetupSheetController { provider: Vault }
    }
    Component {
        id: sheetComponent
        EncryptionSetupSheet {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "EncryptionSetupSheet"
        when: windowShown

        property var controller: null
        property var view: null
        property var completed: null
        property var dismissed: null

        function init() {
            Vault.hold = false
            Vault.delayMs = 0
            Vault.succeed("setup")
            Vault.setVault(false, false)
            Vault.forget()
            controller = createTemporaryObject(controllerComponent, root)
            view = createTemporaryObject(sheetComponent, root, { controller: controller })
            verify(view !== null)
            completed = createTemporaryObject(spyComponent, root, { target: controller, signalName: "completed" })
            dismissed = createTemporaryObject(spyComponent, root, { target: controller, signalName: "dismissed" })
            view.forceActiveFocus()
            waitForRendering(view)
        }
        function cleanup() {
            // A held call ends before the next test's vault is set up.
            if (Vault.held > 0) Vault.release()
        }

        function item(name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        // The field emptied and `text` typed into it, key by key.
        function type(fieldName, text) {
            var field = item(fieldName)
            mouseClick(field)
            verify(field.activeFocus)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            compare(field.text, text)
            return field
        }
        function enter(password, confirmation) {
            type("setupPasswordField", password)
            type("setupConfirmField", confirmation)
        }
        function errorShown() {
            var error = item("setupSheetError")
            return error.visible ? error.text : null
        }

        function test_tab_goes_from_the_password_to_its_confirmation_and_back() {
            type("setupPasswordField", "correct horse")
            keyClick(Qt.Key_Tab)
            verify(item("setupConfirmField").activeFocus, "the confirmation takes the keys")
            for (var i = 0; i < "correct horse".length; ++i) keyClick("correct horse"[i])
            compare(controller.confirmPassword, "correct horse")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(item("setupPasswordField").activeFocus, "Shift+Tab goes back")
            keyClick(Qt.Key_Return)
            tryCompare(completed, "count", 1)
            compare(Vault.lastArgument("setup", 0), "correct horse")
        }

        function test_the_sheet_shows_its_texts() {
            compare(view.width, 300)
            compare(item("setupSheetTitle").text, "Set Up Encryption")
            compare(item("setupSheetSubtitle").text, "Choose a strong password to protect your notes")
            compare(item("setupSheetNote").text, "You'll need this password to access your encrypted notes.")
            compare(item("setupPasswordField").placeholderText, "Password")
            compare(item("setupConfirmField").placeholderText, "Confirm Password")
            compare(item("setupPasswordField").echoMode, TextInput.Password)
            compare(item("setupConfirmField").echoMode, TextInput.Password)
            compare(item("setupCancelButton").text, "Cancel")
            compare(item("setupButton").text, "Set Up")
            verify(item("setupCancelButton").enabled)
            verify(!item("setupButton").enabled)
            compare(errorShown(), null)
        }

        function test_empty_or_different_entries_disable_set_up_data() {
            return [
                { tag: "both empty", password: "", confirmation: "" },
                { tag: "confirmation empty", password: "correct horse", confirmation: "" },
                { tag: "password empty", password: "", confirmation: "correct horse" },
                { tag: "different", password: "correct horse", confirmation: "correct hOrse" },
            ]
        }
        function test_empty_or_different_entries_disable_set_up(data) {
            enter(data.password, data.confirmation)
            verify(!item("setupButton").enabled)
            keyClick(Qt.Key_Return)
            mouseClick(item("setupButton"))
            mouseClick(item("setupSheetBackground"), 4, 4)
            keyClick(Qt.Key_Return)
            compare(Vault.callCount("setup"), 0)
            compare(errorShown(), null, "a disabled button shows nothing")
            compare(dismissed.count, 0)
            // Escape still closes it.
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 1)
            compare(completed.count, 0)
        }

        function test_set_up_comes_on_when_the_confirmation_matches() {
            enter("correct horse", "correct hors")
            verify(!item("setupButton").enabled)
            keyClick("e")
            verify(item("setupButton").enabled)
            keyClick(Qt.Key_Backspace)
            verify(!item("setupButton").enabled)
        }

        function test_seven_characters_are_refused_and_eight_are_sent() {
            enter("abcdefg", "abcdefg")
            verify(item("setupButton").enabled)
            keyClick(Qt.Key_Return)
            compare(errorShown(), "Password must be at least 8 characters")
            compare(Vault.callCount("setup"), 0)
            compare(item("setupButton").text, "Set Up")
            enter("abcdefgh", "abcdefgh")
            compare(errorShown(), "Password must be at least 8 characters", "editing keeps the message")
            keyClick(Qt.Key_Return)
            compare(Vault.callCount("setup"), 1)
            compare(Vault.lastArgument("setup", 0), "abcdefgh")
            compare(errorShown(), null)
            tryCompare(completed, "count", 1)
        }

        // A pasted text: an emoji with a skin tone, a family joined into one
        // picture, a flag. Each is one character, however many code points.
        function test_a_character_of_several_code_points_counts_once_data() {
            return [
                { tag: "six letters and a toned thumb", text: "abcdef\u{1F44D}\u{1F3FD}", sent: false },
                { tag: "seven letters and a toned thumb", text: "abcdefg\u{1F44D}\u{1F3FD}", sent: true },
                { tag: "six letters and a family", text: "abcdef\u{1F468}\u200D\u{1F469}\u200D\u{1F467}", sent: false },
                { tag: "seven letters and a flag", text: "abcdefg\u{1F1E9}\u{1F1EA}", sent: true },
                { tag: "seven letters, one of them decomposed", text: "abcdefe\u0301", sent: false },
            ]
        }
        function test_a_character_of_several_code_points_counts_once(data) {
            item("setupPasswordField").text = data.text
            item("setupConfirmField").text = data.text
            verify(item("setupButton").enabled)
            mouseClick(item("setupButton"))
            if (data.sent) {
                compare(Vault.callCount("setup"), 1)
                compare(Vault.lastArgument("setup", 0), data.text)
                tryCompare(completed, "count", 1)
            } else {
                compare(Vault.callCount("setup"), 0)
                compare(errorShown(), "Password must be at least 8 characters")
            }
        }

        function test_entries_that_differ_only_in_normalisation_match() {
            var composed = "caf\u00E9 cr\u00E8me"
            var decomposed = "cafe\u0301 cre\u0300me"
            verify(composed !== decomposed)
            item("setupPasswordField").text = decomposed
            item("setupConfirmField").text = composed
            verify(item("setupButton").enabled)
            mouseClick(item("setupButton"))
            compare(Vault.callCount("setup"), 1)
            compare(Vault.lastArgument("setup", 0), decomposed, "sent as typed in the first field")
        }

        function test_success_completes_once_and_the_sheet_waits_in_its_working_look() {
            Vault.hold = true
            enter("correct horse", "correct horse")
            keyClick(Qt.Key_Return)
            tryCompare(Vault, "held", 1)
            compare(item("setupButton").text, "Setting Up...")
            verify(!item("setupButton").enabled)
            verify(!item("setupCancelButton").enabled)
            // Escape, Return and both buttons do nothing meanwhile.
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            mouseClick(item("setupCancelButton"))
            mouseClick(item("setupButton"))
            compare(dismissed.count, 0)
            compare(Vault.callCount("setup"), 1)
            // The fields stay editable.
            verify(item("setupPasswordField").enabled && !item("setupPasswordField").readOnly)
            verify(item("setupConfirmField").enabled && !item("setupConfirmField").readOnly)
            type("setupConfirmField", "other")

            Vault.release()
            tryCompare(completed, "count", 1)
            wait(20)
            compare(completed.count, 1)
            compare(Vault.lastArgument("setup", 0), "correct horse")
            verify(Vault.configured && Vault.unlocked)
            compare(item("setupButton").text, "Setting Up...")
            verify(!item("setupButton").enabled)
            verify(!item("setupCancelButton").enabled)
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 0)
        }

        function test_a_failure_shows_its_sentence_and_keeps_the_entries() {
            Vault.failWith("setup", "internal", "io error: No space left on device")
            enter("correct horse", "correct horse")
            mouseClick(item("setupButton"))
            tryCompare(item("setupButton"), "text", "Set Up")
            // The cause the system gave, not a permissions sentence.
            compare(errorShown(), "There is not enough space on the disk. Please free some space and try again.")
            compare(item("setupSheetError").color, Theme.colors.error)
            compare(item("setupPasswordField").text, "correct horse")
            compare(item("setupConfirmField").text, "correct horse")
            verify(item("setupButton").enabled)
            verify(item("setupCancelButton").enabled)
            compare(completed.count, 0)

            // The next attempt clears the message as it starts.
            Vault.succeed("setup")
            Vault.hold = true
            keyClick(Qt.Key_Return)
            tryCompare(Vault, "held", 1)
            compare(errorShown(), null)
            Vault.release()
            tryCompare(completed, "count", 1)
        }

        function test_cancel_dismisses_and_sends_nothing() {
            enter("correct horse", "correct horse")
            mouseClick(item("setupCancelButton"))
            compare(dismissed.count, 1)
            compare(completed.count, 0)
            compare(Vault.callCount("setup"), 0)
        }
    }
}
