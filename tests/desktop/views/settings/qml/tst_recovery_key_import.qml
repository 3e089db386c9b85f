import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The import page as the user meets it: what keeps the button off, what is
// sent, the password's warnings, the refusals, and Done handing back to
// the page that pushed this one.
Item {
    id: root
    width: 420
    height: 760

    property var heard: []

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
        id: pageComponent
        RecoveryKeyImportView {
            anchors.fill: parent
            controller: RecoveryKeyImportController {
                provider: Vault
                onCompleted: root.heard = root.heard.concat(["completed"])
                onDismissed: root.heard = root.heard.concat(["dismissed"])
            }
        }
    }

    // A stack as the encryption page holds one: its pushed import page
    // popped when the page says it is done.
    Component {
        id: stackComponent
        StackView {
            id: stack
            anchors.fill: parent
            initialItem: Item { objectName: "underneath" }
            property Component importPage: Component {
                RecoveryKeyImportView {
                    controller: RecoveryKeyImportController {
                        provider: Vault
                        onCompleted: root.heard = root.heard.concat(["completed"])
                        onDismissed: {
                            root.heard = root.heard.concat(["dismissed"])
                            stack.pop()
                        }
                    }
                }
            }
        }
    }

    TestCase {
        name: "RecoveryKeyImportView"
        when: windowShown

        readonly property string key: "mw-recovery-AAAA-BBBB-CCCC-DDDD"
        readonly property string twelve: "twelve chars"

        function init() {
            Vault.hold = false
            Vault.delayMs = 0
            Vault.succeed("import")
            Vault.setVault(false, false)
            Vault.forget()
            root.heard = []
        }

        function open() {
            var view = createTemporaryObject(pageComponent, root)
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function item(view, name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        // Pasted, as a key or an emoji password arrives.
        function fill(view, recoveryKey, password, confirmation) {
            item(view, "importKeyField").text = recoveryKey
            item(view, "importNewPasswordField").text = password
            item(view, "importConfirmPasswordField").text = confirmation
        }
        function typeInto(view, name, text) {
            var field = item(view, name)
            mouseClick(field)
            verify(field.activeFocus)
            field.cursorPosition = field.length
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            return field
        }

        function test_tab_goes_from_the_key_to_both_passwords_and_never_into_the_key() {
            var view = open()
            var keyField = item(view, "importKeyField")
            mouseClick(keyField)
            verify(keyField.textArea.activeFocus)
            for (var k = 0; k < key.length; ++k) keyClick(key[k])
            keyClick(Qt.Key_Tab)
            verify(item(view, "importNewPasswordField").activeFocus, "on to the new password")
            compare(keyField.text, key, "no tab typed into the key")
            for (var i = 0; i < twelve.length; ++i) keyClick(twelve[i])
            keyClick(Qt.Key_Tab)
            verify(item(view, "importConfirmPasswordField").activeFocus, "on to the confirmation")
            for (var j = 0; j < twelve.length; ++j) keyClick(twelve[j])
            verify(view.controller.canImport)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(item(view, "importNewPasswordField").activeFocus, "Shift+Tab goes back")
        }

        function test_the_form_opens_empty_with_import_off() {
            var view = open()
            compare(item(view, "recoveryKeyImportTitle").text, "Import Recovery Key")
            verify(item(view, "importForm").visible)
            verify(!item(view, "importSuccess").visible)
            var keyField = item(view, "importKeyField")
            compare(keyField.placeholderText, "Paste your recovery key")
            compare(keyField.textArea.font.family, Typography.code.family)
            compare(item(view, "importNewPasswordField").placeholderText, "New password")
            compare(item(view, "importNewPasswordField").echoMode, TextInput.Password)
            compare(item(view, "importConfirmPasswordField").placeholderText, "Confirm password")
            compare(item(view, "importConfirmPasswordField").echoMode, TextInput.Password)
            compare(item(view, "importPasswordHint").text, "Create a new password to protect your encryption key.")
            verify(!item(view, "importLengthWarning").visible)
            verify(!item(view, "importMismatchWarning").visible)
            verify(!item(view, "importError").visible)
            var button = item(view, "importButton")
            compare(button.text, "Import Recovery Key")
            verify(!button.enabled)
        }

        function test_a_key_of_white_space_keeps_import_off_data() {
            return [
                { tag: "spaces", key: "     " },
                { tag: "tabs and line breaks", key: "\t\n \r\n\t" },
                { tag: "unicode separators", key: "\u2028 \u0085\u2029" },
            ]
        }
        function test_a_key_of_white_space_keeps_import_off(data) {
            var view = open()
            fill(view, data.key, twelve, twelve)
            var button = item(view, "importButton")
            verify(!button.enabled)
            mouseClick(button)
            compare(Vault.callCount("import"), 0)
            verify(!item(view, "importError").visible, "no message about the key")
            verify(!item(view, "importLengthWarning").visible)
            verify(!item(view, "importMismatchWarning").visible)
        }

        function test_the_key_is_sent_without_the_blank_lines_around_it() {
            var view = open()
            var pasted = "\n\n  mw-recovery AAAA\nBBBB  CCCC\t\n\n  "
            fill(view, pasted, twelve, twelve)
            mouseClick(item(view, "importButton"))
            tryVerify(function() { return view.controller.isSuccess })
            compare(Vault.callCount("import"), 1)
            compare(Vault.lastArgument("import", 0), "mw-recovery AAAA\nBBBB  CCCC")
            compare(Vault.lastArgument("import", 1), twelve)
            compare(item(view, "importKeyField").text, pasted, "the field keeps what was pasted")
        }

        function test_eleven_characters_warn_and_twelve_do_not() {
            var view = open()
            item(view, "importKeyField").text = key
            var button = item(view, "importButton")
            var warning = item(view, "importLengthWarning")
            typeInto(view, "importNewPasswordField", "eleven char")
            verify(warning.visible)
            compare(warning.text, "Password must be at least 12 characters.")
            compare(warning.color, Theme.colors.warning)
            typeInto(view, "importConfirmPasswordField", "eleven char")
            verify(!button.enabled)

            typeInto(view, "importNewPasswordField", "s")
            typeInto(view, "importConfirmPasswordField", "s")
            verify(!warning.visible)
            verify(!item(view, "importMismatchWarning").visible)
            verify(button.enabled)
            mouseClick(button)
            tryVerify(function() { return view.controller.isSuccess })
            compare(Vault.lastArgument("import", 1), "eleven chars")
        }

        function test_twelve_emoji_count_as_twelve() {
            var view = open()
            var family = "\uD83D\uDC68\u200D\uD83D\uDC69\u200D\uD83D\uDC67"
            var eleven = family.repeat(11)
            fill(view, key, eleven, eleven)
            verify(item(view, "importLengthWarning").visible)
            verify(!item(view, "importButton").enabled)
            fill(view, key, eleven + family, eleven + family)
            verify(!item(view, "importLengthWarning").visible)
            verify(item(view, "importButton").enabled)
        }

        function test_the_mismatch_shows_only_for_a_different_confirmation() {
            var view = open()
            var mismatch = item(view, "importMismatchWarning")
            var length = item(view, "importLengthWarning")
            fill(view, key, twelve, "")
            verify(!mismatch.visible, "an empty confirmation says nothing")
            verify(!item(view, "importButton").enabled)
            fill(view, key, twelve, "twelve charz")
            verify(mismatch.visible)
            compare(mismatch.text, "Passwords do not match.")
            compare(mismatch.color, Theme.colors.error)
            verify(!item(view, "importButton").enabled)
            // Canonical equivalents match.
            fill(view, key, "caf\u00e9 au lait!", "cafe\u0301 au lait!")
            verify(!mismatch.visible)
            verify(item(view, "importButton").enabled)
            // Both at once, the length first.
            fill(view, key, "short", "other")
            verify(length.visible && mismatch.visible)
            tryVerify(function() { return length.mapToItem(view, 0, 0).y < mismatch.mapToItem(view, 0, 0).y })
        }

        function test_while_importing_the_button_waits_and_the_fields_stay_editable() {
            Vault.hold = true
            var view = open()
            fill(view, key, twelve, twelve)
            var button = item(view, "importButton")
            mouseClick(button)
            compare(button.text, "Importing...")
            verify(!button.enabled)
            verify(item(view, "importProgress").visible)
            mouseClick(button)
            compare(Vault.callCount("import"), 1)
            typeInto(view, "importNewPasswordField", "!")
            compare(view.controller.newPassword, twelve + "!")
            Vault.release()
            tryVerify(function() { return view.controller.isSuccess })
            verify(!item(view, "importProgress").visible)
        }

        function test_failures_show_under_the_button_and_keep_the_fields_data() {
            return [
                { tag: "a key that opens no note", kind: "decryptionFailed",
                  payload: "This recovery key does not open your encrypted notes.",
                  shown: "This recovery key does not open your encrypted notes." },
                { tag: "a key file already there", kind: "encryption",
                  payload: "key file already exists; delete it first to import a recovery key",
                  shown: "There was an issue with encryption. Please try unlocking your vault again." },
                { tag: "a malformed key", kind: "validation", payload: "recovery key: bad base32 at 7",
                  shown: "Please check your input and try again." },
                { tag: "another decryption failure", kind: "decryptionFailed", payload: "note 3f2a: tag mismatch",
                  shown: "There was an issue with encryption. Please try unlocking your vault again." },
            ]
        }
        function test_failures_show_under_the_button_and_keep_the_fields(data) {
            Vault.failWith("import", data.kind, data.payload)
            var view = open()
            fill(view, key, twelve, twelve)
            mouseClick(item(view, "importButton"))
            tryVerify(function() { return !view.controller.isLoading })

            var error = item(view, "importError")
            verify(error.visible)
            compare(error.text, data.shown)
            compare(error.color, Theme.colors.error)
            verify(item(view, "importForm").visible)
            verify(!item(view, "importSuccess").visible)
            compare(item(view, "importKeyField").text, key)
            compare(item(view, "importNewPasswordField").text, twelve)
            compare(item(view, "importConfirmPasswordField").text, twelve)
            verify(item(view, "importButton").enabled)
            compare(root.heard, [])
        }

        function test_success_shows_the_confirmation_and_done_hands_back_in_order() {
            var view = open()
            fill(view, key, twelve, twelve)
            mouseClick(item(view, "importButton"))
            tryVerify(function() { return item(view, "importSuccess").visible })
            verify(!item(view, "importForm").visible)
            compare(item(view, "importSuccessTitle").text, "Recovery Key Imported")
            compare(item(view, "importSuccessTitle").font.family, Typography.headline.family)
            compare(item(view, "importSuccessMessage").text,
                    "Your encryption has been restored. You can now access your encrypted notes.")
            compare(item(view, "importSuccessIcon").symbol, "checkmark.circle.fill")
            compare(item(view, "importSuccessIcon").color, Theme.colors.success)
            compare(root.heard, [], "success alone does not leave")
            var done = item(view, "importDoneButton")
            compare(done.text, "Done")
            mouseClick(done)
            compare(root.heard, ["completed", "dismissed"])
        }

        function test_done_pops_the_pushed_page() {
            var stack = createTemporaryObject(stackComponent, root)
            verify(stack !== null)
            var view = stack.push(stack.importPage, {}, StackView.Immediate)
            verify(view !== null)
            waitForRendering(view)
            compare(stack.depth, 2)
            fill(view, key, twelve, twelve)
            mouseClick(item(view, "importButton"))
            tryVerify(function() { return item(view, "importSuccess").visible })
            mouseClick(item(view, "importDoneButton"))
            compare(root.heard, ["completed", "dismissed"])
            tryCompare(stack, "depth", 1)
            compare(stack.currentItem.objectName, "underneath")
        }
    }
}
