import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// A window with nothing to show yet: a symbol, a title and what to do.
ColumnLayout {
    property string symbol
    property string title
    property string message

    spacing: 12
    ThemeIcon {
        symbol: parent.symbol
        size: 48
        color: Theme.colors.textSecondary
        Layout.alignment: Qt.AlignHCenter
    }
    SafeText {
        objectName: "placeholderTitle"
        text: parent.title
        color: Theme.colors.text
        font: Typography.headline
        Layout.alignment: Qt.AlignHCenter
    }
    SafeText {
        objectName: "placeholderMessage"
        text: parent.message
        color: Theme.colors.textSecondary
        font: Typography.subheadline
        // A long message wraps within the width the window gives.
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignHCenter
    }
}
