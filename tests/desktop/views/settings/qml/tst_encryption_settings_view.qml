import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The encryption page as the user meets it: in a stack, over a scripted
// vault, driven by clicks and keys.
Item {
    id: root
    width: 640
    height: 640

    Component {
        id: pageInStack
        StackView {
            anchors.fill: parent
            initialItem: EncryptionSettingsView { provider: Vault }
        }
    }

    TestCase {
        name: "EncryptionSettingsView"
        when: windowShown

        property var stack: null

        function open(configured, unlocked) {
            Vault.setVault(configured, unlocked)
            Vault.forget()
            stack = createTemporaryObject(pageInStack, root)
            verify(stack)
            const page = stack.currentItem
            tryVerify(function() { return page.controller.hasCheckedStatus }, 5000, "the first check answered")
            wait(20)
            compare(Vault.statusReads, 2, "one check as the page shows")
            return page
        }
        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found, name + " is there")
            return found
        }
        // Clicked once its layout has placed it: rows that appear with an
        // answer are placed at the next frame.
        function click(parent, name) {
            const target = item(parent, name)
            tryVerify(function() { return !isPolishScheduled(target.parent) }, 2000, name + " placed")
            mouseClick(target)
        }
        function shown(parent, name) {
            const found = findChild(parent, name)
            return !!found && found.visible
        }

        function init() {
            Vault.hold = false
            Vault.release()
            Vault.statusFails = false
            Vault.delayMs = 0
            for (const op of ["setup", "unlock", "lock", "export", "import", "reset"]) Vault.succeed(op)
            Vault.forget()
        }

        function test_before_the_first_check_only_the_status_title_and_the_footer_show() {
            Vault.setVault(true, true)
            Vault.hold = true
            stack = createTemporaryObject(pageInStack, root)
            const page = stack.currentItem
            tryCompare(Vault, "held", 1)
            verify(shown(page, "encryptionStatusRow"))
            verify(!shown(page, "encryptionStatusValue"))
            verify(!shown(page, "encryptionActionButton"))
            verify(!shown(page, "encryptionKeyManagement"))
            verify(!shown(page, "encryptionImportLink"))
            compare(item(page, "encryptionFooter").text.indexOf("AES-256-GCM") > 0, true)
            Vault.hold = false
            Vault.release()
            tryVerify(function() { return shown(page, "encryptionStatusValue") })
            compare(item(page, "encryptionStatusValue").text, "Unlocked")
        }

        function test_each_state_offers_its_rows() {
            const cases = [
                { configured: false, unlocked: false, status: "Not Configured", colour: "textSecondary",
                  action: "Set Up Encryption", keys: false, importLink: true },
                { configured: true, unlocked: false, status: "Locked", colour: "warning",
                  action: "Unlock", keys: true, importLink: false },
                { configured: true, unlocked: true, status: "Unlocked", colour: "success",
                  action: "Lock", keys: true, importLink: false },
            ]
            for (const c of cases) {
                const page = open(c.configured, c.unlocked)
                const value = item(page, "encryptionStatusValue")
                compare(value.text, c.status)
                verify(Qt.colorEqual(value.color, Theme.colors[c.colour]), c.status + " in " + c.colour)
                compare(item(page, "encryptionActionButton").text, c.action)
                compare(shown(page, "encryptionKeyManagement"), c.keys, c.status)
                compare(shown(page, "encryptionExportLink"), c.keys, c.status)
                compare(shown(page, "encryptionImportLink"), c.importLink, c.status)
                stack.destroy()
            }
        }

        function test_set_up_through_the_sheet_then_lock_and_unlock() {
            const page = open(false, false)
            click(page, "encryptionActionButton")
            tryVerify(function() { return page.setupSheet.item !== null })
            const sheet = page.setupSheet.item
            sheet.controller.password = "correct horse"
            sheet.controller.confirmPassword = "correct horse"
            sheet.controller.setUp()
            tryCompare(page.setupSheet, "active", false)
            tryCompare(item(page, "encryptionStatusValue"), "text", "Unlocked")
            compare(Vault.lastArgument("setup", 0), "correct horse")

            click(page, "encryptionActionButton")
            tryCompare(item(page, "encryptionStatusValue"), "text", "Locked")
            compare(Vault.callCount("lock"), 1)

            click(page, "encryptionActionButton")
            tryVerify(function() { return page.unlockSheet.item !== null })
            const unlock = page.unlockSheet.item
            unlock.controller.password = "correct horse"
            unlock.controller.unlock()
            tryCompare(page.unlockSheet, "active", false)
            tryCompare(item(page, "encryptionStatusValue"), "text", "Unlocked")
        }

        function test_the_set_up_sheet_takes_the_keys_with_tab_between_its_fields() {
            const page = open(false, false)
            click(page, "encryptionActionButton")
            tryVerify(function() { return page.setupSheet.item !== null })
            const sheet = page.setupSheet.item
            const password = item(sheet, "setupPasswordField")
            const confirmation = item(sheet, "setupConfirmField")
            tryVerify(function() { return password.activeFocus }, 2000, "the password field takes the keys at once")
            for (const c of "correct horse") keyClick(c)
            keyClick(Qt.Key_Tab)
            verify(confirmation.activeFocus, "Tab goes to the confirmation")
            for (const c of "correct horse") keyClick(c)
            keyClick(Qt.Key_Return)
            tryCompare(page.setupSheet, "active", false)
            compare(Vault.lastArgument("setup", 0), "correct horse")
            tryCompare(item(page, "encryptionStatusValue"), "text", "Unlocked")
        }

        function test_a_sheet_cancelled_runs_no_check_and_opens_afresh() {
            const page = open(false, false)
            click(page, "encryptionActionButton")
            tryVerify(function() { return page.setupSheet.item !== null })
            page.setupSheet.item.controller.password = "typed once"
            const reads = Vault.statusReads
            page.setupSheet.item.controller.cancel()
            tryCompare(page.setupSheet, "active", false)
            wait(50)
            compare(Vault.statusReads, reads)

            click(page, "encryptionActionButton")
            tryVerify(function() { return page.setupSheet.item !== null })
            compare(page.setupSheet.item.controller.password, "", "nothing kept between presentations")
        }

        function test_a_failed_lock_keeps_unlocked_and_says_so() {
            const page = open(true, true)
            Vault.failWith("lock", "internal", "the key stayed")
            click(page, "encryptionActionButton")
            tryVerify(function() { return shown(page, "encryptionLockError") })
            compare(item(page, "encryptionStatusValue").text, "Unlocked")
            compare(item(page, "encryptionActionButton").text, "Lock")
            verify(item(page, "encryptionLockError").text.indexOf("the key stayed") < 0, "a fixed sentence")
        }

        function test_reset_asks_then_offers_set_up_and_import() {
            const page = open(true, false)
            click(page, "encryptionResetButton")
            const confirmation = page.resetConfirmation
            tryCompare(confirmation, "opened", true)
            compare(confirmation.message, "This will delete your encryption key. All encrypted notes will become unreadable until you set up encryption again or import a recovery key.")
            // Escape is Cancel: nothing happens.
            keyClick(Qt.Key_Escape)
            tryCompare(confirmation, "opened", false)
            compare(Vault.callCount("reset"), 0)
            compare(item(page, "encryptionStatusValue").text, "Locked")

            click(page, "encryptionResetButton")
            tryCompare(confirmation, "opened", true)
            mouseClick(confirmation.buttonItem("Reset"))
            tryCompare(item(page, "encryptionStatusValue"), "text", "Not Configured")
            compare(Vault.callCount("reset"), 1)
            verify(shown(page, "encryptionImportLink"))
            verify(!shown(page, "encryptionKeyManagement"))
        }

        function test_a_failed_reset_shows_its_sentence_until_ok() {
            const page = open(true, true)
            Vault.failWith("reset", "permissionDenied", "/somewhere/keys.enc")
            click(page, "encryptionResetButton")
            tryCompare(page.resetConfirmation, "opened", true)
            mouseClick(page.resetConfirmation.buttonItem("Reset"))
            tryCompare(page.resetFailed, "opened", true)
            compare(page.resetFailed.message, "You don't have permission to perform this action.")
            compare(item(page, "encryptionStatusValue").text, "Unlocked")
            mouseClick(page.resetFailed.buttonItem("OK"))
            tryCompare(page.resetFailed, "opened", false)
            compare(page.controller.hasResetError, false)
        }

        function test_the_recovery_key_pages_push_and_pop() {
            const page = open(true, true)
            click(page, "encryptionExportLink")
            tryCompare(stack, "depth", 2)
            const pushed = stack.currentItem
            compare(pushed.objectName, "recoveryKeyExportPage")
            tryCompare(stack, "busy", false)
            tryVerify(function() { return item(pushed, "exportPasswordField").activeFocus }, 2000,
                      "the password takes the keys")
            // Reset elsewhere meanwhile: back on the page, it reads the vault again.
            Vault.setVault(false, false)
            const reads = Vault.statusReads
            click(pushed, "encryptionBackButton")
            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)
            tryCompare(item(page, "encryptionStatusValue"), "text", "Not Configured")
            compare(Vault.statusReads, reads + 2, "one check")

            click(page, "encryptionImportLink")
            tryCompare(stack, "depth", 2)
            compare(stack.currentItem.objectName, "recoveryKeyImportPage")
            tryVerify(function() { return item(stack.currentItem, "importKeyField").textArea.activeFocus }, 2000,
                      "the key takes the keys")
        }
    }
}
