import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// A new account's password: on to its confirmation once long enough. Return
// does nothing here, so a half-typed password is never taken by a slip.
ColumnLayout {
    id: step
    property AuthFlow flow

    readonly property int lengthHint: flow ? flow.passwordHint : AuthFlow.Empty

    spacing: 16

    function focusField() { passwordField.forceActiveFocus() }

    SafeText {
        objectName: "passwordEmail"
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
            text: "Password"
            font: Typography.subheadlineMedium
            color: Theme.colors.text
        }
        AuthPasswordField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            text: step.flow ? step.flow.password : ""
            enabled: !!step.flow && !step.flow.isLoading
            Accessible.name: "Password"
            Accessible.description: "Enter a password with at least 12 characters"
            onTextEdited: if (step.flow) step.flow.password = text
        }
        SafeText {
            objectName: "passwordHint"
            text: "Minimum 12 characters"
            font: Typography.caption
            color: step.lengthHint === AuthFlow.LongEnough ? Theme.colors.success
                 : step.lengthHint === AuthFlow.TooShort ? Theme.colors.error : Theme.colors.textTertiary
        }
    }

    AuthPrimaryButton {
        objectName: "passwordContinueButton"
        Layout.fillWidth: true
        text: "Continue"
        enabled: step.lengthHint === AuthFlow.LongEnough
        hint: "Continue to confirm your password"
        onClicked: step.flow.continueFromPassword()
    }

    AuthLinkButton {
        objectName: "passwordUseDifferentEmailButton"
        text: "Use different email"
        hint: "Go back to enter a different email address"
        enabled: !!step.flow && step.flow.canGoBack
        Layout.alignment: Qt.AlignHCenter
        onClicked: step.flow.useDifferentEmailFromPassword()
    }
}
