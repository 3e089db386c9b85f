import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The Security pane's view over a stand-in controller: the status in its
// colour, the one action, a lock's failure, the footer, and the sheets the
// controller hands over, shown over the window; a password the controller
// clears leaves the field even after typing.
Item {
    id: root
    width: 480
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
        id: standInComponent
        QtObject {
            property string statusText: "Not Configured"
            property string statusColorRole: "textSecondary"
            property string actionText: "Set Up Encryption"
            property bool hasLockError: false
            property string lockError: ""
            property var setupSheet: null
            property var unlockSheet: null
            readonly property bool showSetupSheet: setupSheet !== null
            readonly property bool showUnlockSheet: unlockSheet !== null
            property string footerText: "End-to-end encryption protects your notes with AES-256-GCM."
            property int actions: 0
            function performAction() { actions += 1 }
            // The vault the encryption page is pushed over.
            property var provider: Vault
            property bool isEncryptionEnabled: true
            property int statusReads: 0
            function loadEncryptionStatus() { statusReads += 1 }
        }
    }
    Component {
        id: unlockComponent
        EncryptionUnlockSheetController { provider: Vault }
    }
    Component {
        id: paneComponent
        SecuritySettingsPane { anchors.fill: parent }
    }

    TestCase {
        name: "SecuritySettingsPane"
        when: windowShown

        property var controller: null
        property var pane: null

        function init() {
            Vault.hold = false
            Vault.setVault(true, false)
            Vault.forget()
            controller = createTemporaryObject(standInComponent, root)
            pane = createTemporaryObject(paneComponent, root, { controller: controller })
            verify(pane !== null)
            waitForRendering(pane)
        }

        function item(name) {
            var found = childNamed(pane, name)
            verify(found !== null, name)
            return found
        }

        function test_statusActionAndFooter_data() {
            return [
                { tag: "not configured", status: "Not Configured", role: "textSecondary", action: "Set Up Encryption" },
                { tag: "unlocked", status: "Unlocked", role: "success", action: "Lock" },
                { tag: "locked", status: "Locked", role: "warning", action: "Unlock" }
            ]
        }
        function test_statusActionAndFooter(data) {
            controller.statusText = data.status
            controller.statusColorRole = data.role
            controller.actionText = data.action
            compare(item("securityStatusValue").text, data.status)
            compare(item("securityStatusValue").color, Theme.colors[data.role])
            var button = item("securityActionButton")
            compare(button.text, data.action)
            mouseClick(button)
            compare(controller.actions, 1)
            verify(item("securityFooter").visible)
            compare(item("securityFooter").text, controller.footerText)
            verify(!item("securityLockError").visible)
        }

        // One row leads to the encryption page over the same vault: with a
        // key, its export and the reset; back on the pane, the vault is read
        // again.
        function test_theKeyRowPushesTheEncryptionPageOverTheSameVault() {
            Vault.setVault(true, true)
            var row = item("securityKeyManagementRow")
            compare(row.text, "Recovery Key and Reset")
            mouseClick(row)
            tryVerify(function() { return pane.pages.depth === 2 })
            var page = pane.pages.currentItem
            compare(page.objectName, "encryptionSettingsView")
            compare(page.provider, Vault)
            tryVerify(function() { return childNamed(page, "encryptionExportLink") !== null
                                          && childNamed(page, "encryptionExportLink").visible })
            verify(childNamed(page, "encryptionResetButton").visible)
            const reads = controller.statusReads
            mouseClick(childNamed(page, "encryptionBackToSecurity"))
            tryVerify(function() { return pane.pages.depth === 1 })
            tryVerify(function() { return controller.statusReads > reads })
        }

        function test_withoutAKeyTheRowLeadsToTheImport() {
            Vault.setVault(false, false)
            controller.isEncryptionEnabled = false
            var row = item("securityKeyManagementRow")
            compare(row.text, "Import Recovery Key")
            mouseClick(row)
            tryVerify(function() { return pane.pages.depth === 2 })
            var page = pane.pages.currentItem
            tryVerify(function() { return childNamed(page, "encryptionImportLink") !== null
                                          && childNamed(page, "encryptionImportLink").visible })
            verify(childNamed(page, "encryptionExportLink") === null || !childNamed(page, "encryptionExportLink").visible)
        }

        function test_aFailedLockShowsItsReason() {
            controller.statusText = "Unlocked"
            controller.hasLockError = true
            controller.lockError = "Something went wrong."
            verify(item("securityLockError").visible)
            compare(item("securityLockError").text, "Something went wrong.")
        }

        function test_theUnlockSheetShowsAndItsFieldFollowsTheClearedPassword() {
            var sheet = createTemporaryObject(unlockComponent, root)
            controller.unlockSheet = sheet
            tryVerify(function() { return pane.unlockSheet.item !== null })
            var field = childNamed(pane.unlockSheet.item, "unlockPasswordField")
            verify(field !== null)
            tryVerify(function() { return field.activeFocus })
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(sheet.password, "ab")
            sheet.password = ""
            compare(field.text, "")
            controller.unlockSheet = null
            tryVerify(function() { return pane.unlockSheet.item === null })
            verify(!pane.setupSheet.active)
        }
    }
}
