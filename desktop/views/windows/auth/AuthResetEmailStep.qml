import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// A forgotten password: the address to send a reset code to.
ColumnLayout {
    id: step
    property AuthFlow flow

    readonly property bool loading: !!flow && flow.isLoading

    spacing: 16

    function focusField() { emailField.forceActiveFocus() }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SafeText {
            text: "Email"
            font: Typography.subheadlineMedium
            color: Theme.colors.text
        }
        AuthField {
            id: emailField
            objectName: "resetEmailField"
            Layout.fillWidth: true
            text: step.flow ? step.flow.email : ""
            enabled: !step.loading
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            Accessible.name: "Email address"
            Accessible.description: "Enter your email to receive a password reset code"
            onTextEdited: if (step.flow) step.flow.email = text
            onAccepted: if (step.flow) step.flow.submitResetEmail()
        }
    }

    AuthPrimaryButton {
        objectName: "sendResetCodeButton"
        Layout.fillWidth: true
        text: "Send Reset Code"
        busy: step.loading
        busyText: "Sending code"
        enabled: !!step.flow && step.flow.email !== "" && step.flow.isEmailValid && !step.loading
        hint: "Send a verification code to reset your password"
        onClicked: step.flow.sendResetCode()
    }

    SafeText {
        text: "We'll send a 6-digit code to your email."
        font: Typography.caption
        color: Theme.colors.textTertiary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    AuthLinkButton {
        objectName: "backToSignInButton"
        text: "Back to sign in"
        hint: "Return to the sign in screen"
        Layout.alignment: Qt.AlignHCenter
        onClicked: step.flow.returnToSignIn()
    }
}
