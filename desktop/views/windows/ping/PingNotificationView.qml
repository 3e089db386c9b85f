import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The plain answer form: the agent's suggested answers as buttons that fill
// in the answer, a free-text answer sent trimmed, and Dismiss. Escape
// dismisses; Return sends while sending is enabled (inside the text area it
// makes a line break).
FocusScope {
    id: view
    // A PlainAnswer.
    property var form: null
    readonly property Item field: answerField

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    focus: true

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (view.form) view.form.dismiss()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (view.form && view.form.canSend) view.form.send()
        }
    }

    // A suggestion replaces the typed text: the field follows the form.
    Connections {
        target: view.form
        function onChanged() {
            if (answerField.text !== view.form.response) answerField.text = view.form.response
        }
    }

    FontMetrics {
        id: bodyMetrics
        font: Typography.body
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SafeText {
                objectName: "plainHeading"
                text: view.form ? view.form.heading : ""
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "plainSubtitle"
                text: view.form ? view.form.subtitle : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        Rectangle {
            color: Theme.colors.backgroundSecondary
            radius: 8
            Layout.fillWidth: true
            implicitHeight: messageText.implicitHeight + 16
            SafeText {
                id: messageText
                objectName: "plainMessage"
                anchors.fill: parent
                anchors.margins: 8
                text: view.form ? view.form.message : ""
                color: Theme.colors.text
                font: Typography.body
                wrapMode: Text.Wrap
            }
        }

        ColumnLayout {
            objectName: "suggestions"
            visible: view.form !== null && view.form.suggestions.length > 0
            spacing: 4
            Layout.fillWidth: true
            Repeater {
                model: view.form ? view.form.suggestions : []
                // Each entry is its own button: equal texts are allowed.
                delegate: DialogButton {
                    id: suggestion
                    required property int index
                    required property string modelData
                    readonly property bool chosen: {
                        if (view.form === null) return false
                        view.form.response
                        return view.form.isSuggestionChosen(index)
                    }
                    objectName: "suggestion" + index
                    variant: "secondary"
                    font: Typography.subheadline
                    Layout.fillWidth: true
                    implicitHeight: Math.max(28, suggestionRow.implicitHeight + 8)
                    onClicked: view.form.chooseSuggestion(index)
                    contentItem: RowLayout {
                        id: suggestionRow
                        SafeText {
                            objectName: "suggestionText"
                            text: suggestion.modelData
                            color: Theme.colors.text
                            font: Typography.subheadline
                            wrapMode: Text.Wrap
                            verticalAlignment: Text.AlignVCenter
                            Layout.fillWidth: true
                        }
                        ThemeIcon {
                            objectName: "checkmark"
                            symbol: "checkmark"
                            color: Theme.colors.primary
                            visible: suggestion.chosen
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        DialogTextArea {
            id: answerField
            objectName: "answerField"
            placeholderText: "Your response"
            // Three lines at least, six at most; then it scrolls.
            minHeight: bodyMetrics.lineSpacing * 3 + 8
            Layout.fillWidth: true
            Layout.maximumHeight: bodyMetrics.lineSpacing * 6 + 8
            Accessible.description: "Type your response to the notification"
            focus: true
            Component.onCompleted: {
                text = view.form ? view.form.response : ""
                answerField.textArea.focus = true
            }
            onTextChanged: if (view.form) view.form.response = text
        }

        SafeText {
            objectName: "expiryNotice"
            visible: view.form !== null && view.form.isExpired
            text: view.form ? view.form.expiryNotice : ""
            color: Theme.colors.error
            font: Typography.caption
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 8
            DialogButton {
                objectName: "dismissButton"
                text: "Dismiss"
                variant: "secondary"
                font: Typography.subheadline
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: if (view.form) view.form.dismiss()
            }
            DialogButton {
                objectName: "sendButton"
                text: view.form ? view.form.sendLabel : "Send"
                variant: "primary"
                font: Typography.subheadline
                enabled: view.form !== null && view.form.canSend
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: view.form.send()
            }
        }
    }
}
