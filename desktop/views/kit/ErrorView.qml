import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// Stands in for a pane whose content failed to load: a warning, "Something
// went wrong" (or the caller's heading, where the failure is one it can
// name), the caller's sentence (Errors.sentence makes one of any error)
// and, when the caller can retry, "Try Again".
Fading {
    id: failed
    property string message
    property string title: ""
    // A function; none leaves no button.
    property var onRetry: null

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        spacing: 16

        ThemeIcon {
            objectName: "errorSymbol"
            symbol: "exclamationmark.triangle"
            size: 48
            color: Theme.colors.error
            Accessible.ignored: true
            Layout.alignment: Qt.AlignHCenter
        }
        ColumnLayout {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: failed.width - 48
            SafeText {
                objectName: "errorHeading"
                text: failed.title !== "" ? failed.title : "Something went wrong"
                font: Typography.headline
                color: Theme.colors.text
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "errorMessage"
                text: failed.message
                font: Typography.subheadline
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: failed.width - 48
            }
        }
        PlaceholderButton {
            objectName: "errorRetry"
            visible: typeof failed.onRetry === "function"
            text: "Try Again"
            symbol: "arrow.clockwise"
            onClicked: failed.onRetry()
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
