import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The Sync pane's GitHub section as the user meets it, over a stand-in
// link: the rows of each status, the flow's rows under "Not Connected" (and
// none of them under another status), the buttons calling through, the
// disconnect alert, and the repository sheet with Save held back until
// owner and name are typed.
Item {
    id: root
    width: 480
    height: 720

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
            readonly property bool canSaveConfig: repoOwner.length > 0 && repoName.length > 0
            property bool isSavingConfig: false
            property bool showDisconnectAlert: false
            property string disconnectError: ""
            property bool hasDisconnectError: false
            property var calls: []
            function record(name) { calls = calls.concat([name]) }
            function connectGitHub() { record("connect") }
            function tryAgain() { record("tryAgain") }
            function cancelFlow() { record("cancel") }
            function copyUserCode() { record("copy") }
            function saveConfig() { record("save") }
            function dismissConfig() { record("dismiss"); showConfigSheet = false }
            function requestDisconnect() { record("requestDisconnect"); showDisconnectAlert = true }
            function confirmDisconnect() { record("confirmDisconnect"); showDisconnectAlert = false }
        }
    }
    Component {
        id: sectionComponent
        Item {
            width: 480
            height: 720
            property alias section: section
            GitHubSyncSection { id: section; width: 440 }
        }
    }

    TestCase {
        name: "GitHubSyncSection"
        when: windowShown

        property var link: null
        property var holder: null
        property var view: null

        function init() {
            link = createTemporaryObject(linkComponent, root)
            holder = createTemporaryObject(sectionComponent, root)
            view = holder.section
            view.link = link
            waitForRendering(holder)
        }

        function item(name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }
        function shown(name) { return item(name).visible }
        // The buttons and blocks that depend on the state, and which show.
        function visibleOf(names) {
            var out = []
            for (var i = 0; i < names.length; ++i) if (shown(names[i])) out.push(names[i])
            return out
        }
        readonly property var stateful: [
            "gitHubRepositoryRow", "gitHubBranchRow", "gitHubLastSyncRow", "gitHubDisconnectButton",
            "gitHubStatusMessage", "gitHubRetryButton", "gitHubConnectingIndicator",
            "gitHubCodeBlock", "gitHubStartingRow", "gitHubFailedBlock", "gitHubConnectButton"
        ]

        // Where each Tab press leaves the keys: the named control that has
        // them, and whether it shows so (a text field by its caret).
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            return at ? at.objectName : ""
        }
        function showsFocus(at) {
            if (at.cursorPosition !== undefined) return at.cursorVisible
            const ring = findChild(at, "focusRing") || findChild(at, "dialogButtonFocusRing")
            return !!ring && ring.visible
        }
        function tabWalk(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "Tab " + (i + 1) + " left the keys nowhere")
                seen.push(named(at))
                verify(showsFocus(at), named(at) + " shows no focus")
            }
            return seen
        }

        function test_tab_reaches_every_field_and_button_of_the_sheet_in_order() {
            link.repoOwner = "octocat"
            link.repoName = "notes"
            link.showConfigSheet = true
            tryVerify(function() { return view.configPopup.opened })
            var sheet = view.configLoader.item
            tryVerify(function() { return childNamed(sheet, "gitHubOwnerField").activeFocus })
            compare(tabWalk(5), ["gitHubNameField", "gitHubBranchField", "gitHubConfigCancel", "gitHubConfigSave",
                                 "gitHubOwnerField"])
        }

        function test_space_and_return_press_the_focused_cancel_data() {
            return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return } ]
        }
        function test_space_and_return_press_the_focused_cancel(data) {
            link.repoOwner = "octocat"
            link.repoName = "notes"
            link.showConfigSheet = true
            tryVerify(function() { return view.configPopup.opened })
            var sheet = view.configLoader.item
            tryVerify(function() { return childNamed(sheet, "gitHubOwnerField").activeFocus })
            tabWalk(3)
            verify(childNamed(sheet, "gitHubConfigCancel").activeFocus)
            keyClick(data.key)
            compare(link.calls, ["dismiss"], "Return on Cancel saves nothing")
        }

        function test_rows_of_each_status_data() {
            return [
                { tag: "connected", status: "connected", lastSync: true, value: "Connected",
                  rows: ["gitHubRepositoryRow", "gitHubBranchRow", "gitHubLastSyncRow", "gitHubDisconnectButton"] },
                { tag: "connected, never synced", status: "connected", lastSync: false, value: "Connected",
                  rows: ["gitHubRepositoryRow", "gitHubBranchRow", "gitHubDisconnectButton"] },
                { tag: "error", status: "error", lastSync: false, value: "Error",
                  rows: ["gitHubStatusMessage", "gitHubRetryButton"] },
                { tag: "connecting", status: "connecting", lastSync: false, value: "Connecting...",
                  rows: ["gitHubConnectingIndicator"] },
                { tag: "disconnected", status: "disconnected", lastSync: false, value: "Not Connected",
                  rows: ["gitHubConnectButton"] }
            ]
        }
        function test_rows_of_each_status(data) {
            link.repository = "octocat/notes"
            link.connectedBranch = "main"
            link.lastSync = "2026-12-30T10:00:00Z"
            link.hasLastSync = data.lastSync
            link.statusMessage = "Push rejected by GitHub"
            link.status = data.status
            compare(item("gitHubStatusValue").text, data.value)
            compare(visibleOf(stateful), data.rows)
            verify(shown("gitHubCaption"))
            compare(item("gitHubCaption").text, "Sync your notes to a private GitHub repository.")
            if (data.status === "connected") {
                compare(childNamed(item("gitHubRepositoryRow"), "settingsRowValue").text, "octocat/notes")
                compare(childNamed(item("gitHubBranchRow"), "settingsRowValue").text, "main")
            }
            if (data.status === "error") compare(item("gitHubStatusMessage").text, "Push rejected by GitHub")
        }

        function test_flow_rows_under_not_connected_data() {
            return [
                { tag: "starting", flow: "starting", polling: false, rows: ["gitHubStartingRow"] },
                { tag: "waiting", flow: "waiting", polling: true, rows: ["gitHubCodeBlock"] },
                { tag: "authorised", flow: "authorised", polling: false, rows: ["gitHubCodeBlock"] },
                { tag: "failed", flow: "failed", polling: false, rows: ["gitHubFailedBlock"] },
                { tag: "idle", flow: "idle", polling: false, rows: ["gitHubConnectButton"] }
            ]
        }
        function test_flow_rows_under_not_connected(data) {
            link.userCode = "WDJB-MJHT"
            link.hasUserCode = data.flow === "waiting" || data.flow === "authorised"
            link.isPolling = data.polling
            link.authError = "Access was denied."
            link.hasAuthError = data.flow === "failed"
            link.flowState = data.flow
            compare(visibleOf(stateful), data.rows)
            if (link.hasUserCode) {
                compare(item("gitHubUserCode").text, "WDJB-MJHT")
                compare(shown("gitHubWaitingRow"), data.polling, "the waiting row only while polling")
            }
            if (data.flow === "failed") compare(item("gitHubAuthError").text, "Access was denied.")

            // A flow started from the error status shows none of its rows.
            link.status = "error"
            compare(visibleOf(stateful), ["gitHubStatusMessage", "gitHubRetryButton"])
        }

        function test_buttons_call_through() {
            mouseClick(item("gitHubConnectButton"))
            compare(link.calls, ["connect"])

            link.userCode = "WDJB-MJHT"
            link.hasUserCode = true
            link.isPolling = true
            link.flowState = "waiting"
            var copy = item("gitHubCopyButton")
            compare(copy.text, "Copy")
            mouseClick(copy)
            link.justCopied = true
            compare(copy.text, "Copied!")
            mouseClick(item("gitHubCancelFlowButton"))
            compare(link.calls, ["connect", "copy", "cancel"])

            link.hasUserCode = false
            link.isPolling = false
            link.authError = "Authorization expired. Please try again."
            link.hasAuthError = true
            link.flowState = "failed"
            compare(item("gitHubAuthError").text, "Authorization expired. Please try again.")
            mouseClick(item("gitHubTryAgainButton"))

            link.status = "error"
            mouseClick(item("gitHubRetryButton"))
            compare(link.calls, ["connect", "copy", "cancel", "tryAgain", "connect"])
        }

        function test_disconnect_asks_first_and_shows_a_failure() {
            link.repository = "octocat/notes"
            link.status = "connected"
            verify(!shown("gitHubDisconnectError"))
            mouseClick(item("gitHubDisconnectButton"))
            var alert = view.disconnectAlert
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Disconnect GitHub?")
            compare(alert.message, "Your notes will remain on your local machine but will no longer sync to GitHub.")
            mouseClick(alert.buttonItem("Cancel"))
            tryVerify(function() { return !alert.visible })
            verify(!link.showDisconnectAlert)
            compare(link.calls, ["requestDisconnect"], "Cancel only closes the alert")

            mouseClick(item("gitHubDisconnectButton"))
            tryVerify(function() { return alert.opened })
            mouseClick(alert.buttonItem("Disconnect"))
            tryVerify(function() { return !alert.visible })
            compare(link.calls, ["requestDisconnect", "requestDisconnect", "confirmDisconnect"])

            link.disconnectError = "Failed to disconnect GitHub: Something went wrong."
            link.hasDisconnectError = true
            verify(shown("gitHubDisconnectError"))
            compare(item("gitHubDisconnectError").text, "Failed to disconnect GitHub: Something went wrong.")
            verify(shown("gitHubRepositoryRow"), "the connected rows stay")
        }

        function test_the_sheet_holds_save_until_owner_and_name_are_typed() {
            link.showConfigSheet = true
            var popup = view.configPopup
            tryVerify(function() { return popup.opened })
            var sheet = view.configLoader.item
            verify(sheet !== null)
            var save = childNamed(sheet, "gitHubConfigSave")
            var owner = childNamed(sheet, "gitHubOwnerField")
            var name = childNamed(sheet, "gitHubNameField")
            compare(owner.placeholderText, "username")
            compare(name.placeholderText, "my-notes")
            compare(childNamed(sheet, "gitHubBranchField").text, "main")
            verify(!save.enabled)

            mouseClick(owner)
            keyClick(Qt.Key_Space)
            compare(link.repoOwner, " ", "the field writes through to the link")
            verify(!save.enabled, "no name yet")
            mouseClick(name)
            keyClick(Qt.Key_N)
            compare(link.repoName, "n")
            verify(save.enabled, "spaces count as typed")
            mouseClick(save)
            keyClick(Qt.Key_Return)
            compare(link.calls, ["save", "save"])

            link.isSavingConfig = true
            verify(!save.enabled)
            keyClick(Qt.Key_Return)
            compare(link.calls, ["save", "save"])
            link.isSavingConfig = false

            keyClick(Qt.Key_Escape)
            compare(link.calls, ["save", "save", "dismiss"])
            tryVerify(function() { return !popup.visible })
        }

        function test_the_sheets_cancel_dismisses() {
            link.repoOwner = "octocat"
            link.repoName = "notes"
            link.showConfigSheet = true
            tryVerify(function() { return view.configPopup.opened })
            var sheet = view.configLoader.item
            compare(childNamed(sheet, "gitHubOwnerField").text, "octocat", "what was typed before comes back")
            mouseClick(childNamed(sheet, "gitHubConfigCancel"))
            compare(link.calls, ["dismiss"])
        }
    }
}
