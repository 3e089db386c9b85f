import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The General pane's view over a stand-in controller: what the status row
// shows for each state, the restart button only where offered, the switch
// following the controller after a click, and the picker's and switches'
// writes.
Item {
    id: root
    width: 520
    height: 640

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    QtObject {
        id: standIn
        property bool backgroundSyncEnabled: false
        property bool isOperationInProgress: false
        property string statusKind: ""
        property string statusText: ""
        property bool showRestartButton: false
        property string repairNotice: ""
        property string daemonBinaryText: ""
        property bool showErrorAlert: false
        property string alertMessage: ""
        property bool showMenuBarIcon: true
        property bool autosaveEnabled: true
        property int autosaveDuration: 90
        property int autosaveDurationIndex: 2
        property bool defaultRawSourceMode: true
        property var autosaveDurationOptions: [{ seconds: 30, label: "30 seconds" }, { seconds: 60, label: "1 minute" },
                                               { seconds: 90, label: "90 seconds" }, { seconds: 120, label: "2 minutes" }]
        property var toggles: []
        property int restarts: 0
        function userToggledBackgroundSync(on) { toggles = toggles.concat([on]) }
        function restartBackgroundSync() { restarts += 1 }
        function dismissErrorAlert() { showErrorAlert = false }
        function openObsidianImport() {}
    }

    GeneralSettingsPane {
        id: pane
        anchors.fill: parent
        controller: standIn
    }

    TestCase {
        name: "GeneralSettingsPane"
        when: windowShown

        function init() {
            standIn.backgroundSyncEnabled = false
            standIn.statusKind = ""
            standIn.statusText = ""
            standIn.showRestartButton = false
            standIn.toggles = []
            standIn.restarts = 0
            standIn.autosaveEnabled = true
        }

        function test_status_row_and_restart_button() {
            var row = childNamed(pane, "daemonStatusRow")
            var restart = childNamed(pane, "restartBackgroundSyncButton")
            verify(row && restart)
            verify(!row.visible)
            verify(!restart.visible)

            standIn.backgroundSyncEnabled = true
            standIn.statusKind = "stopped"
            standIn.statusText = "Enabled but not running"
            standIn.showRestartButton = true
            tryVerify(function() { return row.visible && restart.visible })
            compare(childNamed(pane, "daemonStatusText").text, "Enabled but not running")
            mouseClick(restart)
            compare(standIn.restarts, 1)

            standIn.showRestartButton = false
            tryVerify(function() { return !restart.visible })
        }

        function test_switch_sends_the_flip_and_follows_the_controller() {
            var toggle = childNamed(pane, "runInBackgroundSwitch")
            verify(toggle)
            mouseClick(toggle)
            compare(standIn.toggles, [true])
            // The controller refused: the switch shows its state again.
            compare(toggle.checked, false)
            standIn.backgroundSyncEnabled = true
            compare(toggle.checked, true)

            standIn.isOperationInProgress = true
            verify(!toggle.enabled)
            standIn.isOperationInProgress = false
        }

        function test_the_default_view_shows_which_is_chosen() {
            var raw = childNamed(pane, "defaultViewRaw")
            var rendered = childNamed(pane, "defaultViewRendered")
            verify(raw && rendered)
            standIn.defaultRawSourceMode = true
            verify(raw.checked && !rendered.checked)
            // Drawn apart, not only flagged: the chosen one is filled with
            // the theme's primary colour, the other is not.
            verify(Qt.colorEqual(raw.background.color, Theme.colors.primary), "Raw filled " + raw.background.color)
            verify(!Qt.colorEqual(rendered.background.color, Theme.colors.primary))
            verify(Qt.colorEqual(raw.contentItem.color, Theme.colors.buttonText))

            mouseClick(rendered)
            compare(standIn.defaultRawSourceMode, false)
            verify(rendered.checked && !raw.checked)
            verify(Qt.colorEqual(rendered.background.color, Theme.colors.primary))
            verify(!Qt.colorEqual(raw.background.color, Theme.colors.primary))
            standIn.defaultRawSourceMode = true
            verify(raw.checked && !rendered.checked)
        }

        function test_save_after_only_with_auto_save() {
            var row = childNamed(pane, "saveAfterRow")
            var picker = childNamed(pane, "saveAfterPicker")
            verify(row && picker)
            verify(row.visible)
            compare(picker.currentText, "90 seconds")
            mouseClick(childNamed(pane, "autosaveSwitch"))
            compare(standIn.autosaveEnabled, false)
            tryVerify(function() { return !row.visible })
        }
    }
}
