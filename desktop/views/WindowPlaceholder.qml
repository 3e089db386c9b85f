import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A window with nothing to show yet: a symbol, a title and what to do.
ColumnLayout {
    property string symbol
    property string title
    property string message

    spacing: 12
    Image {
        source: icons.url(symbol)
        sourceSize.width: 48
        sourceSize.height: 48
        Layout.alignment: Qt.AlignHCenter
        opacity: 0.6
    }
    Label {
        objectName: "placeholderTitle"
        text: title
        font.family: "Inter"
        font.pixelSize: 17
        font.weight: Font.DemiBold
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        objectName: "placeholderMessage"
        text: message
        font.family: "Inter"
        font.pixelSize: 15
        opacity: 0.7
        Layout.alignment: Qt.AlignHCenter
    }
}
