import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A dialog's action button: "primary" for its main action, "secondary" for
// the others. It keeps the font around it; while pressed the whole button,
// border included, is drawn at 85 %.
Button {
    id: button
    property string variant: "secondary"

    readonly property bool isPrimary: variant === "primary"
    readonly property color labelColor: isPrimary
        ? (enabled ? Theme.colors.buttonText : Theme.colors.textTertiary)
        : (enabled ? Theme.colors.text : Theme.colors.textSecondary)
    readonly property color fillColor: isPrimary && enabled ? Theme.colors.primary
        : isPrimary ? Theme.colors.backgroundTertiary : Theme.colors.backgroundSecondary

    leftPadding: 8
    rightPadding: 8
    // A text too long for the width it is given wraps, with room above
    // and below its lines.
    readonly property bool wrapped: label.lineCount > 1
    topPadding: wrapped ? 6 : 0
    bottomPadding: wrapped ? 6 : 0
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    opacity: down ? 0.85 : 1.0
    // Return acts as Space does for the button that has the keys (this Qt's
    // AbstractButton has no click(), so the signal is sent as a click sends it).
    // Off where a Return must answer nothing (a ping's yes or no): the key is
    // then taken and does nothing.
    property bool clicksOnReturn: true
    Keys.onReturnPressed: if (clicksOnReturn) button.clicked()
    Keys.onEnterPressed: if (clicksOnReturn) button.clicked()
    // A button that opens a window of its own (a file or folder picker):
    // pressed, it hands the keys to this item (its dialog's scope), so that
    // back in this window Return and Escape answer the dialog and never
    // open that window again. Null: the keys stay with the button.
    property Item keysBackTo: null
    onClicked: {
        if (!button.keysBackTo) return
        button.focus = false
        button.keysBackTo.forceActiveFocus()
    }

    contentItem: SafeText {
        id: label
        objectName: "dialogButtonLabel"
        text: button.text
        font: button.font
        color: button.labelColor
        wrapMode: Text.Wrap
        horizontalAlignment: button.wrapped ? Text.AlignLeft : Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        implicitHeight: 28
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: button.fillColor
        }
        Rectangle {
            objectName: "dialogButtonBorder"
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.border
            opacity: button.enabled ? 1.0 : 0.6
        }
        Rectangle {
            objectName: "dialogButtonFocusRing"
            anchors.fill: parent
            anchors.margins: -2
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: Theme.colors.primary
            visible: button.activeFocus
        }
    }
}
