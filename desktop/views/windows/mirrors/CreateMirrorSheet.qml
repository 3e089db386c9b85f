import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The create sheet over its model (the window model's createSheet): the
// source file and target folder from the pickers, the copy's file name,
// the sheet's own message, and the question before an existing target is
// overwritten. Escape is Cancel; Return is Create Mirror while it can be
// pressed. Given less height than it wants, the fields scroll between the
// title and the buttons.
FocusScope {
    id: sheet

    property QtObject model: null
    readonly property bool ready: model !== null
    readonly property bool canSubmit: ready && model.canCreate && !model.isCreating

    implicitWidth: 500
    implicitHeight: header.implicitHeight + 24 + fields.implicitHeight + 24 + footer.implicitHeight + 24 + 2

    Keys.onPressed: (event) => {
        if (!ready) return
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (model.confirmingOverwrite) model.cancelOverwrite()
            else model.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (sheet.canSubmit) model.submit()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
        radius: 10
        border.width: 1
        border.color: Theme.colors.border
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            id: header
            spacing: 4
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 12
            SafeText {
                text: "Create File Mirror"
                font: Typography.subheadline
                color: Theme.colors.text
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                text: "Set up one-way sync from source to target"
                font: Typography.caption
                color: Theme.colors.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }

        ScrollView {
            id: fieldsScroll
            objectName: "createSheetFields"
            // A control is a focus scope: the name field's focus needs it.
            focus: true
            clip: true
            contentWidth: availableWidth
            // The fields and 12 around them.
            contentHeight: fields.implicitHeight + 24
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: fields.implicitHeight + 24

            ColumnLayout {
                id: fields
                spacing: 12
                x: 16
                y: 12
                width: fieldsScroll.availableWidth - 32

                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    SafeText { text: "Source File"; font: Typography.subheadlineMedium; color: Theme.colors.text }
                    SafeText {
                        text: "The master file that will be synced to targets"
                        font: Typography.caption
                        color: Theme.colors.textSecondary
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        DialogTextField {
                            objectName: "sourceField"
                            placeholderText: "Select source file..."
                            text: sheet.ready ? sheet.model.sourcePath : ""
                            enabled: false
                            Layout.fillWidth: true
                        }
                        DialogButton {
                            objectName: "browseSourceButton"
                            text: "Browse..."
                            focusPolicy: Qt.TabFocus
                            keysBackTo: sheet
                            onClicked: if (sheet.ready) sheet.model.browseSourceFile()
                        }
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    SafeText { text: "Target Folder"; font: Typography.subheadlineMedium; color: Theme.colors.text }
                    SafeText {
                        text: "Where the mirrored file will be saved"
                        font: Typography.caption
                        color: Theme.colors.textSecondary
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        DialogTextField {
                            objectName: "folderField"
                            placeholderText: "Select folder..."
                            text: sheet.ready ? sheet.model.targetFolder : ""
                            enabled: false
                            Layout.fillWidth: true
                        }
                        DialogButton {
                            objectName: "browseFolderButton"
                            text: "Browse..."
                            focusPolicy: Qt.TabFocus
                            keysBackTo: sheet
                            onClicked: if (sheet.ready) sheet.model.browseTargetFolder()
                        }
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    SafeText { text: "Target Filename"; font: Typography.subheadlineMedium; color: Theme.colors.text }
                    SafeText { text: "Name for the mirrored file"; font: Typography.caption; color: Theme.colors.textSecondary }
                    DialogTextField {
                        id: nameField
                        objectName: "filenameField"
                        placeholderText: "Filename"
                        focus: true
                        text: sheet.ready ? sheet.model.targetFilename : ""
                        onTextEdited: if (sheet.ready) sheet.model.targetFilename = text
                        Layout.fillWidth: true
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: note.implicitHeight + 16
                    radius: 8
                    color: Theme.colors.backgroundSecondary
                    RowLayout {
                        id: note
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 8
                        ThemeIcon { symbol: "info.circle.fill"; color: Theme.colors.primary; Layout.alignment: Qt.AlignTop; Accessible.ignored: true }
                        ColumnLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            SafeText { text: "One-way sync"; font: Typography.subheadlineMedium; color: Theme.colors.text }
                            SafeText {
                                text: "Changes to the source file will overwrite the target. Changes to the target will be lost on next sync."
                                font: Typography.caption
                                color: Theme.colors.textSecondary
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
                SafeText {
                    objectName: "sheetError"
                    visible: sheet.ready && sheet.model.hasError
                    text: "⚠ " + (sheet.ready ? sheet.model.errorMessage : "")
                    font: Typography.caption
                    color: Theme.colors.error
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                // The question before a file already at the target is replaced.
                ColumnLayout {
                    objectName: "overwriteQuestion"
                    visible: sheet.ready && sheet.model.confirmingOverwrite
                    spacing: 8
                    Layout.fillWidth: true
                    SafeText {
                        text: "A file already exists at " + (sheet.ready ? sheet.model.composedTargetPath : "")
                              + ". Replace it with the source on every sync?"
                        font: Typography.caption
                        color: Theme.colors.warning
                        wrapMode: Text.WrapAnywhere
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        Item { Layout.fillWidth: true }
                        DialogButton {
                            objectName: "keepTargetButton"
                            text: "Keep Existing File"
                            focusPolicy: Qt.TabFocus
                            onClicked: sheet.model.cancelOverwrite()
                        }
                        DialogButton {
                            objectName: "overwriteButton"
                            text: "Overwrite"
                            variant: "primary"
                            focusPolicy: Qt.TabFocus
                            onClicked: sheet.model.confirmOverwrite()
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }
        RowLayout {
            id: footer
            Layout.fillWidth: true
            Layout.margins: 12
            Item { Layout.fillWidth: true }
            DialogButton {
                objectName: "cancelButton"
                text: "Cancel"
                focusPolicy: Qt.TabFocus
                onClicked: if (sheet.ready) sheet.model.cancel()
            }
            DialogButton {
                objectName: "createButton"
                variant: "primary"
                text: sheet.ready && sheet.model.isCreating ? "Creating..." : "Create Mirror"
                enabled: sheet.canSubmit
                focusPolicy: Qt.TabFocus
                onClicked: sheet.model.submit()
            }
        }
    }
}
