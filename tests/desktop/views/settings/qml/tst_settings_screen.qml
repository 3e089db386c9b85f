import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings
import Marblewick.SettingsTest

// The settings screen in its StackView over the real controllers and the
// screen's fakes: the sections and their order, the preferences with no
// keys stored and as they change, the account's alerts, the cloud switch,
// the device list and its removal, the about page and the links.
Item {
    id: root
    width: 480
    height: 900

    function childNamed(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: hostComponent
        SettingsScreenHost {}
    }
    Component {
        id: stackComponent
        StackView {
            width: root.width
            height: root.height
        }
    }
    Component {
        id: hostViewComponent
        Item { objectName: "hostView" }
    }
    Component {
        id: screenComponent
        SettingsScreen {}
    }

    TestCase {
        name: "SettingsScreen"
        when: windowShown

        property var host: null
        property var stack: null
        property var screen: null

        function cleanup() { stack = null; screen = null; host = null }

        // The screen over a host that `arrange` set up before the start.
        function open(arrange, withKnownData, screenProperties) {
            // A second screen in one test: the first one out of the way.
            if (stack) stack.visible = false
            host = createTemporaryObject(hostComponent, root)
            if (arrange) arrange(host)
            host.start(withKnownData === true)
            stack = createTemporaryObject(stackComponent, root)
            var properties = { controller: host.controller, encryptionProvider: Vault }
            for (var key in screenProperties) properties[key] = screenProperties[key]
            screen = stack.push(screenComponent, properties, StackView.Immediate)
            verify(screen !== null)
            waitForRendering(stack)
        }

        function item(name, within) {
            var found = childNamed(within || stack.currentItem, name)
            verify(found !== null, name)
            return found
        }

        // The screen scrolled so that `row` is in view, then clicked.
        function click(row) {
            var page = stack.currentItem
            if (page.flickable) {
                var flick = page.flickable
                var at = row.mapToItem(flick.contentItem, 0, 0)
                flick.contentY = Math.max(0, Math.min(at.y - 16, flick.contentHeight - flick.height))
            }
            mouseClick(row)
        }

        function settle() { tryVerify(function() { return !stack.busy }) }

        // A row of the screen clicked, then the page it pushed.
        function pushFrom(rowName) {
            click(item(rowName, screen))
            settle()
            return stack.currentItem
        }

        function back() {
            stack.pop(StackView.Immediate)
            settle()
            compare(stack.currentItem, screen)
        }

        function press(alert, button) {
            tryVerify(function() { return alert.opened }, 1000, alert.title)
            mouseClick(alert.buttonItem(button))
            tryVerify(function() { return !alert.visible })
        }

        function test_title_and_the_eight_sections_in_order() {
            open()
            compare(item("settingsPageTitle").text, "Settings")
            var names = ["accountSection", "cloudSection", "pingSection", "appearanceSection", "editorSection",
                         "securitySection", "appSection", "legalSection"]
            var titles = []
            var lastY = -1
            for (var i = 0; i < names.length; ++i) {
                var section = item(names[i], screen)
                verify(section.visible, names[i])
                verify(section.y > lastY, names[i] + " below the one before")
                lastY = section.y
                titles.push(section.title)
            }
            compare(titles, ["Account", "Marblewick Cloud", "Ping", "Appearance", "Editor", "Security", "App",
                             "Legal"])
        }

        function test_defaults_with_no_keys_stored() {
            open()
            compare(item("themeRow", screen).value, "Dark")
            compare(item("defaultEditorViewPicker", screen).currentText, "Raw")

            var display = pushFrom("displayRow")
            compare(display.objectName, "displaySettingsPage")
            verify(!item("showFileNameSwitch").checked)
            back()

            var editor = pushFrom("autosaveRow")
            compare(editor.objectName, "editorSettingsPage")
            verify(item("autosaveSwitch").checked)
            verify(item("saveAfterRow").visible)
            compare(item("saveAfterPicker").currentText, "90 seconds")

            var keys = ["showFileName", "autosaveEnabled", "autosaveDuration", "defaultRawSourceMode"]
            for (var i = 0; i < keys.length; ++i) compare(host.stored(keys[i]), undefined, "showing stores nothing")
            compare(host.displayAnnouncements, 0, "the first display announces nothing")
        }

        function test_auto_save_off_hides_the_picker_and_keeps_the_delay() {
            open(function(h) { h.store("autosaveDuration", 30) })
            pushFrom("autosaveRow")
            compare(item("saveAfterPicker").currentText, "30 seconds")

            var toggle = item("autosaveSwitch")
            mouseClick(toggle)
            verify(!toggle.checked)
            verify(!item("saveAfterRow").visible)
            compare(String(host.stored("autosaveEnabled")), "false")
            compare(Number(host.stored("autosaveDuration")), 30)

            mouseClick(toggle)
            verify(toggle.checked)
            verify(item("saveAfterRow").visible)
            compare(item("saveAfterPicker").currentText, "30 seconds", "the earlier choice again")
        }

        function test_choosing_a_delay_stores_its_seconds() {
            open(function(h) { h.store("autosaveDuration", 45) })
            pushFrom("autosaveRow")
            var picker = item("saveAfterPicker")
            compare(picker.currentIndex, -1, "45 is not offered")
            picker.activated(3)
            compare(Number(host.stored("autosaveDuration")), 120)
            compare(picker.currentText, "2 minutes")
        }

        function test_each_display_file_name_change_announces_once() {
            open()
            pushFrom("displayRow")
            var toggle = item("showFileNameSwitch")
            mouseClick(toggle)
            verify(toggle.checked)
            compare(host.displayAnnouncements, 1)
            compare(String(host.stored("showFileName")), "true")
            mouseClick(toggle)
            verify(!toggle.checked)
            compare(host.displayAnnouncements, 2)
            compare(String(host.stored("showFileName")), "false")
        }

        function test_default_editor_view_stores_rendered_as_false() {
            open()
            var picker = item("defaultEditorViewPicker", screen)
            picker.activated(1)
            compare(picker.currentText, "Rendered")
            compare(String(host.stored("defaultRawSourceMode")), "false")
            picker.activated(0)
            compare(picker.currentText, "Raw")
            compare(String(host.stored("defaultRawSourceMode")), "true")
        }

        function test_account_rows_follow_the_user() {
            open(function(h) { h.signIn("ada@example.com") })
            var email = item("emailRow", screen)
            tryVerify(function() { return email.visible })
            compare(email.value, "ada@example.com")
            for (var name of ["devicesRow", "teamsRow", "signOutRow"]) verify(item(name, screen).visible, name)

            open()
            verify(!item("emailRow", screen).visible, "no e-mail, no row")
        }

        function test_sign_out_asks_first_and_cancel_signs_nobody_out() {
            open(function(h) { h.signIn("ada@example.com") })
            click(item("signOutRow", screen))
            var alert = screen.signOutAlert
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Sign Out?")
            compare(alert.message, "You will need to sign in again to access your notes.")
            press(alert, "Cancel")
            verify(!host.controller.showSignOutAlert)
            verify(host.serviceCalls().indexOf("sign_out") < 0)

            click(item("signOutRow", screen))
            press(alert, "SignOut")
            tryCompare(host, "signOuts", 1)
            verify(host.serviceCalls().indexOf("sign_out") >= 0)
            verify(!item("emailRow", screen).visible, "the account is forgotten")
        }

        function test_first_load_failure_alerts_and_OK_closes_it() {
            open(function(h) { h.failNext("fetch_devices") })
            var alert = screen.errorAlert
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Error")
            compare(alert.message, "Unable to connect. Please check your internet connection and try again.")
            press(alert, "OK")
            verify(!host.controller.showLoadErrorAlert)
        }

        function test_error_alert_without_an_error_reads_the_fallback() {
            open()
            host.controller.showLoadErrorAlert = true
            tryVerify(function() { return screen.errorAlert.opened })
            compare(screen.errorAlert.message, "An unknown error occurred.")
            press(screen.errorAlert, "OK")
        }

        function test_sync_all_ends_in_sync_complete() {
            open(function(h) { h.setFullSyncResult(5, 2) })
            click(item("syncAllRow", screen))
            var alert = screen.syncCompleteAlert
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Sync Complete")
            compare(alert.message, "Synced 5 notes and 2 folders.")
            press(alert, "OK")
            verify(!host.controller.showSyncAllResult)
        }

        function test_cloud_switch_off_hides_the_sync_rows() {
            open()
            var rows = ["syncStatusRow", "syncNowRow", "syncAllRow", "syncConflictsRow"]
            for (var name of rows) verify(item(name, screen).visible, name)
            var toggle = item("cloudSyncSwitch", screen)
            compare(toggle.Accessible.description, "Enabled. Your notes sync across all devices.")
            mouseClick(toggle)
            tryVerify(function() { return !host.controller.isSyncEnabled })
            verify(!toggle.checked)
            for (var hidden of rows) verify(!item(hidden, screen).visible, hidden)
            compare(toggle.Accessible.description, "Disabled. Notes are stored locally only.")
            compare(host.syncCalls(), ["set_sync_enabled(false)"])
        }

        function test_a_refused_switch_alerts_and_shows_the_stored_value() {
            open(function(h) { h.failNext("set_sync_enabled") })
            var toggle = item("cloudSyncSwitch", screen)
            mouseClick(toggle)
            tryVerify(function() { return screen.errorAlert.opened })
            verify(toggle.checked, "still stored on")
            verify(item("syncNowRow", screen).visible)
        }

        function test_offline_disables_the_sync_actions_and_shows_pending() {
            open(function(h) { h.setOnline(false); h.setPendingRetries(4) })
            verify(!item("syncNowRow", screen).enabled)
            verify(!item("syncAllRow", screen).enabled)
            var status = item("syncStatusRow", screen)
            compare(status.Accessible.name, "Status: Offline")
            compare(item("syncStatusDetail", screen).text, "Changes will sync when online")
            verify(item("syncStatusBadge", screen).visible)
            click(item("syncNowRow", screen))
            compare(host.syncCalls(), [])
        }

        function test_devices_show_loading_until_the_screen_has_loaded() {
            open(function(h) {
                h.addDevice("d1", "Laptop", "linux", 24)
                h.hold("fetch_devices")
            })
            var page = pushFrom("devicesRow")
            compare(page.objectName, "deviceListPage")
            compare(item("settingsPageTitle").text, "Devices")
            verify(item("devicesLoading").visible)
            verify(!item("devicesSection").visible)
            verify(!item("devicesEmpty").visible)
            host.release("fetch_devices")
            tryVerify(function() { return item("devicesSection").visible })
            verify(!item("devicesLoading").visible)
        }

        function test_no_devices_reads_no_devices() {
            open()
            pushFrom("devicesRow")
            var empty = item("devicesEmpty")
            tryVerify(function() { return empty.visible })
            compare(item("emptyTitle", empty).text, "No Devices")
            compare(item("emptyDescription", empty).text, "Devices will appear here once they sync.")
            verify(!item("devicesFooter").visible)
        }

        function test_devices_listed_with_this_device_and_last_seen() {
            open(function(h) {
                h.addDevice("d1", "Laptop", "linux", 24)
                h.addDevice("d2", "Phone", "iOS", 3)
                h.setThisDevice("d1")
            })
            pushFrom("devicesRow")
            var laptop = item("deviceRow_d1")
            var phone = item("deviceRow_d2")
            verify(item("thisDeviceBadge", laptop).visible)
            compare(item("thisDeviceText", laptop).text, "This device")
            verify(!item("removeDeviceButton", laptop).visible, "no removal of this machine")
            verify(!item("thisDeviceBadge", phone).visible)
            verify(item("removeDeviceButton", phone).visible)
            compare(item("removeDeviceButton", phone).Accessible.name, "Remove device Phone")
            compare(item("deviceLastSeen", laptop).text, "Last seen yesterday")
            compare(item("deviceLastSeen", phone).text, "Last seen 3 hours ago")
            compare(item("deviceSymbol", phone).symbol, "iphone")
            verify(item("devicesFooter").visible)
        }

        function test_remove_device_asks_then_removes_the_row() {
            open(function(h) {
                h.addDevice("d1", "Laptop", "linux", 1)
                h.addDevice("d2", "Phone", "ios", 3)
                h.setThisDevice("d1")
            })
            var page = pushFrom("devicesRow")
            mouseClick(item("removeDeviceButton", item("deviceRow_d2")))
            var alert = page.removeAlert
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Remove Device?")
            compare(alert.message, "Remove \"Phone\" from your account?")
            press(alert, "Cancel")
            verify(!page.controller.hasDeviceToRemove)
            verify(host.serviceCalls().indexOf("delete_device") < 0)

            mouseClick(item("removeDeviceButton", item("deviceRow_d2")))
            press(alert, "Remove")
            tryVerify(function() { return childNamed(stack.currentItem, "deviceRow_d2") === null })
            verify(item("deviceRow_d1").visible)
            compare(host.controller.deviceCount, 1, "the screen's list too")
        }

        function test_a_failed_removal_alerts_and_keeps_the_device() {
            open(function(h) {
                h.addDevice("d2", "Phone", "ios", 3)
                h.failNext("delete_device")
            })
            var page = pushFrom("devicesRow")
            mouseClick(item("removeDeviceButton", item("deviceRow_d2")))
            press(page.removeAlert, "Remove")
            var failed = page.removeErrorAlert
            tryVerify(function() { return failed.opened })
            compare(failed.title, "Error")
            compare(failed.message, "Unable to connect. Please check your internet connection and try again.")
            press(failed, "OK")
            verify(item("deviceRow_d2").visible)
        }

        function test_removal_error_without_a_message_reads_failed_to_remove_device() {
            open(function(h) { h.addDevice("d2", "Phone", "ios", 3) })
            var page = pushFrom("devicesRow")
            page.controller.showDeviceRemoveError = true
            tryVerify(function() { return page.removeErrorAlert.opened })
            compare(page.removeErrorAlert.message, "Failed to remove device.")
            press(page.removeErrorAlert, "OK")
        }

        function test_about_texts_data() {
            return [
                { tag: "built version", version: "2.3.4", row: "2.3.4", line: "Version 2.3.4" },
                { tag: "no version", version: "", row: "1.0.0", line: "Version 1.0.0" }
            ]
        }
        function test_about_texts(data) {
            open(function(h) { h.version = data.version })
            compare(item("versionRow", screen).value, data.row)
            var about = pushFrom("aboutRow")
            compare(about.objectName, "settingsAboutPage")
            compare(item("settingsPageTitle").text, "About")
            compare(item("aboutProductName").text, "marblewick")
            compare(item("aboutVersionLine").text, data.line)
            compare(item("aboutTagline").text, "Your Markdown files. Everywhere. Finally organized.")
            compare(item("aboutWebsiteRow").title, "Website")
            compare(item("aboutGitHubRow").title, "GitHub")
        }

        function test_links_open_their_pages() {
            open()
            click(item("docsRow", screen))
            click(item("termsRow", screen))
            click(item("privacyRow", screen))
            pushFrom("aboutRow")
            click(item("aboutWebsiteRow"))
            click(item("aboutGitHubRow"))
            compare(host.openedUrls(), ["https://marblewick.example/docs", "https://marblewick.example/infopages/terms",
                                        "https://marblewick.example/infopages/privacy", "https://marblewick.example",
                                        "https://github.com/marblewick"])
        }

        function test_links_disabled_for_a_bad_site_data() {
            return [
                { tag: "empty", site: "" },
                { tag: "plain http", site: "http://marblewick.example" },
                { tag: "file path", site: "file:///etc" },
                { tag: "not an address", site: "marblewick example" }
            ]
        }
        function test_links_disabled_for_a_bad_site(data) {
            open(function(h) { h.productSite = data.site })
            for (var name of ["docsRow", "termsRow", "privacyRow"]) {
                var row = item(name, screen)
                verify(!row.enabled, name)
                click(row)
            }
            pushFrom("aboutRow")
            verify(!item("aboutWebsiteRow").enabled)
            click(item("aboutWebsiteRow"))
            verify(item("aboutGitHubRow").enabled, "GitHub's own site is fine")
            compare(host.openedUrls(), [])
        }

        function test_security_row_pushes_the_encryption_page_each_time() {
            open()
            for (var round = 0; round < 2; ++round) {
                var page = pushFrom("encryptionRow")
                compare(page.objectName, "encryptionSettingsView")
                verify(host.controller.showEncryptionSettings)
                mouseClick(item("encryptionBackToSettings", page))
                settle()
                compare(stack.currentItem, screen)
                verify(!host.controller.showEncryptionSettings, "cleared on the way back")
            }
        }

        function test_rows_push_the_views_the_host_gives_data() {
            return [
                { tag: "teams", row: "teamsRow", flag: "showTeams", page: "teamsPage" },
                { tag: "ping", row: "pingSettingsRow", flag: "showPingSettings", page: "pingSettingsPage" }
            ]
        }
        function test_rows_push_the_views_the_host_gives(data) {
            var given = {}
            given[data.page] = hostViewComponent
            open(null, false, given)
            for (var round = 0; round < 2; ++round) {
                var page = pushFrom(data.row)
                compare(page.objectName, "hostView")
                verify(host.controller[data.flag])
                back()
                verify(!host.controller[data.flag], "cleared on the way back")
            }

            open()
            click(item(data.row, screen))
            compare(stack.depth, 1, "no view given, nothing pushed")
            verify(!host.controller[data.flag], "and the row can be used again")
        }

        function test_theme_row_pushes_the_picker() {
            open()
            var page = pushFrom("themeRow")
            compare(page.objectName, "themePickerPage")
            compare(item("settingsPageTitle").text, "Theme")
            verify(item("themePicker").visible)
            verify(item("settingsBackButton").visible)
            mouseClick(item("settingsBackButton"))
            settle()
            compare(stack.currentItem, screen)
        }

        function test_bug_report_prefilled_reaches_the_feedback_service() {
            open(function(h) { h.signIn("ada@example.com") }, true)
            click(item("reportBugRow", screen))
            tryVerify(function() { return screen.bugReportPopup.opened })
            var sheet = host.controller.bugReportSheet
            verify(sheet !== null)
            compare(sheet.email, "ada@example.com")
            compare(sheet.title, "Report a Bug")
            sheet.subject = "Crash"
            sheet.description = "It closed."
            verify(sheet.canSend)
            sheet.send()
            tryCompare(sheet, "showSuccess", true)
            var sent = host.sentReports()
            compare(sent.length, 1)
            compare(sent[0].email, "ada@example.com")
            compare(sent[0].subject, "Crash")
            compare(sent[0].description, "It closed.")
            verify(sent[0].deviceInfo.indexOf("Platform: Linux") >= 0)
            sheet.dismiss()
            tryVerify(function() { return !screen.bugReportPopup.visible })
            verify(!host.controller.showBugReport)
        }
    }
}
