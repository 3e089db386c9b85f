import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Auth

// The sign-in screen: the logo, the product word and what the current step
// asks, the step itself at most 300 wide, and the one message line under
// it. Everything it shows and does is the flow's; the screen going away
// stops the countdown and wipes what was typed.
Rectangle {
    id: screen
    property AuthFlow flow

    readonly property int stepWidth: 300

    color: Theme.colors.background

    Component.onDestruction: if (flow) flow.close()
    // Shown, the current step's field takes the keys.
    onVisibleChanged: if (visible) Qt.callLater(focusStep)
    Component.onCompleted: if (visible) Qt.callLater(focusStep)

    function focusStep() {
        if (visible && stepLoader.item && stepLoader.item.focusField) stepLoader.item.focusField()
    }

    // The step's content for each step.
    function componentFor(step) {
        switch (step) {
        case AuthFlow.Tos: return termsComponent
        case AuthFlow.Email: return emailComponent
        case AuthFlow.Password: return passwordComponent
        case AuthFlow.ConfirmPassword: return confirmPasswordComponent
        case AuthFlow.Otp: return codeComponent
        case AuthFlow.LoginPassword: return loginPasswordComponent
        case AuthFlow.ForgotPasswordEmail: return resetEmailComponent
        case AuthFlow.ForgotPasswordVerify: return resetCodeComponent
        case AuthFlow.ForgotPasswordNewPassword: return newPasswordComponent
        }
        return null
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            width: Math.min(screen.stepWidth + 48, scroller.width)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(24, (scroller.contentHeight - implicitHeight) / 2)
            spacing: 0

            ColumnLayout {
                objectName: "authHeader"
                spacing: 16
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 24
                ThemeIcon {
                    objectName: "authLogo"
                    provider: "kitimages"
                    symbol: "marblewick-logo"
                    size: 80
                    color: Theme.colors.primary
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Marblewick"
                }
                ColumnLayout {
                    spacing: 8
                    Layout.alignment: Qt.AlignHCenter
                    SafeText {
                        objectName: "productWord"
                        text: "marblewick"
                        font: Typography.largeTitle
                        color: Theme.colors.text
                        Layout.alignment: Qt.AlignHCenter
                        Accessible.role: Accessible.Heading
                    }
                    SafeText {
                        objectName: "stepSubtitle"
                        text: screen.flow ? screen.flow.subtitle : ""
                        font: Typography.subheadline
                        color: Theme.colors.textSecondary
                        Layout.alignment: Qt.AlignHCenter
                    }
                }
            }

            ColumnLayout {
                objectName: "stepBlock"
                spacing: 16
                Layout.fillWidth: true
                Layout.maximumWidth: screen.stepWidth + 48
                Layout.leftMargin: 24
                Layout.rightMargin: 24

                Loader {
                    id: stepLoader
                    objectName: "stepLoader"
                    Layout.fillWidth: true
                    sourceComponent: screen.flow ? screen.componentFor(screen.flow.step) : null
                    onLoaded: {
                        item.opacity = 0
                        appear.restart()
                        screen.focusStep()
                    }
                    NumberAnimation {
                        id: appear
                        target: stepLoader.item
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 300
                        easing.type: Easing.InOutQuad
                    }
                }

                SafeText {
                    objectName: "messageLine"
                    visible: !!screen.flow && screen.flow.hasError
                    text: screen.flow ? screen.flow.error : ""
                    font: Typography.footnote
                    color: screen.flow && screen.flow.isSuccessNotice ? Theme.colors.success : Theme.colors.error
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    Component { id: emailComponent; AuthEmailStep { flow: screen.flow } }
    Component { id: termsComponent; AuthTermsStep { flow: screen.flow } }
    Component { id: codeComponent; AuthCodeStep { flow: screen.flow } }
    Component { id: passwordComponent; AuthPasswordStep { flow: screen.flow } }
    Component { id: confirmPasswordComponent; AuthConfirmPasswordStep { flow: screen.flow } }
    Component { id: loginPasswordComponent; AuthLoginPasswordStep { flow: screen.flow } }
    Component { id: resetEmailComponent; AuthResetEmailStep { flow: screen.flow } }
    Component { id: resetCodeComponent; AuthResetCodeStep { flow: screen.flow } }
    Component { id: newPasswordComponent; AuthNewPasswordStep { flow: screen.flow } }
}
