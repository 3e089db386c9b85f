import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Ping

// The ping settings screen: the switch, the test ping and the two set-up
// commands. The test ping is answered in a sheet over the screen; only the
// sheet's own Dismiss (or Escape) closes it, so a test ping is never left
// waiting in the cloud by a click beside the sheet.
Item {
    id: root
    // A PingSettingsState.
    property var settings: null

    // The host's navigation bar shows it.
    readonly property string title: settings ? settings.title : ""
    readonly property bool pingEnabled: settings !== null && settings.pingEnabled
    // The sheet and the alert, drawn in the window's overlay.
    readonly property alias responsePopup: responsePopup
    readonly property alias errorAlert: errorAlert

    implicitWidth: 480
    implicitHeight: 520

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        id: list
        objectName: "pingSettingsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: sections.implicitHeight + 8 + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: sections
            x: 16
            // The list's own top margin, and 8 more.
            y: 16 + 8
            width: parent.width - 32
            spacing: 20

            PingSettingsSection {
                footer: root.settings ? root.settings.enableFooter : ""
                footerName: "enableFooter"
                Layout.fillWidth: true

                RowLayout {
                    spacing: 10
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    ThemeIcon {
                        symbol: "bell.badge"
                        size: 18
                        color: Theme.colors.primary
                        Accessible.ignored: true
                    }
                    SafeText {
                        objectName: "enableLabel"
                        text: root.settings ? root.settings.enableLabel : ""
                        color: Theme.colors.text
                        font: Typography.body
                        Layout.fillWidth: true
                    }
                    Switch {
                        id: enableSwitch
                        objectName: "pingEnabledSwitch"
                        checked: root.pingEnabled
                        enabled: root.settings !== null
                        palette.highlight: Theme.colors.primary
                        Accessible.name: root.settings ? root.settings.enableLabel : ""
                        onToggled: root.settings.pingEnabled = checked
                        // The stored setting stays what the switch shows.
                        Connections {
                            target: root.settings
                            function onPingEnabledChanged() { enableSwitch.checked = root.settings.pingEnabled }
                        }
                    }
                }
            }

            PingSettingsSection {
                objectName: "testSection"
                visible: root.pingEnabled
                footer: root.settings ? root.settings.testFooter : ""
                footerName: "testFooter"
                Layout.fillWidth: true

                Button {
                    id: testButton
                    objectName: "sendTestPingButton"
                    flat: true
                    enabled: root.settings !== null && root.settings.testButtonEnabled
                    text: root.settings ? root.settings.testLabel : ""
                    leftPadding: 0
                    rightPadding: 0
                    Layout.fillWidth: true
                    onClicked: root.settings.sendTestPing()
                    background: Item {}
                    contentItem: RowLayout {
                        spacing: 10
                        ThemeIcon {
                            symbol: "bell.and.waves.left.and.right"
                            size: 18
                            color: testButton.enabled ? Theme.colors.primary : Theme.colors.textTertiary
                            Accessible.ignored: true
                            Layout.alignment: Qt.AlignVCenter
                        }
                        SafeText {
                            objectName: "sendTestPingLabel"
                            text: testButton.text
                            color: testButton.enabled ? Theme.colors.primary : Theme.colors.textTertiary
                            font: Typography.body
                            Layout.alignment: Qt.AlignVCenter
                        }
                        Item { Layout.fillWidth: true }
                        BusyIndicator {
                            objectName: "testProgress"
                            visible: root.settings !== null && root.settings.isTestingPing
                            running: visible
                            palette.dark: Theme.colors.primary
                            implicitWidth: 18
                            implicitHeight: 18
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                }
            }

            PingSettingsSection {
                header: root.settings ? root.settings.setupHeader : ""
                Layout.fillWidth: true

                PingSettingsCommandRow {
                    objectName: "setupAddCommand"
                    symbol: "1.circle.fill"
                    command: root.settings ? root.settings.setupAddCommand : ""
                }
                PingSettingsCommandRow {
                    objectName: "setupAuthCommand"
                    symbol: "2.circle.fill"
                    command: root.settings ? root.settings.setupAuthCommand : ""
                }
            }
        }
    }

    // The test ping's answer sheet.
    Popup {
        id: responsePopup
        objectName: "testResponsePopup"
        readonly property bool wanted: root.settings !== null && root.settings.showTestResponse
        parent: root
        anchors.centerIn: parent
        width: Math.min(root.width - 32, Math.max(360, responseSheet.implicitWidth))
        height: Math.min(root.height - 32, Math.max(200, responseSheet.implicitHeight))
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        onOpened: responseSheet.forceActiveFocus()
        // Closed from outside (the host went away): only the sheet goes;
        // the ping is kept.
        onClosed: if (root.settings && root.settings.showTestResponse) root.settings.showTestResponse = false

        background: Rectangle {
            color: Theme.colors.background
            radius: 10
            border.width: 1
            border.color: Theme.colors.border
        }

        contentItem: RichResponseSheet {
            id: responseSheet
            objectName: "testResponseSheet"
            sheet: root.settings ? root.settings.answerSheet : null
            focus: true
            clip: true
        }
    }

    // The failed test's message, as plain text: it may come from a server.
    Popup {
        id: errorAlert
        objectName: "errorAlert"
        readonly property bool wanted: root.settings !== null && root.settings.showError
        parent: root
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 300)
        modal: true
        focus: true
        padding: 16
        closePolicy: Popup.CloseOnEscape
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        onOpened: okButton.forceActiveFocus()
        onClosed: if (root.settings && root.settings.showError) root.settings.showError = false

        background: Rectangle {
            color: Theme.colors.background
            radius: 10
            border.width: 1
            border.color: Theme.colors.border
        }

        contentItem: ColumnLayout {
            spacing: 12
            SafeText {
                objectName: "errorTitle"
                text: root.settings ? root.settings.errorTitle : ""
                color: Theme.colors.text
                font: Typography.headline
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "errorMessage"
                text: root.settings ? root.settings.errorAlertMessage : ""
                color: Theme.colors.text
                font: Typography.body
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            DialogButton {
                id: okButton
                objectName: "errorOkButton"
                text: root.settings ? root.settings.okText : ""
                variant: "primary"
                Layout.fillWidth: true
                Keys.onReturnPressed: errorAlert.close()
                Keys.onEnterPressed: errorAlert.close()
                onClicked: errorAlert.close()
            }
        }
    }
}
