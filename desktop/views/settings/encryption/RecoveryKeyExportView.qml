import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The recovery-key page: the password first, then, once the vault has
// checked it, the key in a box that can be selected and copied, with the
// two warnings under it. The key is shown for the rest of the page's life
// and goes with the page.
Item {
    id: exportView
    objectName: "recoveryKeyExportView"

    // A RecoveryKeyExportController.
    property var controller: null
    readonly property bool hasKey: controller !== null && controller.hasKey

    implicitWidth: 420
    implicitHeight: 480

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
                objectName: "recoveryKeyExportTitle"
                text: "Recovery Key"
                color: Theme.colors.text
                font: Typography.title3
                Layout.bottomMargin: 8
            }

            // The password, while there is no key yet.
            SectionHeader {
                objectName: "exportPasswordHeader"
                visible: !exportView.hasKey
                text: "Verify Password"
            }
            SectionBox {
                objectName: "exportPasswordSection"
                visible: !exportView.hasKey

                DialogTextField {
                    id: passwordField
                    objectName: "exportPasswordField"
                    // The password takes the keys as the page opens.
                    focus: true
                    echoMode: TextInput.Password
                    placeholderText: "Enter your password"
                    text: exportView.controller ? exportView.controller.password : ""
                    onTextChanged: if (exportView.controller && exportView.controller.password !== text)
                                       exportView.controller.password = text
                    inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    font: Typography.body
                    Layout.fillWidth: true
                    // The field commits nothing: only the button exports.
                    Keys.onReturnPressed: (event) => event.accepted = true
                    Keys.onEnterPressed: (event) => event.accepted = true
                }
                DialogButton {
                    id: exportButton
                    objectName: "exportButton"
                    variant: "primary"
                    text: exportView.controller ? exportView.controller.exportText : ""
                    font: Typography.subheadline
                    focusPolicy: Qt.NoFocus
                    enabled: exportView.controller !== null && exportView.controller.canExport
                    Layout.fillWidth: true
                    onClicked: exportView.controller.exportKey()
                    contentItem: RowLayout {
                        spacing: 6
                        Item { Layout.fillWidth: true }
                        BusyIndicator {
                            objectName: "exportProgress"
                            visible: exportView.controller !== null && exportView.controller.isLoading
                            running: visible
                            palette.dark: Theme.colors.primary
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                        }
                        SafeText {
                            text: exportButton.text
                            font: exportButton.font
                            color: exportButton.labelColor
                            verticalAlignment: Text.AlignVCenter
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
            // The failure takes the hint's place.
            SafeText {
                objectName: "exportFooter"
                visible: !exportView.hasKey
                readonly property bool showsError: exportView.controller !== null && exportView.controller.hasError
                text: showsError ? exportView.controller.errorMessage
                                 : "Enter your encryption password to export the recovery key."
                color: showsError ? Theme.colors.error : Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
            }

            // The key, once the vault handed it over.
            SectionHeader {
                objectName: "exportKeyHeader"
                visible: exportView.hasKey
                text: "Your Recovery Key"
            }
            SectionBox {
                objectName: "exportKeySection"
                visible: exportView.hasKey

                Rectangle {
                    objectName: "exportKeyBox"
                    Layout.fillWidth: true
                    implicitHeight: keyText.implicitHeight + 24
                    radius: 6
                    clip: true
                    color: Theme.colors.backgroundSecondary
                    border.width: 1
                    border.color: Theme.colors.border

                    TextEdit {
                        id: keyText
                        objectName: "exportKeyText"
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: exportView.controller ? exportView.controller.recoveryKey : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        persistentSelection: true
                        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                        font: Typography.code
                        color: Theme.colors.text
                        selectionColor: Theme.colors.primary
                        selectedTextColor: Theme.colors.buttonText
                    }
                }
                DialogButton {
                    id: copyButton
                    objectName: "copyButton"
                    variant: "primary"
                    readonly property bool copied: exportView.controller !== null
                                                   && exportView.controller.showCopiedFeedback
                    readonly property color tint: copied ? Theme.colors.success : Theme.colors.primary
                    text: exportView.controller ? exportView.controller.copyText : ""
                    font: Typography.subheadline
                    focusPolicy: Qt.NoFocus
                    Layout.fillWidth: true
                    onClicked: exportView.controller.copyKey()
                    contentItem: RowLayout {
                        spacing: 8
                        Item { Layout.fillWidth: true }
                        ThemeIcon {
                            objectName: "copyIcon"
                            symbol: exportView.controller ? exportView.controller.copySymbol : ""
                            size: Math.round(copyButton.font.pixelSize)
                            color: copyButton.labelColor
                            Accessible.ignored: true
                            Layout.alignment: Qt.AlignVCenter
                        }
                        SafeText {
                            text: copyButton.text
                            font: copyButton.font
                            color: copyButton.labelColor
                            verticalAlignment: Text.AlignVCenter
                        }
                        Item { Layout.fillWidth: true }
                    }
                    background: Rectangle {
                        objectName: "copyButtonFill"
                        implicitHeight: 28
                        radius: 8
                        color: copyButton.tint
                        border.width: 1
                        border.color: Theme.colors.border
                    }
                }
            }
            ColumnLayout {
                objectName: "exportWarnings"
                visible: exportView.hasKey
                spacing: 8
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12

                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    ThemeIcon {
                        objectName: "exportStoreWarningIcon"
                        symbol: "exclamationmark.triangle.fill"
                        size: 12
                        color: Theme.colors.warning
                        Accessible.ignored: true
                        Layout.alignment: Qt.AlignTop
                    }
                    SafeText {
                        objectName: "exportStoreWarning"
                        text: "Store this key in a safe place like a password manager or written backup."
                        color: Theme.colors.textSecondary
                        font: Typography.caption
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                SafeText {
                    objectName: "exportShareWarning"
                    text: "Anyone with this key can decrypt all your notes. Never share it."
                    color: Theme.colors.error
                    font: Typography.caption
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
