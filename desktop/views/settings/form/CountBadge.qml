import QtQuick
import Marblewick.Kit

// A count in a capsule of the given colour.
Rectangle {
    id: badge

    property int count: 0
    property color fill: Theme.colors.primary

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: badge.fill

    SafeText {
        id: label
        objectName: "countBadgeText"
        anchors.centerIn: parent
        text: String(badge.count)
        color: Theme.colors.buttonText
        font: Typography.captionMedium
    }
}
