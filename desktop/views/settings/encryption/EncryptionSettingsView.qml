import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The encryption page: the vault's status and its one action, the key's
// management once one is set up, and the import of a saved key while none
// is. The status is read each time the page shows. The recovery-key pages
// are pushed on the StackView that holds this page; the sheets open over
// the window, each with a state of its own made afresh.
Item {
    id: page
    objectName: "encryptionSettingsView"

    // The encryption provider: the application state, or a test's vault.
    property var provider: null
    readonly property alias controller: controller
    readonly property alias setupSheet: setupLoader
    readonly property alias unlockSheet: unlockLoader
    readonly property alias resetConfirmation: resetConfirmation
    readonly property alias resetFailed: resetFailed

    function pushPage(component) {
        const stack = page.StackView.view
        if (stack) stack.push(component)
    }

    implicitWidth: 420
    implicitHeight: 480

    EncryptionSettingsController {
        id: controller
        provider: page.provider
    }

    // The status is read whenever the page shows: first, on a return from
    // a page it pushed, on a settings pane shown again. In a stack the
    // page's activation tells; a page shown while it is the stack's current
    // one, or outside a stack, goes by its visibility.
    readonly property bool isCurrent: !StackView.view || StackView.status === StackView.Active
    function checkStatus() { controller.checkStatus() }
    Component.onCompleted: if (visible && !StackView.view) Qt.callLater(checkStatus)
    onVisibleChanged: if (visible && isCurrent) Qt.callLater(checkStatus)
    StackView.onActivated: Qt.callLater(checkStatus)

    // One row of the page: a settings icon and a title, and what follows.
    component PageRow: AbstractButton {
        id: row
        property string symbol: ""
        property color titleColor: Theme.colors.text
        property bool chevron: false
        default property alias trailing: trailingSlot.data

        Layout.fillWidth: true
        implicitHeight: 40
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        opacity: enabled ? 1.0 : 0.5

        background: Rectangle {
            color: row.down ? Theme.colors.backgroundTertiary : "transparent"
            radius: 8
        }
        contentItem: RowLayout {
            spacing: 12
            SettingsIcon { systemName: row.symbol }
            SafeText {
                text: row.text
                color: row.titleColor
                font: Typography.body
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Item {
                id: trailingSlot
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
            ThemeIcon {
                visible: row.chevron
                symbol: "chevron.right"
                size: Math.round(Typography.footnote.pixelSize)
                color: Theme.colors.textTertiary
                Accessible.ignored: true
            }
        }
    }

    component Section: Rectangle {
        default property alias rows: sectionColumn.data
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 8
        radius: 10
        color: Theme.colors.backgroundSecondary
        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent
            anchors.margins: 4
            spacing: 0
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
                objectName: "encryptionTitle"
                text: "Encryption"
                color: Theme.colors.text
                font: Typography.title3
                Layout.bottomMargin: 8
            }

            Section {
                PageRow {
                    objectName: "encryptionStatusRow"
                    symbol: "lock.shield"
                    text: "Status"
                    enabled: true
                    hoverEnabled: false
                    down: false
                    SafeText {
                        objectName: "encryptionStatusValue"
                        visible: controller.hasCheckedStatus
                        text: controller.statusText
                        color: Theme.colors[controller.statusColorRole]
                        font: Typography.body
                    }
                }
                PageRow {
                    objectName: "encryptionActionButton"
                    visible: controller.hasCheckedStatus
                    symbol: controller.actionSymbol
                    text: controller.actionText
                    onClicked: controller.performAction()
                }
                // Only while no key is set up: the vault takes an imported
                // key only where none is.
                PageRow {
                    objectName: "encryptionImportLink"
                    visible: controller.offersImport
                    symbol: "key.viewfinder"
                    text: "Import Recovery Key"
                    chevron: true
                    onClicked: page.pushPage(importPage)
                }
            }
            SafeText {
                objectName: "encryptionLockError"
                visible: controller.hasLockError
                text: controller.lockError
                color: Theme.colors.error
                font: Typography.caption
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 12
            }
            SafeText {
                objectName: "encryptionFooter"
                text: controller.footerText
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
            }

            SafeText {
                objectName: "encryptionKeyManagementHeader"
                visible: controller.showKeyManagement
                text: "Key Management"
                color: Theme.colors.textSecondary
                font: Typography.caption
                Layout.topMargin: 16
                Layout.leftMargin: 12
            }
            Section {
                objectName: "encryptionKeyManagement"
                visible: controller.showKeyManagement
                PageRow {
                    objectName: "encryptionExportLink"
                    symbol: "key"
                    text: "Export Recovery Key"
                    chevron: true
                    onClicked: page.pushPage(exportPage)
                }
                PageRow {
                    id: resetButton
                    objectName: "encryptionResetButton"
                    text: "Reset Encryption"
                    titleColor: Theme.colors.error
                    enabled: !controller.isResetting
                    onClicked: controller.requestReset()
                    contentItem: RowLayout {
                        spacing: 12
                        ThemeIcon {
                            symbol: "exclamationmark.triangle"
                            size: Math.round(Typography.body.pixelSize)
                            color: Theme.colors.error
                            Layout.preferredWidth: 20
                            Accessible.ignored: true
                        }
                        SafeText {
                            text: resetButton.text
                            color: Theme.colors.error
                            font: Typography.body
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    Component {
        id: exportPage
        EncryptionPushedPage {
            objectName: "recoveryKeyExportPage"
            RecoveryKeyExportView {
                anchors.fill: parent
                controller: RecoveryKeyExportController { provider: page.provider }
            }
        }
    }

    Component {
        id: importPage
        EncryptionPushedPage {
            id: pushedImport
            objectName: "recoveryKeyImportPage"
            RecoveryKeyImportView {
                anchors.fill: parent
                controller: RecoveryKeyImportController {
                    provider: page.provider
                    onCompleted: page.controller.importCompleted()
                    onDismissed: pushedImport.back()
                }
            }
        }
    }

    EncryptionSheetPopup {
        id: setupPopup
        visible: controller.showSetupSheet
        contentItem: Loader {
            id: setupLoader
            objectName: "encryptionSetupSheetLoader"
            active: controller.showSetupSheet
            focus: true
            sourceComponent: EncryptionSetupSheet {
                focus: true
                controller: EncryptionSetupSheetController {
                    provider: page.provider
                    onCompleted: page.controller.setupCompleted()
                    onDismissed: page.controller.closeSheets()
                }
            }
        }
    }

    EncryptionSheetPopup {
        id: unlockPopup
        visible: controller.showUnlockSheet
        contentItem: Loader {
            id: unlockLoader
            objectName: "encryptionUnlockSheetLoader"
            active: controller.showUnlockSheet
            focus: true
            sourceComponent: EncryptionUnlockSheet {
                focus: true
                controller: EncryptionUnlockSheetController {
                    provider: page.provider
                    onCompleted: page.controller.unlockCompleted()
                    onDismissed: page.controller.closeSheets()
                }
            }
        }
    }

    MessageAlert {
        id: resetConfirmation
        objectName: "encryptionResetConfirmation"
        title: "Reset Encryption?"
        shown: controller.showResetConfirmation
        message: controller.resetMessage
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel", action: function() { controller.showResetConfirmation = false } },
            { name: "Reset", text: "Reset", role: "destructive", action: function() { controller.reset() } }
        ]
        onClosed: controller.showResetConfirmation = false
    }

    MessageAlert {
        id: resetFailed
        objectName: "encryptionResetFailed"
        title: "Reset Failed"
        shown: controller.hasResetError
        message: controller.resetError !== "" ? controller.resetError : "An unknown error occurred."
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { controller.dismissResetError() } }
        ]
        onClosed: controller.dismissResetError()
    }
}
