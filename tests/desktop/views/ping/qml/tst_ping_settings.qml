import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Ping

// The ping settings screen as the user meets it: the switch, the test ping
// whose sheet opens over the screen and is answered or dismissed there,
// the failed test's alert and the two set-up commands.
Item {
    id: root
    width: 520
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
        id: settingsView
        PingSettingsView { anchors.fill: parent }
    }

    TestCase {
        name: "PingSettingsView"
        when: windowShown

        function init() { SettingsPings.reset() }

        function open() {
            var settings = SettingsPings.makeScreen()
            var view = createTemporaryObject(settingsView, root, { settings: settings })
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function item(within, name) {
            var found = childNamed(within, name)
            verify(found !== null, name)
            return found
        }
        // Popups draw in the window's overlay, outside the view's children.
        function popupItem(view, popupName, name) {
            var popup = view[popupName]
            var found = childNamed(popup.contentItem, name)
            verify(found !== null, name)
            return found
        }
        function sendTestPing(view) {
            var button = item(view, "sendTestPingButton")
            verify(button.visible)
            verify(button.enabled)
            mouseClick(button)
        }

        function test_the_screen_shows_its_texts() {
            var view = open()
            compare(view.title, "Ping")
            compare(item(view, "enableLabel").text, "Enable Ping")
            compare(item(view, "enableFooter").text, "Allow AI coding agents to send you notifications.")
            compare(item(view, "sendTestPingLabel").text, "Send Test Ping")
            compare(item(view, "testFooter").text, "Verify Ping is working correctly.")
            verify(!item(view, "testProgress").visible)
            verify(!view.responsePopup.visible)
            verify(!view.errorAlert.visible)
        }

        function test_the_setup_commands_are_selectable_monospace_text_data() {
            return [
                { tag: "add", name: "setupAddCommand",
                  command: "claude mcp add --transport stdio marblewick-ping -- marblewick-ping" },
                { tag: "auth", name: "setupAuthCommand", command: "marblewick-ping auth" },
            ]
        }
        function test_the_setup_commands_are_selectable_monospace_text(data) {
            var view = open()
            var command = item(view, data.name).commandItem
            compare(command.text, data.command)
            compare(command.textFormat, TextEdit.PlainText)
            verify(command.readOnly)
            verify(command.selectByMouse)
            verify(command.font.family.indexOf("Mono") >= 0, command.font.family)
            // What the user selects is what a terminal gets.
            command.selectAll()
            compare(command.selectedText, data.command)
        }

        function test_the_switch_turns_pings_off_and_hides_the_test() {
            var view = open()
            var toggle = item(view, "pingEnabledSwitch")
            verify(toggle.checked, "on while nothing is stored")
            verify(item(view, "testSection").visible)
            mouseClick(toggle)
            compare(view.settings.pingEnabled, false)
            verify(!toggle.checked)
            verify(!item(view, "testSection").visible)
            mouseClick(toggle)
            compare(view.settings.pingEnabled, true)
            verify(item(view, "testSection").visible)
        }

        function test_the_switch_follows_the_setting_changed_elsewhere() {
            var view = open()
            view.settings.pingEnabled = false
            verify(!item(view, "pingEnabledSwitch").checked)
            view.settings.pingEnabled = true
            verify(item(view, "pingEnabledSwitch").checked)
        }

        function test_the_button_waits_for_the_test_ping() {
            var view = open()
            SettingsPings.holdTests = true
            sendTestPing(view)
            verify(SettingsPings.testWaiting)
            verify(!item(view, "sendTestPingButton").enabled)
            verify(item(view, "testProgress").visible)
            SettingsPings.releaseTest()
            verify(item(view, "sendTestPingButton").enabled)
            verify(!item(view, "testProgress").visible)
            tryVerify(function() { return view.responsePopup.opened })
        }

        function test_an_answer_reaches_the_cloud_and_the_sheet_stays_open() {
            var view = open()
            sendTestPing(view)
            var popup = view.responsePopup
            tryVerify(function() { return popup.opened })
            compare(popupItem(view, "responsePopup", "confirmMessage").text,
                    "This is a test notification from Marblewick Ping!")
            var yes = popupItem(view, "responsePopup", "yesButton")
            verify(yes.enabled)
            mouseClick(yes)
            compare(SettingsPings.responses, ["yes"])
            compare(SettingsPings.respondedIds, [view.settings.testNotificationId])
            compare(SettingsPings.dismissed, [])
            // Open, idle, answerable again: only the user closes it.
            verify(popup.visible)
            verify(view.settings.showTestResponse)
            tryVerify(function() { return popupItem(view, "responsePopup", "yesButton").enabled })
            verify(!view.settings.showError)
            // Closing it afterwards leaves the answer in place.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !popup.visible })
            compare(SettingsPings.dismissed, [])
        }

        function test_dismissing_the_sheet_dismisses_the_test_ping_data() {
            return [
                { tag: "Escape", key: true },
                { tag: "click beside the sheet", key: false },
            ]
        }
        function test_dismissing_the_sheet_dismisses_the_test_ping(data) {
            var view = open()
            sendTestPing(view)
            var popup = view.responsePopup
            tryVerify(function() { return popup.opened })
            var id = view.settings.testNotificationId
            if (data.key) {
                keyClick(Qt.Key_Escape)
                compare(SettingsPings.dismissed, [id])
                tryVerify(function() { return !popup.visible })
                verify(!view.settings.showTestResponse)
                verify(!view.settings.hasTestNotification)
            } else {
                // A click beside the sheet leaves it and the ping be.
                mouseClick(view, 4, 4)
                verify(popup.visible)
                compare(SettingsPings.dismissed, [])
            }
            compare(SettingsPings.responses, [])
        }

        function test_a_failed_test_shows_the_alert() {
            var view = open()
            SettingsPings.failNextTest("<b>the server is down</b>")
            sendTestPing(view)
            var alert = view.errorAlert
            tryVerify(function() { return alert.opened })
            verify(!view.responsePopup.visible)
            compare(popupItem(view, "errorAlert", "errorTitle").text, "Error")
            var message = popupItem(view, "errorAlert", "errorMessage")
            compare(message.text, "Network error: <b>the server is down</b>")
            compare(message.textFormat, Text.PlainText)
            var ok = popupItem(view, "errorAlert", "errorOkButton")
            compare(ok.text, "OK")
            mouseClick(ok)
            tryVerify(function() { return !alert.visible })
            verify(!view.settings.showError)
            verify(item(view, "sendTestPingButton").enabled)
            // The next test goes through.
            sendTestPing(view)
            tryVerify(function() { return view.responsePopup.opened })
            verify(!alert.visible)
        }
    }
}
