import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The avatar that opens the account menu. Only the circle takes clicks, so
// the corners of its box never open the menu by surprise; it works with no
// address too, showing the person symbol.
AbstractButton {
    id: button
    property var email: undefined
    property AvatarLoader avatarLoader: null

    signal tapped()

    enabled: true
    padding: 0
    leftPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: down ? 0.7 : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: "Account"
    Accessible.description: "Opens account menu"
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    onClicked: button.tapped()

    containmentMask: QtObject {
        function contains(point: point): bool {
            const avatar = button.contentItem
            const radius = avatar.width / 2
            const dx = point.x - (avatar.x + radius)
            const dy = point.y - (avatar.y + avatar.height / 2)
            return dx * dx + dy * dy <= radius * radius
        }
    }

    contentItem: AvatarImage {
        loader: button.avatarLoader
        email: button.email === undefined || button.email === null ? "" : String(button.email)
        size: 28
        Accessible.ignored: true
    }
    background: Item {}
}
