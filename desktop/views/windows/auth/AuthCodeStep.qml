import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// The six digits e-mailed to the address: the sixth verifies by itself, as
// do Verify and Return; a new code once the countdown has run out.
ColumnLayout {
    id: step
    property AuthFlow flow

    readonly property bool complete: !!flow && flow.otpCode.length === 6
    readonly property bool loading: !!flow && flow.isLoading
    readonly property int cooldown: flow ? flow.resendCooldown : 0

    spacing: 16

    function focusField() { codeField.forceActiveFocus() }

    SafeText {
        objectName: "codeEmail"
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
            text: "Verification Code"
            font: Typography.subheadlineMedium
            color: Theme.colors.text
        }
        AuthField {
            id: codeField
            objectName: "codeField"
            Layout.fillWidth: true
            font: Typography.title2
            horizontalAlignment: TextInput.AlignHCenter
            placeholderText: "000000"
            text: step.flow ? step.flow.otpCode : ""
            enabled: !step.loading
            inputMethodHints: Qt.ImhDigitsOnly
            Accessible.name: "Verification code"
            Accessible.description: "Enter the 6-digit code sent to your email"
            // Every change, typed or pasted; the filter writes back what it keeps.
            onTextEdited: if (step.flow) step.flow.handleCodeChange(text)
            onAccepted: if (step.flow) step.flow.submitCode()
        }
    }

    AuthPrimaryButton {
        objectName: "verifyButton"
        Layout.fillWidth: true
        text: "Verify"
        busy: step.loading
        busyText: "Verifying code"
        enabled: step.complete && !step.loading
        hint: "Verify your email with the code"
        onClicked: step.flow.verifyCode()
    }

    RowLayout {
        spacing: 16
        Layout.alignment: Qt.AlignHCenter
        AuthLinkButton {
            objectName: "useDifferentEmailButton"
            text: "Use different email"
            hint: "Go back to enter a different email address"
            enabled: !!step.flow && step.flow.canGoBack
            onClicked: step.flow.useDifferentEmailFromCode()
        }
        AuthLinkButton {
            objectName: "resendButton"
            text: step.cooldown < 1 ? "Resend code" : "Resend (" + step.cooldown + "s)"
            textColor: step.cooldown < 1 ? Theme.colors.primary : Theme.colors.textTertiary
            enabled: step.cooldown <= 0 && !step.loading
            Accessible.name: step.cooldown < 1 ? "Resend verification code"
                                               : "Resend code available in " + step.cooldown
                                                 + (step.cooldown === 1 ? " second" : " seconds")
            hint: "Request a new verification code"
            onClicked: step.flow.resendCode()
        }
    }
}
