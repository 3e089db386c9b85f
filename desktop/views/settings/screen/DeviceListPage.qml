import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The devices of the account, pushed by the settings screen: a loading row
// until the screen has loaded, "No Devices", or one row per device with
// this machine marked and the others removable behind "Remove Device?".
// The list is the settings screen's; this page loads nothing.
SettingsScreenPage {
    id: page
    objectName: "deviceListPage"
    title: "Devices"

    // The SettingsController whose devices these are.
    property var settings: null
    // A DeviceListController; made over `settings` when none is given, and
    // owned by this page.
    property var controller: null

    readonly property alias removeAlert: removeAlert
    readonly property alias removeErrorAlert: removeErrorAlert
    readonly property string displayState: controller ? controller.displayState : "loading"

    Component.onCompleted: if (!controller && settings) controller = settings.newDeviceList(page)
    // "Last seen" worded again each time the page shows.
    StackView.onActivated: if (controller) controller.refresh()

    Item {
        objectName: "devicesLoading"
        visible: page.displayState === "loading"
        Layout.fillWidth: true
        implicitHeight: 64
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            Accessible.name: "Loading devices"
        }
    }

    EmptyStateView {
        objectName: "devicesEmpty"
        visible: page.displayState === "empty"
        icon: "laptopcomputer.and.iphone"
        title: "No Devices"
        description: "Devices will appear here once they sync."
        Layout.fillWidth: true
        implicitHeight: 240
    }

    SettingsSection {
        objectName: "devicesSection"
        visible: page.displayState === "list"

        Repeater {
            objectName: "deviceRows"
            model: page.displayState === "list" ? page.controller.devices : []
            delegate: RowLayout {
                id: deviceRow
                required property var modelData
                objectName: "deviceRow_" + modelData.id
                Layout.fillWidth: true
                Layout.minimumHeight: 28
                spacing: 8

                ThemeIcon {
                    objectName: "deviceSymbol"
                    symbol: deviceRow.modelData.symbol
                    size: Math.round(Typography.title2.pixelSize)
                    color: Theme.colors.primary
                    Accessible.ignored: true
                    Layout.preferredWidth: 32
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    SafeText {
                        objectName: "deviceName"
                        text: deviceRow.modelData.name
                        color: Theme.colors.text
                        font: Typography.body
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    SafeText {
                        objectName: "deviceLastSeen"
                        text: deviceRow.modelData.lastSeen
                        color: Theme.colors.textSecondary
                        font: Typography.caption
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                Rectangle {
                    objectName: "thisDeviceBadge"
                    visible: deviceRow.modelData.isCurrent
                    implicitWidth: thisDeviceText.implicitWidth + 16
                    implicitHeight: thisDeviceText.implicitHeight + 8
                    radius: height / 2
                    color: Theme.colors.backgroundSecondary
                    border.width: 1
                    border.color: Theme.colors.border
                    Layout.alignment: Qt.AlignVCenter
                    SafeText {
                        id: thisDeviceText
                        objectName: "thisDeviceText"
                        anchors.centerIn: parent
                        text: "This device"
                        color: Theme.colors.textSecondary
                        font: Typography.caption
                    }
                }
                AbstractButton {
                    objectName: "removeDeviceButton"
                    visible: deviceRow.modelData.canRemove
                    implicitWidth: 28
                    implicitHeight: 28
                    Accessible.name: deviceRow.modelData.removeLabel
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: page.controller.requestRemove(deviceRow.modelData.id)
                    contentItem: ThemeIcon {
                        symbol: "xmark.circle.fill"
                        size: Math.round(Typography.body.pixelSize)
                        color: Theme.colors.textTertiary
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    SafeText {
        objectName: "devicesFooter"
        visible: page.displayState === "list"
        text: "Removing a device will unlink it from your account. You can re-link it by signing in again on that device."
        color: Theme.colors.textSecondary
        font: Typography.caption
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
    }

    MessageAlert {
        id: removeAlert
        objectName: "removeDeviceAlert"
        title: "Remove Device?"
        shown: page.controller !== null && page.controller.showRemoveAlert
        message: page.controller ? page.controller.removeAlertMessage : ""
        buttons: [
            { name: "Remove", text: "Remove", role: "destructive",
              action: function() { if (page.controller) page.controller.confirmRemove() } },
            { name: "Cancel", text: "Cancel", role: "cancel",
              action: function() { if (page.controller) page.controller.cancelRemove() } }
        ]
        onClosed: if (page.controller) page.controller.showRemoveAlert = false
    }

    MessageAlert {
        id: removeErrorAlert
        objectName: "removeDeviceErrorAlert"
        title: "Error"
        shown: page.controller !== null && page.controller.showDeviceRemoveError
        message: page.controller ? page.controller.deviceRemoveErrorMessage : ""
        buttons: [{ name: "OK", text: "OK", role: "cancel" }]
        onClosed: if (page.controller) page.controller.showDeviceRemoveError = false
    }
}
