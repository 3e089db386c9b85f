import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Security pane: the vault's status and its one action, what the
// encryption does, and the way to the encryption page with the recovery
// key and the reset, pushed over the pane on the same vault. The set-up and
// unlock sheets open over the window with the sheet state the controller
// made for that showing.
Item {
    id: pane
    objectName: "securitySettingsPane"

    // A SecurityPaneController.
    property var controller: null
    readonly property alias setupSheet: setupLoader
    readonly property alias unlockSheet: unlockLoader
    readonly property alias pages: paneStack

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    function openEncryptionPage() {
        if (pane.controller && paneStack.depth === 1) paneStack.push(encryptionPage)
    }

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

    StackView {
        id: paneStack
        objectName: "securityPaneStack"
        anchors.fill: parent
        initialItem: paneContent
    }

    Item {
        id: paneContent
        // Back from the encryption page, whose actions may have changed the
        // vault: read again.
        StackView.onActivated: if (pane.controller) pane.controller.loadEncryptionStatus()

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
                    AbstractButton {
                        id: keyRow
                        objectName: "securityKeyManagementRow"
                        // Once a key is set up, its export and the reset; while
                        // none is, the import of a key saved elsewhere.
                        text: pane.controller && pane.controller.isEncryptionEnabled ? "Recovery Key and Reset"
                                                                                     : "Import Recovery Key"
                        Layout.fillWidth: true
                        implicitHeight: 36
                        leftPadding: 4
                        rightPadding: 4
                        focusPolicy: Qt.NoFocus
                        enabled: pane.controller !== null
                        onClicked: pane.openEncryptionPage()
                        background: Rectangle {
                            color: keyRow.down ? Theme.colors.backgroundTertiary : "transparent"
                            radius: 8
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            SettingsIcon { systemName: "key" }
                            SafeText {
                                text: keyRow.text
                                color: Theme.colors.text
                                font: Typography.body
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                            }
                            ThemeIcon {
                                symbol: "chevron.right"
                                size: Math.round(Typography.caption.pixelSize)
                                color: Theme.colors.textTertiary
                                Accessible.ignored: true
                            }
                        }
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
    }

    // The encryption page over the pane's own vault, and the way back.
    Component {
        id: encryptionPage
        EncryptionSettingsView {
            id: encryptionView
            provider: pane.controller ? pane.controller.provider : null
            AbstractButton {
                objectName: "encryptionBackToSecurity"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 12
                height: 32
                z: 5
                focusPolicy: Qt.NoFocus
                Accessible.name: "Back to Security"
                onClicked: {
                    const stack = encryptionView.StackView.view
                    if (stack && stack.currentItem === encryptionView) stack.pop()
                }
                contentItem: RowLayout {
                    spacing: 4
                    ThemeIcon {
                        symbol: "chevron.left"
                        size: Math.round(Typography.body.pixelSize)
                        color: Theme.colors.primary
                        Accessible.ignored: true
                    }
                    SafeText {
                        text: "Security"
                        color: Theme.colors.primary
                        font: Typography.body
                    }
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
