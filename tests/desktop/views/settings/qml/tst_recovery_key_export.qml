import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The recovery-key page as the user meets it: the password form, the
// window still drawing while the vault derives the key, a refusal in the
// footer, the key with its warnings, and Copy.
Item {
    id: root
    width: 420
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
        id: pageComponent
        RecoveryKeyExportView {
            anchors.fill: parent
            controller: RecoveryKeyExportController { provider: Vault }
        }
    }

    TestCase {
        name: "RecoveryKeyExportView"
        when: windowShown

        readonly property string defaultKey: "mw-recovery-AAAA-BBBB-CCCC-DDDD"

        function init() {
            Vault.hold = false
            Vault.delayMs = 0
            Vault.succeed("export")
            Vault.setVault(true, true)
            Vault.exportedKey = defaultKey
            Vault.forget()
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
        function type(view, text) {
            var field = item(view, "exportPasswordField")
            mouseClick(field)
            verify(field.activeFocus)
            field.cursorPosition = field.length
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
            return field
        }
        function exportWith(view, password) {
            type(view, password)
            mouseClick(item(view, "exportButton"))
            tryVerify(function() { return !view.controller.isLoading })
            // The key's section laid out, as the next frame shows it.
            waitForRendering(view)
            tryVerify(function() { return item(view, "exportKeyBox").width > 0 || !view.controller.hasKey })
        }

        function test_the_page_opens_on_the_password_form() {
            var view = open()
            compare(item(view, "recoveryKeyExportTitle").text, "Recovery Key")
            compare(item(view, "exportPasswordHeader").text, "Verify Password")
            verify(item(view, "exportPasswordSection").visible)
            verify(!item(view, "exportKeySection").visible)
            verify(!item(view, "exportKeyHeader").visible)
            verify(!item(view, "exportWarnings").visible)
            var field = item(view, "exportPasswordField")
            compare(field.placeholderText, "Enter your password")
            compare(field.echoMode, TextInput.Password)
            var button = item(view, "exportButton")
            compare(button.text, "Export Recovery Key")
            verify(!button.enabled, "nothing typed")
            var footer = item(view, "exportFooter")
            compare(footer.text, "Enter your encryption password to export the recovery key.")
            compare(footer.color, Theme.colors.textSecondary)
            verify(!item(view, "exportProgress").visible)
        }

        function test_return_in_the_field_exports_nothing() {
            var view = open()
            var field = item(view, "exportPasswordField")
            mouseClick(field)
            keyClick(Qt.Key_Return)
            type(view, "secret")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            wait(50)
            compare(Vault.callCount("export"), 0)
            verify(item(view, "exportButton").enabled)
        }

        // As often as the QML timer goes: it never fires at zero.
        Timer {
            id: ticker
            property int ticksWhileExporting: 0
            property var page: null
            interval: 1
            repeat: true
            onTriggered: if (page && page.controller.isLoading) ++ticksWhileExporting
        }

        function test_the_window_keeps_running_while_the_key_is_derived() {
            Vault.delayMs = 300
            var view = open()
            type(view, "x")
            ticker.ticksWhileExporting = 0
            ticker.page = view
            ticker.start()
            mouseClick(item(view, "exportButton"))

            var button = item(view, "exportButton")
            verify(view.controller.isLoading)
            compare(button.text, "Exporting...")
            verify(!button.enabled)
            verify(item(view, "exportProgress").visible)
            compare(item(view, "exportFooter").text, "Enter your encryption password to export the recovery key.")
            // The field stays editable meanwhile.
            verify(!item(view, "exportPasswordField").readOnly)
            tryVerify(function() { return !view.controller.isLoading }, 5000)
            ticker.stop()
            ticker.page = null

            verify(ticker.ticksWhileExporting >= 10,
                   "a timer on the GUI thread fired " + ticker.ticksWhileExporting + " times")
            compare(Vault.callCount("export"), 1)
            compare(Vault.lastArgument("export", 0), "x", "a one-character password is sent")
            verify(item(view, "exportKeySection").visible)
        }

        function test_a_refusal_replaces_the_hint_until_the_next_export() {
            Vault.failWith("export", "encryption", "wrong password")
            var view = open()
            exportWith(view, "not it")

            var footer = item(view, "exportFooter")
            compare(footer.text, "There was an issue with encryption. Please try unlocking your vault again.")
            compare(footer.color, Theme.colors.error)
            verify(!item(view, "exportKeySection").visible)
            verify(item(view, "exportPasswordSection").visible)
            compare(item(view, "exportPasswordField").text, "not it")

            // Typing keeps the sentence; the next export clears it.
            type(view, "!")
            compare(footer.color, Theme.colors.error)
            Vault.succeed("export")
            Vault.hold = true
            mouseClick(item(view, "exportButton"))
            compare(footer.text, "Enter your encryption password to export the recovery key.")
            compare(footer.color, Theme.colors.textSecondary)
            Vault.release()
            tryVerify(function() { return item(view, "exportKeySection").visible })
            compare(Vault.lastArgument("export", 0), "not it!")
        }

        function test_the_key_shows_unchanged_selectable_and_with_both_warnings() {
            var view = open()
            exportWith(view, "correct horse")

            verify(!item(view, "exportPasswordSection").visible)
            verify(!item(view, "exportFooter").visible)
            compare(item(view, "exportKeyHeader").text, "Your Recovery Key")
            var key = item(view, "exportKeyText")
            compare(key.text, defaultKey)
            verify(key.readOnly)
            verify(key.selectByMouse)
            compare(key.font.family, Typography.code.family)
            key.selectAll()
            compare(key.selectedText, defaultKey)

            verify(item(view, "exportWarnings").visible)
            var icon = item(view, "exportStoreWarningIcon")
            compare(icon.symbol, "exclamationmark.triangle.fill")
            compare(icon.color, Theme.colors.warning)
            var store = item(view, "exportStoreWarning")
            compare(store.text, "Store this key in a safe place like a password manager or written backup.")
            compare(store.color, Theme.colors.textSecondary)
            var share = item(view, "exportShareWarning")
            compare(share.text, "Anyone with this key can decrypt all your notes. Never share it.")
            compare(share.color, Theme.colors.error)
            verify(icon.mapToItem(view, 0, 0).y < share.mapToItem(view, 0, 0).y, "the triangle's line first")
        }

        function test_a_long_key_wraps_inside_its_box() {
            var longKey = ""
            for (var i = 0; i < 40; ++i) longKey += "ABCD"
            Vault.exportedKey = longKey
            var view = open()
            exportWith(view, "correct horse")
            var key = item(view, "exportKeyText")
            var box = item(view, "exportKeyBox")
            compare(key.text, longKey)
            verify(key.lineCount > 1, "wrapped onto " + key.lineCount + " lines")
            verify(key.contentWidth <= box.width)
            verify(box.height >= key.contentHeight)
        }

        function test_copy_puts_exactly_the_key_on_the_clipboard_and_says_so() {
            var view = open()
            exportWith(view, "correct horse")
            ClipboardProbe.putRichText("<b>earlier</b>")

            var copy = item(view, "copyButton")
            compare(copy.text, "Copy to Clipboard")
            compare(item(view, "copyIcon").symbol, "doc.on.doc")
            compare(item(view, "copyButtonFill").color, Theme.colors.primary)
            verify(copy.enabled)
            mouseClick(copy)

            compare(ClipboardProbe.text(), defaultKey)
            compare(ClipboardProbe.formats(), ["text/plain"])
            compare(copy.text, "Copied!")
            compare(item(view, "copyIcon").symbol, "checkmark.circle.fill")
            compare(item(view, "copyButtonFill").color, Theme.colors.success)
            // Back to its resting face on its own.
            tryCompare(copy, "text", "Copy to Clipboard", 4000)
            compare(item(view, "copyIcon").symbol, "doc.on.doc")
            compare(item(view, "copyButtonFill").color, Theme.colors.primary)
            compare(ClipboardProbe.text(), defaultKey)
        }
    }
}
