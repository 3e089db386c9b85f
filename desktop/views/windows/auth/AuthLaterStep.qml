import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// The password steps, which this version does not have yet: says so and
// leads back to the address.
ColumnLayout {
    id: step
    property AuthFlow flow

    spacing: 16

    function focusField() { backButton.forceActiveFocus() }

    SafeText {
        objectName: "laterMessage"
        text: step.flow && step.flow.isSignup ? "Creating an account with a password is not available yet."
                                              : "Signing in with a password is not available yet."
        font: Typography.subheadline
        color: Theme.colors.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    AuthLinkButton {
        id: backButton
        objectName: "laterBackButton"
        text: "Use different email"
        hint: "Go back to enter a different email address"
        enabled: !!step.flow && step.flow.canGoBack
        Layout.alignment: Qt.AlignHCenter
        onClicked: step.flow.goBackToStep(AuthFlow.Email)
    }
}
