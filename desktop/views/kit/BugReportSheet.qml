import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The form in which a bug report or a support request is written, over its
// BugReportSheetModel: the address, subject and description, what goes
// along with them shown exactly as it will be sent, the switch that leaves
// the error log out, and the send with its answers; then a confirmation.
FocusScope {
    id: sheet
    // The sheet's state, made by the caller.
    required property QtObject model

    width: 320
    implicitWidth: 320
    implicitHeight: content.implicitHeight + 32
    focus: true

    function trySend() { if (model.canSend) model.send() }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }

    // Escape cancels the form; Return sends it, or closes the confirmation.
    Keys.onEscapePressed: function(event) {
        if (!sheet.model.showSuccess && !sheet.model.isSending) sheet.model.dismiss()
        event.accepted = true
    }
    function defaultAction() {
        if (sheet.model.showSuccess) sheet.model.dismiss()
        else sheet.trySend()
    }
    Keys.onReturnPressed: function(event) { sheet.defaultAction(); event.accepted = true }
    Keys.onEnterPressed: function(event) { sheet.defaultAction(); event.accepted = true }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 16

        // ---- the form ----
        ColumnLayout {
            objectName: "bugReportHeader"
            visible: !sheet.model.showSuccess
            Layout.fillWidth: true
            spacing: 4
            SafeText {
                objectName: "bugReportTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.model.title
                font: Typography.subheadline
                color: Theme.colors.text
            }
            SafeText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: sheet.model.subtitle
                font: Typography.caption
                color: Theme.colors.textSecondary
            }
        }

        // Said before anything is typed: a form that cannot be sent is not
        // offered.
        SafeText {
            objectName: "bugReportUnavailable"
            visible: sheet.model.unavailableReason !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: sheet.model.unavailableReason
            font: Typography.caption
            color: Theme.colors.warning
        }

        ColumnLayout {
            visible: !sheet.model.showSuccess && sheet.model.unavailableReason === ""
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                SafeText { text: "Your Email"; font: Typography.caption; color: Theme.colors.textSecondary }
                DialogTextField {
                    id: emailField
                    objectName: "bugReportEmail"
                    Layout.fillWidth: true
                    focus: sheet.model.emailEditable
                    enabled: sheet.model.emailEditable
                    placeholderText: "you@example.com"
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                    Accessible.description: "Enter your email address for follow-up"
                    // Filled once; from here on each follows the other.
                    Component.onCompleted: text = sheet.model.email
                    onTextEdited: sheet.model.email = text
                    // Return moves on to the next field.
                    Keys.onReturnPressed: subjectField.forceActiveFocus()
                    Keys.onEnterPressed: subjectField.forceActiveFocus()
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                SafeText { text: "Subject"; font: Typography.caption; color: Theme.colors.textSecondary }
                DialogTextField {
                    id: subjectField
                    objectName: "bugReportSubject"
                    Layout.fillWidth: true
                    focus: !sheet.model.emailEditable
                    placeholderText: "Brief description of the issue"
                    Accessible.description: "Enter a brief description of the issue"
                    Component.onCompleted: text = sheet.model.subject
                    onTextEdited: sheet.model.subject = text
                    Keys.onReturnPressed: descriptionField.textArea.forceActiveFocus()
                    Keys.onEnterPressed: descriptionField.textArea.forceActiveFocus()
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                SafeText { text: "Description"; font: Typography.caption; color: Theme.colors.textSecondary }
                DialogTextArea {
                    id: descriptionField
                    objectName: "bugReportDescription"
                    Layout.fillWidth: true
                    minHeight: 100
                    Component.onCompleted: text = sheet.model.description
                    Connections {
                        target: descriptionField.textArea
                        function onTextChanged() { sheet.model.description = descriptionField.text }
                    }
                }
            }
        }

        // What goes along, as it will be sent.
        ColumnLayout {
            visible: !sheet.model.showSuccess && sheet.model.unavailableReason === ""
            Layout.fillWidth: true
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                ThemeIcon {
                    symbol: "info.circle"
                    size: 12
                    color: Theme.colors.textTertiary
                    Accessible.ignored: true
                }
                SafeText {
                    objectName: "bugReportAttachmentNote"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.model.attachmentNote
                    font: Typography.caption
                    color: Theme.colors.textTertiary
                }
            }
            RowLayout {
                visible: sheet.model.hasRecentErrors
                Layout.fillWidth: true
                spacing: 8
                SafeText {
                    Layout.fillWidth: true
                    text: "Include recent errors"
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                Switch {
                    objectName: "bugReportIncludeErrors"
                    checked: sheet.model.includeErrors
                    enabled: !sheet.model.isSending
                    Accessible.name: "Include recent errors"
                    onToggled: sheet.model.includeErrors = checked
                }
            }
            ScrollView {
                objectName: "bugReportPreviewFrame"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(160, preview.implicitHeight + 16)
                clip: true
                contentWidth: availableWidth
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.backgroundSecondary
                    border.width: 1
                    border.color: Theme.colors.border
                }
                // Selectable, never edited: it is the text that goes.
                TextEdit {
                    id: preview
                    objectName: "bugReportPreview"
                    width: parent.width
                    padding: 8
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    text: sheet.model.preview
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    selectionColor: Theme.colors.primary
                    selectedTextColor: Theme.colors.buttonText
                    Accessible.name: "Sent with the report"
                }
            }
        }

        SafeText {
            objectName: "bugReportError"
            visible: !sheet.model.showSuccess && sheet.model.errorMessage !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: sheet.model.errorMessage
            font: Typography.caption
            color: Theme.colors.error
        }

        RowLayout {
            visible: !sheet.model.showSuccess
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            DialogButton {
                objectName: "bugReportCancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "secondary"
                text: "Cancel"
                font: Typography.subheadline
                enabled: !sheet.model.isSending
                onClicked: sheet.model.dismiss()
            }
            DialogButton {
                objectName: "bugReportSend"
                visible: sheet.model.unavailableReason === ""
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "primary"
                text: sheet.model.sendLabel
                font: Typography.subheadline
                enabled: sheet.model.canSend
                onClicked: sheet.trySend()
            }
        }

        // ---- the confirmation ----
        ColumnLayout {
            objectName: "bugReportConfirmation"
            visible: sheet.model.showSuccess
            Layout.fillWidth: true
            spacing: 16
            ThemeIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: "checkmark.circle.fill"
                size: 48
                color: Theme.colors.success
                Accessible.ignored: true
            }
            SafeText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.model.successTitle
                font: Typography.subheadline
                color: Theme.colors.text
            }
            SafeText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Thank you for your feedback! We'll review your report."
                font: Typography.caption
                color: Theme.colors.textSecondary
            }
            DialogButton {
                objectName: "bugReportDone"
                Layout.fillWidth: true
                Layout.topMargin: 8
                variant: "primary"
                text: "Done"
                font: Typography.subheadline
                onClicked: sheet.model.dismiss()
            }
        }
    }

    // The confirmation takes the keys once it shows; a text the state
    // changes itself shows in its field.
    Connections {
        target: sheet.model
        function onShowSuccessChanged() { if (sheet.model.showSuccess) sheet.forceActiveFocus() }
        function onEmailChanged() { if (emailField.text !== sheet.model.email) emailField.text = sheet.model.email }
        function onSubjectChanged() { if (subjectField.text !== sheet.model.subject) subjectField.text = sheet.model.subject }
        function onDescriptionChanged() {
            if (descriptionField.text !== sheet.model.description) descriptionField.text = sheet.model.description
        }
    }
}
