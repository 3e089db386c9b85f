import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A text button of the steps' secondary ways: the mode switches, "Use
// different email", the resend button.
Button {
    id: button
    property color textColor: Theme.colors.primary
    property string hint: ""

    flat: true
    padding: 4
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    font: Typography.subheadline
    opacity: !enabled ? 0.6 : down ? 0.7 : 1.0
    Accessible.name: text
    Accessible.description: hint
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: SafeText {
        objectName: "linkButtonLabel"
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    background: Item {}
}
