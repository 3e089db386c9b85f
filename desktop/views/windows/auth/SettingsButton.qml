import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The gear and "Settings", opening the settings.
AbstractButton {
    id: button
    signal tapped()

    text: "Settings"
    font: Typography.subheadline
    padding: 4
    leftPadding: 8
    rightPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    opacity: down ? 0.7 : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: "Settings"
    Accessible.description: "Opens settings"
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    onClicked: button.tapped()

    contentItem: RowLayout {
        spacing: 6
        ThemeIcon {
            symbol: "gearshape"
            size: 16
            color: Theme.colors.textSecondary
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "settingsButtonLabel"
            text: button.text
            font: button.font
            color: Theme.colors.text
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Item {}
}
