import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Account pane: the account's e-mail, its devices with this machine
// marked, and signing out behind a confirmation. Everything it shows and
// does is its controller's; the pane stack calls the controller's appear().
SettingsFormPane {
    id: pane
    objectName: "accountSettingsPane"

    // An AccountPaneController, or a test's stand-in with the same members.
    property var controller: null
    readonly property alias signOutAlert: signOutAlert

    // The application active again reloads the account, without the cache.
    function applicationStateChanged(state) {
        if (state === Qt.ApplicationActive && pane.controller) pane.controller.loadAccountInfo()
    }

    Connections {
        target: Qt.application
        function onStateChanged() { pane.applicationStateChanged(Qt.application.state) }
    }

    SettingsSection {
        title: "Account"
        SettingsValueRow {
            objectName: "accountEmailRow"
            label: "Email"
            SafeText {
                objectName: "accountEmailValue"
                text: pane.controller ? pane.controller.emailText : "Not signed in"
                color: Theme.colors.textSecondary
                font: Typography.body
            }
        }
    }

    SettingsSection {
        title: "Devices"
        SafeText {
            objectName: "accountNoDevices"
            visible: !pane.controller || pane.controller.deviceCount === 0
            text: "No devices linked"
            color: Theme.colors.textSecondary
            font: Typography.body
        }
        Repeater {
            objectName: "accountDevices"
            model: pane.controller ? pane.controller.devices : []
            delegate: RowLayout {
                required property var modelData
                objectName: "accountDeviceRow"
                Layout.fillWidth: true
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.isCurrent ? modelData.name + ", This device" : modelData.name
                SettingsIcon {
                    objectName: "accountDeviceSymbol"
                    systemName: modelData.symbol
                    Layout.alignment: Qt.AlignVCenter
                }
                SafeText {
                    objectName: "accountDeviceName"
                    text: modelData.name
                    color: Theme.colors.text
                    font: Typography.body
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
                SafeText {
                    objectName: "accountThisDevice"
                    visible: modelData.isCurrent
                    text: "This device"
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }

    SettingsSection {
        // Destructive: its label in the theme's error colour.
        DialogButton {
            id: signOutButton
            objectName: "signOutButton"
            text: "Sign Out"
            font: Typography.body
            enabled: pane.controller !== null && !pane.controller.isSigningOut
            Layout.alignment: Qt.AlignLeft
            Accessible.name: text
            contentItem: SafeText {
                text: signOutButton.text
                color: signOutButton.enabled ? Theme.colors.error : Theme.colors.textTertiary
                font: Typography.body
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: pane.controller.requestSignOut()
        }
        SafeText {
            objectName: "signOutError"
            visible: pane.controller !== null && pane.controller.hasSignOutError
            text: pane.controller ? pane.controller.signOutError : ""
            color: Theme.colors.error
            font: Typography.caption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    MessageAlert {
        id: signOutAlert
        objectName: "signOutAlert"
        title: "Sign Out?"
        shown: pane.controller !== null && pane.controller.showSignOutAlert
        message: "You will need to sign in again to access your notes."
        buttons: [
            { name: "SignOut", text: "Sign Out", role: "destructive",
              action: function() { if (pane.controller) pane.controller.signOut() } },
            { name: "Cancel", text: "Cancel", role: "cancel" }
        ]
        onClosed: if (pane.controller) pane.controller.showSignOutAlert = false
    }
}
