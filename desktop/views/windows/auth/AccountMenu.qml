import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The account's place in the window's bar: the avatar, which opens the
// settings, while someone is signed in; "Sign In" while nobody is.
Item {
    id: menu
    // The signed-in address; undefined or null while nobody is signed in.
    // An empty address still belongs to a session, so it shows the avatar.
    property var email: undefined
    property AvatarLoader avatarLoader: null
    readonly property bool signedIn: email !== undefined && email !== null

    signal settingsRequested()
    signal signInRequested()

    implicitWidth: signedIn ? avatarButton.implicitWidth : signInButton.implicitWidth
    implicitHeight: signedIn ? avatarButton.implicitHeight : signInButton.implicitHeight

    Button {
        id: avatarButton
        objectName: "accountAvatarButton"
        visible: menu.signedIn
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        padding: 0
        leftPadding: 8
        leftInset: 0
        rightInset: 0
        topInset: 0
        bottomInset: 0
        implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
        opacity: down ? 0.7 : 1.0
        Accessible.name: "Account settings"
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        onClicked: menu.settingsRequested()

        contentItem: AvatarImage {
            loader: menu.avatarLoader
            email: menu.signedIn ? String(menu.email) : ""
            size: 28
            Accessible.ignored: true
        }
        background: Item {}
    }

    Button {
        id: signInButton
        objectName: "accountSignInButton"
        visible: !menu.signedIn
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        padding: 4
        leftInset: 0
        rightInset: 0
        topInset: 0
        bottomInset: 0
        text: "Sign In"
        font: Typography.subheadline
        opacity: down ? 0.7 : 1.0
        Accessible.name: "Sign in to your account"
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        onClicked: menu.signInRequested()

        contentItem: RowLayout {
            spacing: 6
            ThemeIcon {
                symbol: "person.crop.circle"
                size: Math.round(signInButton.font.pixelSize * 1.2)
                color: Theme.colors.primary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                objectName: "accountSignInLabel"
                text: signInButton.text
                font: signInButton.font
                color: Theme.colors.primary
                Layout.alignment: Qt.AlignVCenter
            }
        }
        background: Item {}
    }
}
