import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// A typed answer: a growing text area, or for a secret one masked line
// that no input method may learn from. Escape dismisses; Return sends while
// sending is enabled (inside the text area it makes a line break).
FocusScope {
    id: view
    // A TextAnswer.
    property var form: null
    readonly property bool isSecure: form !== null && form.isSecure
    readonly property Item field: fieldLoader.item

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

    // The form may clear its text (a secret, once sent): the field follows.
    Connections {
        target: view.form
        function onChanged() {
            if (view.field && view.field.text !== view.form.text) view.field.text = view.form.text
        }
    }

    FontMetrics {
        id: bodyMetrics
        font: Typography.body
    }

    Component {
        id: secureFieldComponent
        DialogTextField {
            objectName: "answerField"
            placeholderText: "Enter value"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
            font: Typography.body
            focus: true
            Component.onCompleted: text = view.form.text
            onTextChanged: if (view.form) view.form.text = text
        }
    }
    Component {
        id: textAreaComponent
        DialogTextArea {
            id: editor
            objectName: "answerField"
            placeholderText: "Enter value"
            // Three lines at least; the loader stops it at eight, then it scrolls.
            minHeight: bodyMetrics.lineSpacing * 3 + 8
            focus: true
            Component.onCompleted: {
                text = view.form.text
                editor.textArea.focus = true
            }
            onTextChanged: if (view.form) view.form.text = text
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // The height follows the content; extra room given by the sheet stays below.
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
                objectName: "inputHeading"
                text: view.form ? view.form.heading : ""
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "inputTitle"
                visible: view.form !== null && view.form.hasTitle
                text: view.form ? view.form.title : ""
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
                objectName: "inputMessage"
                anchors.fill: parent
                anchors.margins: 8
                text: view.form ? view.form.message : ""
                color: Theme.colors.text
                font: Typography.body
                wrapMode: Text.Wrap
            }
        }

        Loader {
            id: fieldLoader
            focus: true
            Layout.fillWidth: true
            Layout.maximumHeight: view.isSecure ? Number.POSITIVE_INFINITY : bodyMetrics.lineSpacing * 8 + 8
            sourceComponent: view.form === null ? null : view.isSecure ? secureFieldComponent : textAreaComponent
        }

        SafeText {
            objectName: "secureNote"
            visible: view.isSecure
            text: view.form ? view.form.secureNote : ""
            color: Theme.colors.textSecondary
            font: Typography.caption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        SafeText {
            objectName: "limitNotice"
            visible: view.form !== null && view.form.isOverLimit
            text: view.form ? view.form.limitNotice : ""
            color: Theme.colors.error
            font: Typography.caption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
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
                onClicked: if (view.form) view.form.dismiss()
            }
            DialogButton {
                objectName: "sendButton"
                text: view.form ? view.form.sendLabel : "Send"
                variant: "primary"
                font: Typography.subheadline
                enabled: view.form !== null && view.form.canSend
                Layout.fillWidth: true
                onClicked: view.form.send()
            }
        }
    }
}
