import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A step's main button, as wide as the step: its look follows `enabled`
// alone, so looking disabled and refusing clicks always agree. While
// `busy`, a small spinner named `busyText` comes before the label.
Button {
    id: button
    property bool busy: false
    property string busyText: ""
    property string hint: ""

    readonly property color labelColor: enabled ? Theme.colors.buttonText : Theme.colors.textSecondary

    topPadding: 12
    bottomPadding: 12
    leftPadding: 16
    rightPadding: 16
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    font: Typography.headline
    opacity: down ? 0.8 : 1.0
    Accessible.name: text
    Accessible.description: hint

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                objectName: "primaryButtonSpinner"
                visible: button.busy
                running: visible
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                palette.dark: button.labelColor
                palette.text: button.labelColor
                Accessible.name: button.busyText
            }
            SafeText {
                objectName: "primaryButtonLabel"
                text: button.text
                font: button.font
                color: button.labelColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        objectName: "primaryButtonFill"
        radius: 12
        color: button.enabled ? Theme.colors.primary : Theme.colors.backgroundTertiary
    }
}
