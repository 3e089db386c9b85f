import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// The yes-or-no card. Plain Return answers nothing: the card may come up
// while the user types elsewhere. A click or Ctrl+Return answers yes;
// Escape closes the card without answering.
FocusScope {
    id: card
    // A ConfirmationAnswer.
    property var form: null

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    focus: true

    Keys.onPressed: (event) => {
        const isReturn = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (card.form) card.form.dismiss()
        } else if (isReturn) {
            event.accepted = true
            if ((event.modifiers & Qt.ControlModifier) && card.form && card.form.canAnswer) card.form.answerYes()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SafeText {
                objectName: "confirmHeading"
                text: card.form ? card.form.heading : ""
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "confirmTitle"
                visible: card.form !== null && card.form.hasTitle
                text: card.form ? card.form.title : ""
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
                objectName: "confirmMessage"
                anchors.fill: parent
                anchors.margins: 8
                text: card.form ? card.form.message : ""
                color: Theme.colors.text
                font: Typography.body
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }

        SafeText {
            objectName: "expiryNotice"
            visible: card.form !== null && card.form.isExpired
            text: card.form ? card.form.expiryNotice : ""
            color: Theme.colors.error
            font: Typography.caption
            Layout.alignment: Qt.AlignHCenter
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 8
            DialogButton {
                objectName: "noButton"
                clicksOnReturn: false
                text: "No"
                variant: "secondary"
                font: Typography.subheadline
                enabled: card.form !== null && card.form.canAnswer
                Layout.fillWidth: true
                onClicked: card.form.answerNo()
            }
            DialogButton {
                objectName: "yesButton"
                clicksOnReturn: false
                text: "Yes"
                variant: "primary"
                font: Typography.subheadline
                enabled: card.form !== null && card.form.canAnswer
                Layout.fillWidth: true
                onClicked: card.form.answerYes()
            }
        }
    }
}
