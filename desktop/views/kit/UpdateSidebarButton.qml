import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sidebar's full-width row while a newer release is out: an arrow,
// "Update" and the new version in a pill. A click anywhere in the row,
// its gaps included, runs `updateAction` (a function; AbstractButton's own
// `action` is a Qt Action).
AbstractButton {
    id: button
    property string version
    property var updateAction: null

    leftPadding: 8
    rightPadding: 8
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    Accessible.name: "Update available, version " + version
    onClicked: if (typeof updateAction === "function") updateAction()

    contentItem: RowLayout {
        spacing: 8
        ThemeIcon {
            symbol: "arrow.down.circle.fill"
            size: 16
            color: Theme.colors.primary
            Accessible.ignored: true
            Layout.preferredWidth: 20
            Layout.alignment: Qt.AlignVCenter
            fillMode: Image.Pad
        }
        SafeText {
            objectName: "updateWord"
            text: "Update"
            font: button.font
            color: Theme.colors.text
            maximumLineCount: 1
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "versionPill"
            implicitWidth: versionText.implicitWidth + 16
            implicitHeight: versionText.implicitHeight + 8
            radius: height / 2
            color: Theme.colors.primary
            Layout.alignment: Qt.AlignVCenter
            SafeText {
                id: versionText
                objectName: "versionText"
                anchors.centerIn: parent
                text: "v" + button.version
                font: Typography.face("Inter-SemiBold", 11)
                color: Theme.colors.buttonText
            }
        }
    }
    background: Item {}
}
