import QtQuick
import Marblewick.Kit

// The account's avatar in a circle of the given size: the picture from the
// avatar service once it loaded (unless the user turned avatars off), else
// the address's initials (the person symbol without an address).
Item {
    id: avatar
    // The application's AvatarLoader; none shows initials only.
    property AvatarLoader loader: null
    property string email
    property real size: 28
    readonly property bool hasPicture: avatarState.hasPicture
    readonly property string initials: avatarState.initials

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Avatar")

    AvatarModel {
        id: avatarState
        loader: avatar.loader
        email: avatar.email
        size: avatar.size
    }

    Rectangle {
        objectName: "avatarInitials"
        anchors.fill: parent
        radius: width / 2
        color: Theme.colors.backgroundTertiary
        visible: !avatarState.hasPicture && avatarState.initials !== ""

        SafeText {
            anchors.centerIn: parent
            text: avatarState.initials
            font.family: Typography.captionMedium.family
            font.weight: Font.Medium
            font.pixelSize: Math.max(1, Math.round(avatar.size * 0.4))
            color: Theme.colors.textSecondary
        }
    }
    ThemeIcon {
        objectName: "avatarSymbol"
        anchors.centerIn: parent
        visible: !avatarState.hasPicture && avatarState.initials === ""
        symbol: "person.circle.fill"
        size: Math.round(avatar.size)
        color: Theme.colors.textSecondary
    }
    AvatarPicture {
        objectName: "avatarPicture"
        anchors.fill: parent
        visible: avatarState.hasPicture
        image: avatarState.picture
    }
}
