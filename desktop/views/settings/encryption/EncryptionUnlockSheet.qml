import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet in which the user types the encryption password to unlock the
// encrypted notes. Return unlocks while Unlock is enabled, in the field or
// not; Escape cancels unless an unlock runs. The field stays editable
// meanwhile.
FocusScope {
    id: unlockSheet
    // An EncryptionUnlockSheetController, fresh for each presentation.
    property var controller: null

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    // The keys the sheet answers, wherever the focus is inside it. Both are
    // taken even while their button is off, so that a sheet that is busy is
    // not closed around it.
    function handleKey(event) {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (controller && controller.canCancel) controller.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (controller && controller.canUnlock) controller.unlock()
        }
    }

    Keys.onPressed: (event) => handleKey(event)

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    // A click outside the controls leaves the field.
    MouseArea {
        objectName: "unlockSheetBackground"
        anchors.fill: parent
        onClicked: unlockSheet.forceActiveFocus()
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
                objectName: "unlockSheetTitle"
                text: "Unlock Encryption"
                color: Theme.colors.text
                font: Typography.subheadline
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "unlockSheetSubtitle"
                text: "Enter your password to access encrypted notes"
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        DialogTextField {
            id: passwordField
            objectName: "unlockPasswordField"
            // The password takes the keys as the sheet opens.
            focus: true
            echoMode: TextInput.Password
            placeholderText: "Password"
            text: unlockSheet.controller ? unlockSheet.controller.password : ""
            onTextChanged: if (unlockSheet.controller && unlockSheet.controller.password !== text)
                               unlockSheet.controller.password = text
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            font: Typography.body
            Layout.fillWidth: true
            // The field would pass Return on as well: the sheet answers once.
            Keys.onPressed: (event) => unlockSheet.handleKey(event)
        }

        SafeText {
            objectName: "unlockSheetError"
            visible: unlockSheet.controller !== null && unlockSheet.controller.hasError
            text: unlockSheet.controller ? unlockSheet.controller.errorMessage : ""
            color: Theme.colors.error
            font: Typography.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 8
            DialogButton {
                objectName: "unlockCancelButton"
                text: "Cancel"
                variant: "secondary"
                font: Typography.subheadline
                focusPolicy: Qt.NoFocus
                enabled: unlockSheet.controller !== null && unlockSheet.controller.canCancel
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: unlockSheet.controller.cancel()
            }
            DialogButton {
                objectName: "unlockButton"
                text: unlockSheet.controller ? unlockSheet.controller.unlockText : "Unlock"
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.NoFocus
                enabled: unlockSheet.controller !== null && unlockSheet.controller.canUnlock
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: unlockSheet.controller.unlock()
            }
        }
    }
}
