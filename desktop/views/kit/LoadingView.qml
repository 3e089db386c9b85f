import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// Stands in for a pane's content while it loads: a large spinner and, when
// given, what is loading. A screen reader names the spinner by
// `accessibleLabel` when given (a message may be shorter than it should
// hear), else by the message.
Fading {
    id: loading
    property string message
    property string accessibleLabel

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width)
        spacing: 16

        BusyIndicator {
            objectName: "loadingSpinner"
            // A hidden spinner that runs still draws every frame.
            running: loading.visible
            implicitWidth: 48
            implicitHeight: 48
            // Basic tints its spinner with dark, Fusion with text.
            palette.dark: Theme.colors.primary
            palette.text: Theme.colors.primary
            Accessible.name: loading.accessibleLabel !== "" ? loading.accessibleLabel
                                                            : loading.message === "" ? "Loading" : loading.message
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "loadingMessage"
            visible: loading.message !== ""
            text: loading.message
            font: Typography.subheadline
            color: Theme.colors.textSecondary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: loading.width
        }
    }
}
