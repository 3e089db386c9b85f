import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The whole window while another process holds the notebook: what holds it
// (the caller's text, shown as it came), Retry (Return) and Quit (Escape).
Rectangle {
    id: locked
    property string message
    signal retry()
    signal quit()

    color: Theme.colors.background
    // Hidden, it must not take the window's keys: Escape would quit.
    focus: visible
    Keys.enabled: visible
    Keys.onReturnPressed: retry()
    Keys.onEnterPressed: retry()
    Keys.onEscapePressed: quit()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 400)
        spacing: 24

        ThemeIcon {
            symbol: "lock.circle"
            size: 64
            color: Theme.colors.textTertiary
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "lockedTitle"
            text: "Marblewick is Already Open"
            color: Theme.colors.text
            font: Typography.title2
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "lockedMessage"
            text: locked.message
            color: Theme.colors.textSecondary
            font: Typography.body
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 400
        }
        RowLayout {
            spacing: 12
            Layout.topMargin: 12
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "lockedQuit"
                implicitWidth: 100
                text: "Quit"
                font: Typography.subheadline
                onClicked: locked.quit()
            }
            Button {
                objectName: "lockedRetry"
                implicitWidth: 100
                text: "Retry"
                font: Typography.subheadline
                highlighted: true
                palette.button: Theme.colors.primary
                palette.highlight: Theme.colors.primary
                palette.buttonText: Theme.colors.buttonText
                palette.highlightedText: Theme.colors.buttonText
                onClicked: locked.retry()
            }
        }
    }
}
