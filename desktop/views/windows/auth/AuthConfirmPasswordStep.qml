import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// The new password once more: a differing one is outlined red as it is
// typed; a match goes on to the terms or straight to the code.
ColumnLayout {
    id: step
    property AuthFlow flow

    readonly property bool mismatch: !!flow && flow.showsPasswordMismatch
    readonly property bool loading: !!flow && flow.isLoading

    spacing: 16

    function focusField() { confirmField.forceActiveFocus() }

    SafeText {
        objectName: "confirmEmail"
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
            text: "Confirm Password"
            font: Typography.subheadlineMedium
            color: Theme.colors.text
        }
        AuthPasswordField {
            id: confirmField
            objectName: "confirmPasswordField"
            Layout.fillWidth: true
            text: step.flow ? step.flow.confirmPassword : ""
            enabled: !step.loading
            outlineColor: step.mismatch ? Theme.colors.error : Theme.colors.border
            Accessible.name: "Confirm password"
            Accessible.description: "Re-enter your password to confirm"
            onTextEdited: if (step.flow) step.flow.confirmPassword = text
        }
        SafeText {
            objectName: "passwordMismatch"
            visible: step.mismatch
            text: "Passwords do not match"
            font: Typography.caption
            color: Theme.colors.error
        }
    }

    AuthPrimaryButton {
        objectName: "confirmContinueButton"
        Layout.fillWidth: true
        text: "Continue"
        busy: step.loading
        busyText: "Processing"
        enabled: !!step.flow && step.flow.passwordsMatch && !step.loading
        hint: "Continue to accept terms of service"
        onClicked: step.flow.continueFromConfirmPassword()
    }

    AuthLinkButton {
        objectName: "goBackButton"
        text: "Go back"
        hint: "Go back to change your password"
        enabled: !!step.flow && step.flow.canGoBack
        Layout.alignment: Qt.AlignHCenter
        onClicked: step.flow.backToPasswordStep()
    }
}
