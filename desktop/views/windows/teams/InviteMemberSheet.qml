import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet in which a manager types the address of a person to invite.
// The typed address and whether it may be sent live in the invite's state,
// which outlives the sheet (a refused invitation keeps its address); the
// sheet only shows them and asks. The caret stands in the field as soon as
// the sheet opens. Return sends when Invite would, Escape cancels. Open
// while `shown`; the team page closes it.
Popup {
    id: popup

    // The invite's state: { email, isInviteDisabled, invite(), cancel() }.
    property QtObject sheet: null
    property bool shown: false

    readonly property bool isInviteDisabled: !sheet || sheet.isInviteDisabled !== false

    function invite() { if (!isInviteDisabled) sheet.invite() }
    function cancel() { if (sheet) sheet.cancel() }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    z: 5
    padding: 16
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: emailField.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: FocusScope {
        implicitWidth: 320 - popup.leftPadding - popup.rightPadding
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                popup.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                popup.invite()
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 16

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    objectName: "inviteTitle"
                    text: "Invite Member"
                    font: Typography.subheadline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "inviteSubtitle"
                    text: "Enter the email address of the person you want to invite."
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }

            DialogTextField {
                id: emailField
                objectName: "inviteEmailField"
                focus: true
                text: popup.sheet ? popup.sheet.email : ""
                onTextEdited: if (popup.sheet) popup.sheet.email = text
                placeholderText: "Email"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                font: Typography.body
                Accessible.name: placeholderText
                Accessible.description: "Enter the email address of the person you want to invite."
                Layout.fillWidth: true
                // Once: the field would also hand the key on to the sheet.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        popup.invite()
                    }
                }
            }

            // Each button only as wide as its title.
            RowLayout {
                spacing: 8
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                DialogButton {
                    objectName: "inviteCancelButton"
                    text: "Cancel"
                    variant: "secondary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    onClicked: popup.cancel()
                }
                DialogButton {
                    objectName: "inviteSendButton"
                    text: "Invite"
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: !popup.isInviteDisabled
                    onClicked: popup.invite()
                }
            }
        }
    }
}
