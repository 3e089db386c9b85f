import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// Where every flow begins: the address, then on to the code, the password
// or the terms; and the switches between signing in and creating an
// account, and between a code and the password.
ColumnLayout {
    id: step
    property AuthFlow flow

    readonly property bool canContinue: !!flow && flow.email !== "" && flow.isEmailValid && !flow.isLoading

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
            objectName: "emailField"
            Layout.fillWidth: true
            text: step.flow ? step.flow.email : ""
            enabled: !!step.flow && !step.flow.isLoading
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            Accessible.name: "Email address"
            Accessible.description: step.flow && step.flow.isSignup ? "Enter your email address to create an account"
                                                                    : "Enter your email address to sign in"
            onTextEdited: if (step.flow) step.flow.email = text
            onAccepted: if (step.flow) step.flow.submitEmail()
        }
    }

    AuthPrimaryButton {
        objectName: "continueButton"
        Layout.fillWidth: true
        text: "Continue"
        busy: !!step.flow && step.flow.isLoading
        busyText: "Processing"
        enabled: step.canContinue
        hint: !step.flow ? "" : step.flow.isSignup ? "Continue to create your password"
            : step.flow.usePasswordLogin ? "Continue to enter password" : "Send verification code"
        onClicked: step.flow.continueFromEmailStep()
    }

    AuthLinkButton {
        objectName: "switchToSignInButton"
        visible: !!step.flow && step.flow.isSignup
        text: "Already have an account? Sign in"
        Accessible.name: "Sign in"
        hint: "Switch to sign in with existing account"
        Layout.alignment: Qt.AlignHCenter
        onClicked: step.flow.switchToSignIn()
    }

    ColumnLayout {
        objectName: "signInOptions"
        visible: !!step.flow && !step.flow.isSignup
        spacing: 12
        Layout.alignment: Qt.AlignHCenter
        AuthLinkButton {
            objectName: "togglePasswordLoginButton"
            visible: !!step.flow && !step.flow.isReviewAccount
            readonly property bool usingPassword: !!step.flow && step.flow.usePasswordLogin
            text: usingPassword ? "Use magic link instead" : "Use password instead"
            Accessible.name: usingPassword ? "Use magic link" : "Use password"
            hint: usingPassword ? "Switch to magic link login" : "Switch to password login"
            Layout.alignment: Qt.AlignHCenter
            onClicked: step.flow.togglePasswordLogin()
        }
        AuthLinkButton {
            objectName: "switchToSignUpButton"
            text: "New here? Create account"
            Accessible.name: "Create account"
            Layout.alignment: Qt.AlignHCenter
            onClicked: step.flow.switchToSignUp()
        }
    }
}
