import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sidebar's full-width "Pings" row: a bell, the word and, while pings
// wait for an answer, their count in a pill. A click anywhere in the row,
// its gaps included, runs the object's action.
AbstractButton {
    id: root
    // A PingSidebarButton object.
    property var button: null

    readonly property bool hasPending: button !== null && button.badgeVisible

    objectName: "pingSidebarButton"
    leftPadding: 8
    rightPadding: 8
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: button ? button.accessibleText : "Pings"
    onClicked: if (button) button.click()

    contentItem: RowLayout {
        spacing: 8
        ThemeIcon {
            objectName: "pingBell"
            symbol: "bell.badge.fill"
            size: 16
            color: root.hasPending ? Theme.colors.error : Theme.colors.textSecondary
            Accessible.ignored: true
            Layout.preferredWidth: 20
            Layout.alignment: Qt.AlignVCenter
            fillMode: Image.Pad
        }
        SafeText {
            objectName: "pingsLabel"
            text: root.button ? root.button.label : "Pings"
            font: root.font
            color: Theme.colors.text
            maximumLineCount: 1
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "pingBadge"
            visible: root.hasPending
            implicitWidth: badgeText.implicitWidth + 16
            implicitHeight: badgeText.implicitHeight + 8
            radius: height / 2
            color: Theme.colors.error
            Layout.alignment: Qt.AlignVCenter
            SafeText {
                id: badgeText
                objectName: "pingBadgeText"
                anchors.centerIn: parent
                text: root.button ? root.button.badgeText : ""
                font: Typography.face("Inter-SemiBold", 11)
                color: Theme.colors.buttonText
                Accessible.ignored: true
            }
        }
    }
    background: Item {}
}
