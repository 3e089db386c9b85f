import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The unlock sheet as the user meets it: typed into, Return and Escape
// pressed, its buttons clicked, over the scripted vault. What is sent, what
// each refusal reads, and the sheet while the vault works.
Item {
    id: root
    width: 400
    height: 400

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
        EncryptionUnlockSheetController { provider: Vault }
    }
    Component {
        id: sheetComponent
        EncryptionUnlockSheet {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "EncryptionUnlockSheet"
        when: windowShown

        property var controller: null
        property var view: null
        property var completed: null
        property var dismissed: null

        function init() {
            Vault.hold = false
            Vault.delayMs = 0
            Vault.succeed("unlock")
            Vault.setVault(true, false)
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
            if (Vault.held > 0) Vault.release()
        }

        function item(name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        function type(text) {
            var field = item("unlockPasswordField")
            mouseClick(field)
            verify(field.activeFocus)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            compare(field.text, text)
            return field
        }
        function errorShown() {
            var error = item("unlockSheetError")
            return error.visible ? error.text : null
        }

        function test_the_sheet_shows_its_texts() {
            compare(view.width, 300)
            compare(item("unlockSheetTitle").text, "Unlock Encryption")
            compare(item("unlockSheetSubtitle").text, "Enter your password to access encrypted notes")
            compare(item("unlockPasswordField").placeholderText, "Password")
            compare(item("unlockPasswordField").echoMode, TextInput.Password)
            compare(item("unlockCancelButton").text, "Cancel")
            compare(item("unlockButton").text, "Unlock")
            compare(errorShown(), null)
        }

        function test_an_empty_field_disables_unlock_and_escape_still_cancels() {
            verify(!item("unlockButton").enabled)
            verify(item("unlockCancelButton").enabled)
            keyClick(Qt.Key_Return)
            type("a")
            keyClick(Qt.Key_Backspace)
            verify(!item("unlockButton").enabled)
            keyClick(Qt.Key_Return)
            mouseClick(item("unlockButton"))
            compare(Vault.callCount("unlock"), 0)
            keyClick(Qt.Key_Escape)
            compare(dismissed.count, 1)
            compare(completed.count, 0)
        }

        function test_the_password_is_sent_as_typed_data() {
            return [
                { tag: "only spaces", typed: "   " },
                { tag: "spaces around and inside", typed: " pass word " },
                { tag: "one letter", typed: "x" },
            ]
        }
        function test_the_password_is_sent_as_typed(data) {
            type(data.typed)
            verify(item("unlockButton").enabled)
            keyClick(Qt.Key_Return)
            compare(Vault.callCount("unlock"), 1)
            compare(Vault.lastArgument("unlock", 0), data.typed)
            tryCompare(completed, "count", 1)
        }

        function test_each_refusal_reads_as_what_it_is_data() {
            return [
                { tag: "wrong password", kind: "encryption", payload: "wrong password",
                  shown: "Incorrect password" },
                { tag: "key file unreadable", kind: "internal", payload: "io error: Permission denied (os error 13)",
                  shown: "Internal error: io error: Permission denied (os error 13)" },
                { tag: "key file damaged", kind: "encryption", payload: "key file corrupted or invalid format",
                  shown: "Encryption error: key file corrupted or invalid format" },
            ]
        }
        function test_each_refusal_reads_as_what_it_is(data) {
            Vault.failWith("unlock", data.kind, data.payload)
            type("hunter22")
            mouseClick(item("unlockButton"))
            tryCompare(item("unlockButton"), "text", "Unlock")
            compare(errorShown(), data.shown)
            compare(item("unlockSheetError").color, Theme.colors.error)
            compare(item("unlockPasswordField").text, "hunter22")
            verify(item("unlockButton").enabled)
            verify(item("unlockCancelButton").enabled)
            compare(completed.count, 0)
            verify(!Vault.unlocked)
        }

        function test_a_second_attempt_clears_the_message_and_completes_once() {
            Vault.failWith("unlock", "encryption", "wrong password")
            type("hunter2")
            keyClick(Qt.Key_Return)
            tryCompare(item("unlockSheetError"), "visible", true)
            compare(errorShown(), "Incorrect password")
            // Editing keeps the message.
            keyClick("2")
            compare(errorShown(), "Incorrect password")

            Vault.succeed("unlock")
            Vault.hold = true
            keyClick(Qt.Key_Return)
            tryCompare(Vault, "held", 1)
            compare(errorShown(), null)
            compare(item("unlockButton").text, "Unlocking...")
            verify(!item("unlockButton").enabled)
            verify(!item("unlockCancelButton").enabled)
            // Escape and Return do nothing meanwhile; the field stays editable.
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            compare(dismissed.count, 0)
            compare(Vault.callCount("unlock"), 2)
            var field = item("unlockPasswordField")
            verify(field.enabled && !field.readOnly)
            keyClick("!")
            compare(field.text, "hunter22!")

            Vault.release()
            tryCompare(completed, "count", 1)
            wait(20)
            compare(completed.count, 1)
            compare(Vault.lastArgument("unlock", 0), "hunter22")
            verify(Vault.unlocked)
            compare(item("unlockButton").text, "Unlocking...", "its presenter closes it")
            verify(!item("unlockCancelButton").enabled)
        }

        function test_cancel_dismisses_and_sends_nothing() {
            type("hunter22")
            mouseClick(item("unlockCancelButton"))
            compare(dismissed.count, 1)
            compare(Vault.callCount("unlock"), 0)
        }
    }
}
