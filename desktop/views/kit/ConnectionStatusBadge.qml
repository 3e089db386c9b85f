import QtQuick
import Marblewick.Kit

// A dot and a word: whether the application reaches the cloud.
Row {
    id: badge
    property bool isConnected: false

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: isConnected ? "Connected to cloud" : "Offline"

    Rectangle {
        objectName: "connectionDot"
        width: 8
        height: 8
        radius: 4
        color: badge.isConnected ? Theme.colors.success : Theme.colors.error
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    SafeText {
        objectName: "connectionWord"
        text: badge.isConnected ? "Connected" : "Offline"
        font: Typography.caption
        color: Theme.colors.textSecondary
        anchors.verticalCenter: parent.verticalCenter
    }
}
