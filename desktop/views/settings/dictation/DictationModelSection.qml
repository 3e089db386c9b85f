import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The dictation pane's Model section: the size picker, the chosen model's
// status (its download button, "Downloaded" with Delete, or the download's
// progress) and a footer. Everything it shows and does goes through
// `controller`, a DictationModelSectionController.
ColumnLayout {
    id: section
    objectName: "dictationModelSection"

    property var controller: null

    readonly property bool downloading: controller !== null && controller.isDownloading
    readonly property string statusRow: controller ? controller.statusRow : ""

    Layout.fillWidth: true
    spacing: 4

    RowLayout {
        objectName: "modelSectionHeader"
        spacing: 8
        Layout.leftMargin: 12
        SafeText {
            text: "Model"
            color: Theme.colors.textSecondary
            font: Typography.caption
        }
        SafeText {
            text: "(Recommended: Small)"
            color: Theme.colors.textSecondary
            font: Typography.caption
        }
    }

    SettingsSection {
        ColumnLayout {
            objectName: "modelSizePicker"
            Layout.fillWidth: true
            spacing: 2
            enabled: section.controller !== null && !section.downloading
            Accessible.role: Accessible.Grouping
            Accessible.name: "Model Size"

            SafeText {
                text: "Model Size"
                color: Theme.colors.text
                font: Typography.body
            }
            ButtonGroup { id: sizeGroup }
            Repeater {
                model: section.controller ? section.controller.sizeOptions : []
                delegate: RadioButton {
                    required property var modelData
                    objectName: "modelSize" + modelData.name
                    text: modelData.label
                    font: Typography.body
                    ButtonGroup.group: sizeGroup
                    checked: section.controller !== null && section.controller.modelSize === modelData.size
                    onClicked: {
                        section.controller.chooseModelSize(modelData.size)
                        checked = Qt.binding(function() {
                            return section.controller !== null && section.controller.modelSize === modelData.size
                        })
                    }
                }
            }
        }

        RowLayout {
            objectName: "downloadProgressRow"
            visible: section.statusRow === "downloading"
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    objectName: "downloadingText"
                    text: section.controller ? section.controller.downloadingText : ""
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                }
                ProgressBar {
                    objectName: "downloadProgressBar"
                    from: 0
                    to: 100
                    value: section.controller ? section.controller.downloadPercent : 0
                    palette.highlight: Theme.colors.primary
                    Layout.fillWidth: true
                }
            }
            SafeText {
                objectName: "downloadPercentText"
                text: section.controller ? section.controller.percentText : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 40
            }
        }

        RowLayout {
            objectName: "downloadedRow"
            visible: section.statusRow === "downloaded"
            Layout.fillWidth: true
            SafeText {
                text: "Downloaded"
                color: Theme.colors.text
                font: Typography.body
                Layout.fillWidth: true
            }
            AbstractButton {
                id: deleteButton
                objectName: "deleteModelButton"
                text: "Delete"
                Accessible.name: text
                onClicked: section.controller.requestDelete()
                contentItem: SafeText {
                    text: deleteButton.text
                    color: Theme.colors.error
                    font: Typography.caption
                }
            }
        }

        AbstractButton {
            id: downloadButton
            objectName: "downloadModelButton"
            visible: section.statusRow === "download"
            text: "Download Model"
            Accessible.name: text
            Layout.fillWidth: true
            onClicked: section.controller.downloadModel()
            contentItem: RowLayout {
                spacing: 6
                ThemeIcon {
                    symbol: "arrow.down.circle"
                    size: Math.round(Typography.body.pixelSize)
                    color: Theme.colors.primary
                    Accessible.ignored: true
                }
                SafeText {
                    text: downloadButton.text
                    color: Theme.colors.primary
                    font: Typography.body
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "downloadSizeText"
                    text: section.controller ? section.controller.chosenSizeText : ""
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                }
            }
        }
    }

    SettingsCaption {
        objectName: "modelSectionFooter"
        text: section.controller ? section.controller.footerText : ""
        Layout.leftMargin: 12
        Layout.rightMargin: 12
    }

    MessageAlert {
        objectName: "deleteModelAlert"
        title: "Delete Model?"
        shown: section.controller !== null && section.controller.showDeleteConfirmation
        message: section.controller ? section.controller.deleteConfirmationMessage : ""
        buttons: [
            { name: "Delete", text: "Delete", role: "destructive",
              action: function() { if (section.controller) section.controller.confirmDelete() } },
            { name: "Cancel", text: "Cancel", role: "cancel",
              action: function() { if (section.controller) section.controller.cancelDelete() } }
        ]
        onClosed: if (section.controller) section.controller.cancelDelete()
    }

    MessageAlert {
        objectName: "modelErrorAlert"
        title: "Error"
        shown: section.controller !== null && section.controller.showError
        message: section.controller ? section.controller.errorMessage : ""
        buttons: [{ name: "OK", text: "OK", role: "cancel" }]
        onClosed: if (section.controller) section.controller.dismissError()
    }
}
