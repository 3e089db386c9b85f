import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The Account pane's view over a stand-in controller: the e-mail or "Not
// signed in", the devices with this machine marked, the confirmation
// before signing out, a failed sign-out's reason, and the reload when the
// application is active again.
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
    function childrenNamed(item, name, found) {
        if (item.objectName === name) found.push(item)
        for (var i = 0; i < item.children.length; ++i) childrenNamed(item.children[i], name, found)
        return found
    }

    Component {
        id: standInComponent
        QtObject {
            property string emailText: "ada@example.com"
            property bool hasUserEmail: true
            property var devices: []
            readonly property int deviceCount: devices.length
            property bool showSignOutAlert: false
            property bool isSigningOut: false
            property string signOutError: ""
            readonly property bool hasSignOutError: signOutError !== ""
            property int loads: 0
            property int signOuts: 0
            function loadAccountInfo() { loads += 1 }
            function requestSignOut() { showSignOutAlert = true }
            function signOut() { signOuts += 1; showSignOutAlert = false }
        }
    }
    Component {
        id: paneComponent
        AccountSettingsPane { anchors.fill: parent }
    }

    TestCase {
        name: "AccountSettingsPane"
        when: windowShown

        property var controller: null
        property var pane: null

        function init() {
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
        function rows() { return childrenNamed(pane, "accountDeviceRow", []) }

        function test_theEmailOrNotSignedIn() {
            compare(item("accountEmailValue").text, "ada@example.com")
            compare(item("accountEmailValue").color, Theme.colors.textSecondary)
            controller.emailText = "<b>eve</b>@example.com"
            compare(item("accountEmailValue").text, "<b>eve</b>@example.com")
            compare(item("accountEmailValue").textFormat, Text.PlainText)
            controller.emailText = "Not signed in"
            controller.hasUserEmail = false
            compare(item("accountEmailValue").text, "Not signed in")
        }

        function test_devicesInOrderWithThisMachineMarked() {
            controller.devices = [
                { id: "a", name: "Ada's Phone", platform: "iOS", symbol: "iphone", isCurrent: false },
                { id: "b", name: "<i>Desk</i>", platform: "linux", symbol: "desktopcomputer", isCurrent: true },
                { id: "c", name: "Laptop", platform: "macOS", symbol: "laptopcomputer", isCurrent: false }
            ]
            tryVerify(function() { return rows().length === 3 })
            var shown = rows()
            var names = [], symbols = [], marked = []
            for (var i = 0; i < shown.length; ++i) {
                names.push(childNamed(shown[i], "accountDeviceName").text)
                symbols.push(childNamed(shown[i], "accountDeviceSymbol").systemName)
                marked.push(childNamed(shown[i], "accountThisDevice").visible)
            }
            compare(names, ["Ada's Phone", "<i>Desk</i>", "Laptop"])
            compare(symbols, ["iphone", "desktopcomputer", "laptopcomputer"])
            compare(marked, [false, true, false])
            compare(childNamed(shown[1], "accountThisDevice").text, "This device")
            compare(childNamed(shown[1], "accountDeviceName").textFormat, Text.PlainText)
            verify(!item("accountNoDevices").visible)
        }

        function test_noDevicesLinked() {
            controller.devices = []
            verify(item("accountNoDevices").visible)
            compare(item("accountNoDevices").text, "No devices linked")
            compare(rows().length, 0)
            controller.devices = [{ id: "a", name: "Phone", platform: "ios", symbol: "iphone", isCurrent: false }]
            tryVerify(function() { return !item("accountNoDevices").visible })
        }

        function test_signOutAsksFirstAndCancelSignsNothingOut() {
            var button = item("signOutButton")
            compare(button.text, "Sign Out")
            mouseClick(button)
            var alert = pane.signOutAlert
            tryVerify(function() { return alert.opened })
            compare(alert.title, "Sign Out?")
            compare(alert.message, "You will need to sign in again to access your notes.")
            verify(alert.buttonItem("SignOut") !== null)
            compare(alert.buttonItem("SignOut").text, "Sign Out")
            mouseClick(alert.buttonItem("Cancel"))
            tryVerify(function() { return !alert.opened })
            compare(controller.showSignOutAlert, false)
            compare(controller.signOuts, 0)
        }

        function test_theConfirmationSignsOut() {
            mouseClick(item("signOutButton"))
            var alert = pane.signOutAlert
            tryVerify(function() { return alert.opened })
            mouseClick(alert.buttonItem("SignOut"))
            compare(controller.signOuts, 1)
            tryVerify(function() { return !alert.opened })
        }

        function test_whileSigningOutTheButtonIsOff() {
            controller.isSigningOut = true
            verify(!item("signOutButton").enabled)
            mouseClick(item("signOutButton"))
            compare(controller.showSignOutAlert, false)
            controller.isSigningOut = false
            verify(item("signOutButton").enabled)
        }

        function test_aFailedSignOutSaysWhy() {
            verify(!item("signOutError").visible)
            controller.signOutError = "Sign-out failed: Check your internet connection and try again."
            verify(item("signOutError").visible)
            compare(item("signOutError").text, "Sign-out failed: Check your internet connection and try again.")
            // Still signed in as shown.
            compare(item("accountEmailValue").text, "ada@example.com")
        }

        function test_theApplicationActiveAgainReloads() {
            pane.applicationStateChanged(Qt.ApplicationInactive)
            compare(controller.loads, 0)
            pane.applicationStateChanged(Qt.ApplicationActive)
            compare(controller.loads, 1)
        }
    }
}
