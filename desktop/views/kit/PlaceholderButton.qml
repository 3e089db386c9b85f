import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The one action of a placeholder, filled with the theme's primary colour.
Button {
    id: button
    property string symbol

    font: Typography.bodyMedium
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    opacity: down ? 0.85 : 1.0

    contentItem: RowLayout {
        spacing: 6
        ThemeIcon {
            visible: button.symbol !== ""
            symbol: button.symbol
            size: 16
            color: Theme.colors.buttonText
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "placeholderButtonLabel"
            text: button.text
            font: button.font
            color: Theme.colors.buttonText
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Rectangle {
        radius: 6
        color: Theme.colors.primary
    }
}
