import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// Signing in with the account's password, sent as typed; or a way back to
// the address, or on to resetting a forgotten password.
ColumnLayout {
    id: step
    property AuthFlow flow

    readonly property bool loading: !!flow && flow.isLoading

    spacing: 16

    function focusField() { passwordField.forceActiveFocus() }

    SafeText {
        objectName: "loginEmail"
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
            objectName: "loginPasswordField"
            Layout.fillWidth: true
            text: step.flow ? step.flow.password : ""
            enabled: !step.loading
            Accessible.name: "Password"
            Accessible.description: "Enter your account password"
            onTextEdited: if (step.flow) step.flow.password = text
            onAccepted: if (step.flow) step.flow.submitPassword()
        }
    }

    AuthPrimaryButton {
        objectName: "signInButton"
        Layout.fillWidth: true
        text: "Sign In"
        busy: step.loading
        busyText: "Signing in"
        enabled: !!step.flow && step.flow.password !== "" && !step.loading
        hint: "Sign in with your password"
        onClicked: step.flow.signInWithPassword()
    }

    RowLayout {
        spacing: 16
        Layout.alignment: Qt.AlignHCenter
        AuthLinkButton {
            objectName: "loginUseDifferentEmailButton"
            text: "Use different email"
            hint: "Go back to enter a different email address"
            enabled: !!step.flow && step.flow.canGoBack
            onClicked: step.flow.leaveLoginPassword(AuthFlow.Email)
        }
        AuthLinkButton {
            objectName: "forgotPasswordButton"
            text: "Forgot password?"
            Accessible.name: "Forgot password"
            hint: "Reset your password via email"
            enabled: !!step.flow && step.flow.canGoBack
            onClicked: step.flow.leaveLoginPassword(AuthFlow.ForgotPasswordEmail)
        }
    }
}
