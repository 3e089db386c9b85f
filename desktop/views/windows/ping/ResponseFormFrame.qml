import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// What the form-style answers share: a title row with "Dismiss" on the left
// and the send control on the right, and the form's content under it.
// Escape dismisses; Return sends while sending is enabled, unless Tab left
// the keys on a button, which Return then presses.
FocusScope {
    id: frame
    property string title
    property string sendText: "Send"
    property bool sendEnabled: false
    // A form with send controls of its own hides the one in the title row.
    property bool sendShown: true
    default property alias content: body.data

    signal dismissRequested()
    signal sendRequested()

    implicitWidth: 380
    implicitHeight: 400
    focus: true

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            frame.dismissRequested()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (frame.sendEnabled) frame.sendRequested()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            color: Theme.colors.backgroundSecondary
            Layout.fillWidth: true
            implicitHeight: 44
            ToolButton {
                id: dismissButton
                objectName: "dismissButton"
                text: "Dismiss"
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { target: dismissButton }
                palette.buttonText: Theme.colors.primary
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                onClicked: frame.dismissRequested()
            }
            SafeText {
                objectName: "formTitle"
                text: frame.title
                color: Theme.colors.text
                font: Typography.headline
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                anchors.centerIn: parent
                width: Math.max(0, parent.width - 200)
            }
            ToolButton {
                id: sendButton
                objectName: "sendButton"
                text: frame.sendText
                visible: frame.sendShown
                enabled: frame.sendEnabled
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { target: sendButton }
                palette.buttonText: enabled ? Theme.colors.primary : Theme.colors.textTertiary
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                onClicked: frame.sendRequested()
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
