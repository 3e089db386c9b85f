import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The Sync pane as the user meets it, over a stand-in controller: the four
// sections in order, the conflicts' badge and its button, the cloud rows
// for each account state, Sync Now disabled while a sync runs, a flip of
// Cloud Sync that only asks (the switch keeps the stored value) and the
// confirmation's two answers, and the Git fields' Return, Save and refusal.
Item {
    id: root
    width: 520
    height: 1100

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }
    function childrenNamed(item, name, found) {
        if (item.objectName === name) found.push(item)
        for (var i = 0; i < item.children.length; ++i) childrenNamed(item.children[i], name, found)
        return found
    }

    Component {
        id: linkComponent
        QtObject {
            property string status: "disconnected"
            property string repository: ""
            property string connectedBranch: ""
            property string lastSync: ""
            property bool hasLastSync: false
            property string statusMessage: ""
            property string flowState: "idle"
            property bool isStartingFlow: false
            property string userCode: ""
            property bool hasUserCode: false
            property bool isPolling: false
            property bool justCopied: false
            property string authError: ""
            property bool hasAuthError: false
            property bool showConfigSheet: false
            property string repoOwner: ""
            property string repoName: ""
            property string branch: "main"
            property bool canSaveConfig: false
            property bool isSavingConfig: false
            property bool showDisconnectAlert: false
            property string disconnectError: ""
            property bool hasDisconnectError: false
            function connectGitHub() {}
            function tryAgain() {}
            function cancelFlow() {}
            function copyUserCode() {}
            function saveConfig() {}
            function dismissConfig() {}
            function requestDisconnect() {}
            function confirmDisconnect() {}
        }
    }

    Component {
        id: controllerComponent
        QtObject {
            property var github: null
            property int conflictCount: 0
            property bool isCloudConnected: false
            property string cloudEmail: ""
            property bool hasCloudEmail: false
            property bool isSyncEnabled: false
            property bool isSavingSyncSetting: false
            property string syncSettingError: ""
            property bool hasSyncSettingError: false
            property bool showSyncConfirmation: false
            property string syncConfirmationTitle: ""
            property string syncConfirmationMessage: ""
            property string syncConfirmationAction: ""
            property string lastSyncText: ""
            property bool hasLastSync: false
            property string lastSyncError: ""
            property bool hasLastSyncError: false
            property bool isSyncing: false
            property bool canSyncNow: isCloudConnected && !isSyncing
            property string localGitRemote: "origin"
            property string localGitBranch: "main"
            property bool isSavingGitSettings: false
            property string gitSettingsError: ""
            property bool hasGitSettingsError: false
            property var calls: []
            function appear() { calls = calls.concat(["appear"]) }
            function openConflicts() { calls = calls.concat(["openConflicts"]) }
            function syncNow() { calls = calls.concat(["syncNow"]) }
            function requestSyncEnabled(value) { calls = calls.concat(["request " + value]) }
            function confirmSyncChange() {
                calls = calls.concat(["confirm"])
                showSyncConfirmation = false
            }
            function cancelSyncChange() {
                calls = calls.concat(["cancel"])
                showSyncConfirmation = false
            }
            function saveLocalGitSettings() { calls = calls.concat(["save " + localGitRemote + " " + localGitBranch]) }
        }
    }
    Component {
        id: paneComponent
        SyncSettingsPane { width: 520; height: 1100 }
    }

    TestCase {
        name: "SyncSettingsPane"
        when: windowShown

        property var controller: null
        property var view: null

        function init() {
            controller = createTemporaryObject(controllerComponent, root)
            controller.github = createTemporaryObject(linkComponent, root)
            view = createTemporaryObject(paneComponent, root, { controller: controller })
            verify(view !== null)
            waitForRendering(view)
        }

        function item(name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }

        function signIn(email) {
            controller.isCloudConnected = true
            controller.cloudEmail = email
            controller.hasCloudEmail = email.length > 0
        }

        function test_without_a_controller_it_shows_signed_out() {
            var bare = createTemporaryObject(paneComponent, root)
            verify(bare !== null)
            waitForRendering(bare)
            verify(childNamed(bare, "cloudNotSignedIn").visible)
            verify(!childNamed(bare, "cloudSyncGroup").visible)
            verify(!childNamed(bare, "localGitSaveButton").enabled)
        }

        function test_sections_in_order() {
            var titles = childrenNamed(view, "settingsSectionTitle", []).map(function(t) { return t.text })
            compare(titles, ["Sync Conflicts", "Marblewick Cloud", "GitHub Sync", "Local Git Backend"])
            compare(view.gitHubSection.link, controller.github)
        }

        function test_conflicts_badge_and_button() {
            verify(item("syncNoConflicts").visible)
            verify(!item("syncConflictBadge").visible)
            verify(!item("resolveConflictsButton").visible)

            controller.conflictCount = 4
            verify(!item("syncNoConflicts").visible)
            var badge = item("syncConflictBadge")
            verify(badge.visible)
            compare(childNamed(badge, "countBadgeText").text, "4")
            compare(badge.fill, Theme.colors.error)
            var button = item("resolveConflictsButton")
            verify(button.visible)
            mouseClick(button)
            compare(controller.calls, ["openConflicts"])
        }

        function test_signed_out_shows_only_the_status() {
            verify(item("cloudNotSignedIn").visible)
            verify(!item("cloudSignedIn").visible)
            verify(!item("cloudSyncGroup").visible)
            verify(!item("lastSyncRow").visible)
            verify(!item("syncNowRow").visible)
            verify(!item("cloudAccountRow").visible)
        }

        function test_signed_in_rows() {
            signIn("ada@example.com")
            controller.isSyncEnabled = true
            controller.lastSyncText = "5 minutes ago"
            controller.hasLastSync = true
            verify(item("cloudSignedIn").visible)
            verify(!item("cloudNotSignedIn").visible)
            verify(item("cloudSyncGroup").visible)
            var lastSync = item("lastSyncRow")
            verify(lastSync.visible)
            compare(lastSync.value, "5 minutes ago")
            var account = item("cloudAccountRow")
            verify(account.visible)
            compare(account.value, "ada@example.com")

            // No address: no account row. No sync yet: Sync Now without Last Sync.
            signIn("")
            controller.hasLastSync = false
            verify(!item("cloudAccountRow").visible)
            verify(!item("lastSyncRow").visible)
            verify(item("syncNowRow").visible)

            // Sync off: neither.
            controller.hasLastSync = true
            controller.isSyncEnabled = false
            verify(!item("lastSyncRow").visible)
            verify(!item("syncNowRow").visible)
        }

        function test_sync_now_is_disabled_while_syncing_and_shows_a_failure() {
            signIn("ada@example.com")
            controller.isSyncEnabled = true
            var button = item("syncNowButton")
            verify(button.enabled)
            verify(!item("syncingIndicator").visible)
            mouseClick(button)
            compare(controller.calls, ["syncNow"])

            controller.isSyncing = true
            verify(!button.enabled)
            verify(item("syncingIndicator").visible)
            mouseClick(button)
            compare(controller.calls, ["syncNow"], "a second press starts nothing")

            controller.isSyncing = false
            controller.lastSyncError = "Sync failed: offline"
            controller.hasLastSyncError = true
            var failure = item("lastSyncError")
            verify(failure.visible)
            compare(failure.text, "Sync failed: offline")
        }

        function test_a_flip_of_the_switch_only_asks() {
            signIn("ada@example.com")
            controller.isSyncEnabled = true
            var toggle = item("cloudSyncSwitch")
            verify(toggle.checked)
            mouseClick(toggle)
            compare(controller.calls, ["request false"])
            verify(toggle.checked, "the switch keeps the stored value while it asks")

            // The stored value changes: the switch follows it.
            controller.isSyncEnabled = false
            verify(!toggle.checked)
            mouseClick(toggle)
            compare(controller.calls, ["request false", "request true"])
            verify(!toggle.checked)

            controller.isSavingSyncSetting = true
            verify(!toggle.enabled)
        }

        function test_the_confirmation_and_its_answers() {
            signIn("ada@example.com")
            controller.isSyncEnabled = true
            controller.syncConfirmationTitle = "Turn Off Cloud Sync?"
            controller.syncConfirmationMessage = "Notes stop syncing with Marblewick Cloud until you turn Cloud Sync on again."
            controller.syncConfirmationAction = "Turn Off"
            controller.showSyncConfirmation = true
            var alert = view.syncConfirmation
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Turn Off Cloud Sync?")
            compare(alert.message, "Notes stop syncing with Marblewick Cloud until you turn Cloud Sync on again.")
            compare(alert.buttonItem("Confirm").text, "Turn Off")
            compare(alert.buttonItem("Cancel").text, "Cancel")
            mouseClick(alert.buttonItem("Confirm"))
            tryVerify(function() { return !alert.visible })
            compare(controller.calls, ["confirm"], "confirmed once, not also cancelled")

            // Opened again: its buttons are laid out anew before a click.
            controller.showSyncConfirmation = true
            tryVerify(function() { return alert.opened })
            tryVerify(function() {
                return alert.buttonItem("Cancel").mapToItem(null, 0, 0).x
                    < alert.buttonItem("Confirm").mapToItem(null, 0, 0).x
            })
            mouseClick(alert.buttonItem("Cancel"))
            tryVerify(function() { return !alert.visible })
            compare(controller.calls, ["confirm", "cancel"])
            verify(item("cloudSyncSwitch").checked)
        }

        function test_a_refused_store_shows_its_reason() {
            signIn("ada@example.com")
            controller.syncSettingError = "Check your connection and try again."
            controller.hasSyncSettingError = true
            var reason = item("cloudSyncError")
            verify(reason.visible)
            compare(reason.text, "Check your connection and try again.")
        }

        function test_git_fields_save_on_return_and_show_a_refusal() {
            var remote = item("localGitRemoteField")
            var branch = item("localGitBranchField")
            compare(remote.text, "origin")
            compare(remote.placeholderText, "origin")
            compare(branch.placeholderText, "main")

            remote.forceActiveFocus()
            remote.selectAll()
            keyClick(Qt.Key_U)
            keyClick(Qt.Key_P)
            compare(controller.localGitRemote, "up")
            keyClick(Qt.Key_Return)
            compare(controller.calls, ["save up main"])

            branch.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(controller.calls, ["save up main", "save up main"])

            mouseClick(item("localGitSaveButton"))
            compare(controller.calls.length, 3)

            controller.gitSettingsError = "git remote name cannot start with '-'"
            controller.hasGitSettingsError = true
            var refusal = item("localGitError")
            verify(refusal.visible)
            compare(refusal.text, "git remote name cannot start with '-'")

            controller.isSavingGitSettings = true
            verify(!item("localGitSaveButton").enabled)
            verify(item("localGitSavingIndicator").visible)
        }
    }
}
