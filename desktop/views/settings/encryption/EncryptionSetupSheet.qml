import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet in which the user chooses the encryption password and types it
// again. Return sets up while Set Up is enabled, in a field or not; Escape
// cancels unless a set-up runs. Both fields stay editable meanwhile.
FocusScope {
    id: setupSheet
    // An EncryptionSetupSheetController, fresh for each presentation.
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
            if (controller && controller.canSetUp) controller.setUp()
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
    // A click outside the controls leaves the fields.
    MouseArea {
        objectName: "setupSheetBackground"
        anchors.fill: parent
        onClicked: setupSheet.forceActiveFocus()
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
                objectName: "setupSheetTitle"
                text: "Set Up Encryption"
                color: Theme.colors.text
                font: Typography.subheadline
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "setupSheetSubtitle"
                text: "Choose a strong password to protect your notes"
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            DialogTextField {
                id: passwordField
                objectName: "setupPasswordField"
                // The password takes the keys as the sheet opens.
                focus: true
                echoMode: TextInput.Password
                placeholderText: "Password"
                text: setupSheet.controller ? setupSheet.controller.password : ""
                onTextChanged: if (setupSheet.controller && setupSheet.controller.password !== text)
                                   setupSheet.controller.password = text
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                font: Typography.body
                Layout.fillWidth: true
                // The field would pass Return on as well: the sheet answers once.
                Keys.onPressed: (event) => setupSheet.handleKey(event)
                KeyNavigation.tab: confirmField
            }
            DialogTextField {
                id: confirmField
                objectName: "setupConfirmField"
                echoMode: TextInput.Password
                placeholderText: "Confirm Password"
                text: setupSheet.controller ? setupSheet.controller.confirmPassword : ""
                onTextChanged: if (setupSheet.controller && setupSheet.controller.confirmPassword !== text)
                                   setupSheet.controller.confirmPassword = text
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                font: Typography.body
                Layout.fillWidth: true
                Keys.onPressed: (event) => setupSheet.handleKey(event)
                KeyNavigation.backtab: passwordField
            }
        }

        SafeText {
            objectName: "setupSheetNote"
            text: "You'll need this password to access your encrypted notes."
            color: Theme.colors.textTertiary
            font: Typography.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }

        SafeText {
            objectName: "setupSheetError"
            visible: setupSheet.controller !== null && setupSheet.controller.hasError
            text: setupSheet.controller ? setupSheet.controller.errorMessage : ""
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
                objectName: "setupCancelButton"
                text: "Cancel"
                variant: "secondary"
                font: Typography.subheadline
                focusPolicy: Qt.NoFocus
                enabled: setupSheet.controller !== null && setupSheet.controller.canCancel
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: setupSheet.controller.cancel()
            }
            DialogButton {
                objectName: "setupButton"
                text: setupSheet.controller ? setupSheet.controller.setUpText : "Set Up"
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.NoFocus
                enabled: setupSheet.controller !== null && setupSheet.controller.canSetUp
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: setupSheet.controller.setUp()
            }
        }
    }
}
