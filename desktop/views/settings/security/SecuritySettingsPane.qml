import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Security pane: the vault's status and its one action, and what the
// encryption does. The set-up and unlock sheets open over the window with
// the sheet state the controller made for that showing.
Item {
    id: pane
    objectName: "securitySettingsPane"

    // A SecurityPaneController.
    property var controller: null
    readonly property alias setupSheet: setupLoader
    readonly property alias unlockSheet: unlockLoader

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    component Section: Rectangle {
        default property alias rows: sectionColumn.data
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 16
        radius: 10
        color: Theme.colors.backgroundSecondary
        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            SafeText {
                text: "Encryption"
                color: Theme.colors.primary
                font: Typography.captionMedium
                Layout.leftMargin: 12
                Layout.topMargin: 8
            }
            Section {
                RowLayout {
                    objectName: "securityStatusRow"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    SafeText {
                        text: "Status"
                        color: Theme.colors.text
                        font: Typography.body
                    }
                    Item { Layout.fillWidth: true }
                    SafeText {
                        objectName: "securityStatusValue"
                        text: pane.controller ? pane.controller.statusText : ""
                        color: pane.controller ? Theme.colors[pane.controller.statusColorRole] : Theme.colors.textSecondary
                        font: Typography.body
                    }
                }
                DialogButton {
                    objectName: "securityActionButton"
                    text: pane.controller ? pane.controller.actionText : ""
                    variant: "secondary"
                    font: Typography.body
                    enabled: pane.controller !== null
                    Layout.alignment: Qt.AlignLeft
                    onClicked: pane.controller.performAction()
                }
                SafeText {
                    objectName: "securityLockError"
                    visible: pane.controller !== null && pane.controller.hasLockError
                    text: pane.controller ? pane.controller.lockError : ""
                    color: Theme.colors.error
                    font: Typography.caption
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                }
            }

            Section {
                Layout.topMargin: 8
                SafeText {
                    objectName: "securityFooter"
                    text: pane.controller ? pane.controller.footerText : ""
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                }
            }
        }
    }

    EncryptionSheetPopup {
        visible: pane.controller !== null && pane.controller.showSetupSheet
        contentItem: Loader {
            id: setupLoader
            objectName: "securitySetupSheetLoader"
            active: pane.controller !== null && pane.controller.setupSheet !== null
            focus: true
            sourceComponent: EncryptionSetupSheet {
                focus: true
                controller: pane.controller ? pane.controller.setupSheet : null
            }
        }
    }

    EncryptionSheetPopup {
        visible: pane.controller !== null && pane.controller.showUnlockSheet
        contentItem: Loader {
            id: unlockLoader
            objectName: "securityUnlockSheetLoader"
            active: pane.controller !== null && pane.controller.unlockSheet !== null
            focus: true
            sourceComponent: EncryptionUnlockSheet {
                focus: true
                controller: pane.controller ? pane.controller.unlockSheet : null
            }
        }
    }
}
