import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The import page: a saved recovery key pasted in and a new password typed
// twice; the import button stays off until both will do. Once the vault
// took the key, a confirmation whose Done hands back to the page that
// pushed this one.
Item {
    id: importView
    objectName: "recoveryKeyImportView"

    // A RecoveryKeyImportController.
    property var controller: null
    readonly property bool succeeded: controller !== null && controller.isSuccess

    implicitWidth: 420
    implicitHeight: 560

    component SectionBox: Rectangle {
        default property alias rows: sectionColumn.data
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 24
        radius: 10
        color: Theme.colors.backgroundSecondary
        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
        }
    }

    component SectionHeader: SafeText {
        color: Theme.colors.textSecondary
        font: Typography.caption
        Layout.leftMargin: 12
        Layout.topMargin: 8
    }

    component FooterText: SafeText {
        font: Typography.caption
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    // A password field that commits nothing on Return.
    component PasswordField: DialogTextField {
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
        font: Typography.body
        Layout.fillWidth: true
        Keys.onReturnPressed: (event) => event.accepted = true
        Keys.onEnterPressed: (event) => event.accepted = true
    }

    FontMetrics {
        id: keyMetrics
        font: Typography.code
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
                objectName: "recoveryKeyImportTitle"
                text: "Import Recovery Key"
                color: Theme.colors.text
                font: Typography.title3
                Layout.bottomMargin: 8
            }

            // The form, until an import succeeded.
            ColumnLayout {
                objectName: "importForm"
                visible: !importView.succeeded
                spacing: 8
                Layout.fillWidth: true

                SectionHeader { text: "Recovery Key" }
                SectionBox {
                    DialogTextArea {
                        id: keyArea
                        objectName: "importKeyField"
                        // The key takes the keys as the page opens.
                        focus: true
                        textArea.focus: true
                        // Three lines to start, six at most; more scrolls.
                        readonly property real lineHeight: keyMetrics.height
                        readonly property real chrome: textArea.topPadding + textArea.bottomPadding
                        minHeight: 3 * lineHeight + chrome
                        placeholderText: "Paste your recovery key"
                        text: importView.controller ? importView.controller.recoveryKey : ""
                        onTextChanged: if (importView.controller && importView.controller.recoveryKey !== text)
                                           importView.controller.recoveryKey = text
                        textArea.font: Typography.code
                        textArea.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        // Tab goes on to the password, never into the key.
                        textArea.KeyNavigation.tab: newPasswordField
                        textArea.KeyNavigation.priority: KeyNavigation.BeforeItem
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(implicitHeight, 6 * lineHeight + chrome)
                    }
                }
                FooterText {
                    text: "Enter the recovery key you saved when setting up encryption."
                    color: Theme.colors.textSecondary
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                }

                SectionHeader { text: "New Password" }
                SectionBox {
                    PasswordField {
                        id: newPasswordField
                        objectName: "importNewPasswordField"
                        placeholderText: "New password"
                        text: importView.controller ? importView.controller.newPassword : ""
                        onTextChanged: if (importView.controller && importView.controller.newPassword !== text)
                                           importView.controller.newPassword = text
                        KeyNavigation.tab: confirmPasswordField
                        KeyNavigation.backtab: keyArea.textArea
                    }
                    PasswordField {
                        id: confirmPasswordField
                        objectName: "importConfirmPasswordField"
                        placeholderText: "Confirm password"
                        text: importView.controller ? importView.controller.confirmPassword : ""
                        onTextChanged: if (importView.controller && importView.controller.confirmPassword !== text)
                                           importView.controller.confirmPassword = text
                        KeyNavigation.backtab: newPasswordField
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    FooterText {
                        objectName: "importPasswordHint"
                        text: "Create a new password to protect your encryption key."
                        color: Theme.colors.textSecondary
                    }
                    FooterText {
                        objectName: "importLengthWarning"
                        visible: importView.controller !== null && importView.controller.showLengthWarning
                        text: "Password must be at least 12 characters."
                        color: Theme.colors.warning
                    }
                    FooterText {
                        objectName: "importMismatchWarning"
                        visible: importView.controller !== null && importView.controller.showMismatch
                        text: "Passwords do not match."
                        color: Theme.colors.error
                    }
                }

                SectionBox {
                    Layout.topMargin: 8
                    DialogButton {
                        id: importButton
                        objectName: "importButton"
                        variant: "primary"
                        text: importView.controller ? importView.controller.importText : ""
                        font: Typography.subheadline
                        focusPolicy: Qt.NoFocus
                        enabled: importView.controller !== null && importView.controller.canImport
                                 && !importView.controller.isLoading
                        Layout.fillWidth: true
                        onClicked: importView.controller.importKey()
                        contentItem: RowLayout {
                            spacing: 6
                            Item { Layout.fillWidth: true }
                            BusyIndicator {
                                objectName: "importProgress"
                                visible: importView.controller !== null && importView.controller.isLoading
                                running: visible
                                palette.dark: Theme.colors.primary
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 16
                            }
                            SafeText {
                                text: importButton.text
                                font: importButton.font
                                color: importButton.labelColor
                                verticalAlignment: Text.AlignVCenter
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                }
                FooterText {
                    objectName: "importError"
                    visible: importView.controller !== null && importView.controller.hasError
                    text: importView.controller ? importView.controller.errorMessage : ""
                    color: Theme.colors.error
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                }
            }

            // The confirmation, for good once the import succeeded.
            SectionBox {
                objectName: "importSuccess"
                visible: importView.succeeded

                ColumnLayout {
                    spacing: 16
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.bottomMargin: 16

                    ThemeIcon {
                        objectName: "importSuccessIcon"
                        symbol: "checkmark.circle.fill"
                        size: 48
                        color: Theme.colors.success
                        Accessible.ignored: true
                        Layout.alignment: Qt.AlignHCenter
                    }
                    SafeText {
                        objectName: "importSuccessTitle"
                        text: "Recovery Key Imported"
                        color: Theme.colors.text
                        font: Typography.headline
                        Layout.alignment: Qt.AlignHCenter
                    }
                    SafeText {
                        objectName: "importSuccessMessage"
                        text: "Your encryption has been restored. You can now access your encrypted notes."
                        color: Theme.colors.textSecondary
                        font: Typography.caption
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    DialogButton {
                        objectName: "importDoneButton"
                        variant: "primary"
                        text: "Done"
                        font: Typography.subheadline
                        focusPolicy: Qt.NoFocus
                        Layout.fillWidth: true
                        onClicked: importView.controller.done()
                    }
                }
            }
        }
    }
}
