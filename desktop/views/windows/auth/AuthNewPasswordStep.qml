import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// The reset's last step: a new password of at least twelve characters,
// which then signs in.
ColumnLayout {
    id: step
    property AuthFlow flow

    readonly property int lengthHint: flow ? flow.newPasswordHint : AuthFlow.Empty
    readonly property bool loading: !!flow && flow.isLoading

    spacing: 16

    function focusField() { newPasswordField.forceActiveFocus() }

    SafeText {
        objectName: "newPasswordEmail"
        text: step.flow ? step.flow.email : ""
        font: Typography.subheadlineMedium
        color: Theme.colors.text
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideMiddle
        Layout.fillWidth: true
    }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SafeText {
            text: "New Password"
            font: Typography.subheadlineMedium
            color: Theme.colors.text
        }
        AuthPasswordField {
            id: newPasswordField
            objectName: "newPasswordField"
            Layout.fillWidth: true
            text: step.flow ? step.flow.newPassword : ""
            enabled: !step.loading
            Accessible.name: "New password"
            Accessible.description: "Enter a new password with at least 12 characters"
            onTextEdited: if (step.flow) step.flow.newPassword = text
            onAccepted: if (step.flow) step.flow.submitNewPassword()
        }
        SafeText {
            objectName: "newPasswordHint"
            text: "Minimum 12 characters"
            font: Typography.caption
            color: step.lengthHint === AuthFlow.LongEnough ? Theme.colors.success
                 : step.lengthHint === AuthFlow.TooShort ? Theme.colors.error : Theme.colors.textTertiary
        }
    }

    AuthPrimaryButton {
        objectName: "resetPasswordButton"
        Layout.fillWidth: true
        text: "Reset Password"
        busy: step.loading
        busyText: "Resetting password"
        enabled: step.lengthHint === AuthFlow.LongEnough && !step.loading
        hint: "Set your new password and sign in"
        onClicked: step.flow.resetPassword()
    }

    AuthLinkButton {
        objectName: "cancelNewPasswordButton"
        text: "Cancel"
        hint: "Cancel password reset and return to sign in"
        enabled: !step.loading
        Layout.alignment: Qt.AlignHCenter
        onClicked: step.flow.cancelPasswordReset()
    }
}
