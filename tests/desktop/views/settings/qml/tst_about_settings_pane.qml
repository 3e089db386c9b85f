import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The About pane as the user meets it, over a stand-in controller: the
// version rows, the check button disabled with its indicator while a check
// runs, the status line, the failure alert and its OK, links that are
// refused staying inert, and the contact buttons.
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
        id: controllerComponent
        QtObject {
            property string version: "0.1.3"
            property string build: "Unknown"
            property bool isCheckingForUpdates: false
            property string updateStatusMessage: ""
            property bool hasUpdateStatus: false
            property bool showErrorAlert: false
            property string errorMessage: ""
            property string activeContactSheet: ""
            property var contactSheet: null
            property int recentErrorCount: 0
            property var links: [
                { key: "website", title: "Website", symbol: "globe", address: "", enabled: false },
                { key: "documentation", title: "Documentation", symbol: "book",
                  address: "https://marblewick.app/docs", enabled: true },
                { key: "privacy", title: "Privacy Policy", symbol: "hand.raised", address: "", enabled: false },
                { key: "terms", title: "Terms of Service", symbol: "doc.text", address: "", enabled: false }
            ]
            property string copyrightNotice: "\u00A9 2026 Marblewick. All rights reserved."
            property var calls: []
            function appear() { calls = calls.concat(["appear"]) }
            function checkForUpdates() { calls = calls.concat(["check"]) }
            function openLink(key) { calls = calls.concat(["open " + key]) }
            function reportBug() { calls = calls.concat(["bugReport"]) }
            function getSupport() { calls = calls.concat(["support"]) }
        }
    }
    Component {
        id: paneComponent
        AboutSettingsPane { width: 480; height: 720 }
    }

    TestCase {
        name: "AboutSettingsPane"
        when: windowShown

        property var controller: null
        property var view: null

        function init() {
            controller = createTemporaryObject(controllerComponent, root)
            view = createTemporaryObject(paneComponent, root, { controller: controller })
            verify(view !== null)
            waitForRendering(view)
        }

        function item(name) {
            var found = childNamed(view, name)
            verify(found !== null, name)
            return found
        }

        function test_version_and_build_rows() {
            compare(item("aboutVersionRow").valueItem.text, "0.1.3")
            compare(item("aboutBuildRow").valueItem.text, "Unknown")
            compare(item("aboutCopyright").text, "\u00A9 2026 Marblewick. All rights reserved.")
        }

        function test_check_button_is_disabled_while_checking() {
            var button = item("aboutCheckForUpdatesButton")
            var indicator = item("aboutCheckingIndicator")
            verify(button.enabled)
            verify(!indicator.visible)
            mouseClick(button)
            compare(controller.calls, ["check"])

            controller.isCheckingForUpdates = true
            verify(!button.enabled)
            verify(indicator.visible)
            mouseClick(button)
            compare(controller.calls, ["check"], "a second tap starts nothing")

            controller.updateStatusMessage = "Version 0.2.0 is available."
            controller.hasUpdateStatus = true
            controller.isCheckingForUpdates = false
            verify(button.enabled)
            verify(!indicator.visible)
            var status = item("aboutUpdateStatus")
            verify(status.visible)
            compare(status.text, "Version 0.2.0 is available.")
        }

        function test_failure_alert_shows_the_message_and_OK_closes_it() {
            controller.errorMessage = "Could not reach the server."
            controller.showErrorAlert = true
            var alert = view.errorAlert
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Update Check Failed")
            compare(alert.message, "Could not reach the server.")
            mouseClick(alert.buttonItem("OK"))
            tryVerify(function() { return !controller.showErrorAlert })
            verify(!item("aboutUpdateStatus").visible)
        }

        function test_a_refused_link_is_disabled_and_opens_nothing() {
            var website = item("aboutWebsiteLink")
            verify(!website.enabled)
            mouseClick(website)
            mouseClick(item("aboutPrivacyLink"))
            compare(controller.calls, [])
            var docs = item("aboutDocumentationLink")
            verify(docs.enabled)
            mouseClick(docs)
            compare(controller.calls, ["open documentation"])
        }

        function test_contact_buttons_open_their_sheets() {
            mouseClick(item("aboutReportBugButton"))
            mouseClick(item("aboutGetSupportButton"))
            compare(controller.calls, ["bugReport", "support"])
            verify(!view.contactPopup.visible, "no sheet state, no sheet")
        }
    }
}
