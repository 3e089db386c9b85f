import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// Before the first sign-in or sign-up on this computer: both documents
// ticked, then the flow goes on where it was going.
ColumnLayout {
    id: step
    property AuthFlow flow

    spacing: 16

    function focusField() { termsRow.forceActiveFocus() }

    ColumnLayout {
        objectName: "termsCheckboxes"
        spacing: 4
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.fillWidth: true
        AuthCheckboxRow {
            id: termsRow
            objectName: "termsRow"
            title: "Terms of Service"
            checked: !!step.flow && step.flow.tosAccepted
            linkEnabled: !!step.flow && step.flow.termsOfServiceLinkEnabled
            onClicked: step.flow.tosAccepted = !step.flow.tosAccepted
            onOpenDocument: step.flow.openTermsOfService()
        }
        AuthCheckboxRow {
            objectName: "privacyRow"
            title: "Privacy Policy"
            checked: !!step.flow && step.flow.privacyAccepted
            linkEnabled: !!step.flow && step.flow.privacyPolicyLinkEnabled
            onClicked: step.flow.privacyAccepted = !step.flow.privacyAccepted
            onOpenDocument: step.flow.openPrivacyPolicy()
        }
    }

    AuthPrimaryButton {
        objectName: "acceptTermsButton"
        Layout.fillWidth: true
        text: "Continue"
        busy: !!step.flow && step.flow.isLoading && step.flow.isSignup
        busyText: "Sending verification code"
        enabled: !!step.flow && step.flow.tosAccepted && step.flow.privacyAccepted && !step.flow.isLoading
        hint: "Accept terms and continue"
        onClicked: step.flow.acceptTerms()
    }

    SafeText {
        text: "You can review these documents at any time in Settings"
        font: Typography.caption
        color: Theme.colors.textTertiary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
