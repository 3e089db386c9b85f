import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// The window's one error alert: "Retry" loads again, "Dismiss" (and
// Escape) only closes it.
FocusScope {
    id: alert
    // A PingWindowState.
    property var window: null

    implicitWidth: 260
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight
    focus: true

    Keys.onEscapePressed: (event) => {
        event.accepted = true
        alert.close()
    }

    function close() {
        if (alert.window) alert.window.showErrorAlert = false
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: Theme.colors.border
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        SafeText {
            objectName: "errorTitle"
            text: alert.window ? alert.window.errorTitle : ""
            color: Theme.colors.text
            font: Typography.headline
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "errorMessage"
            text: alert.window ? alert.window.errorAlertMessage : ""
            color: Theme.colors.text
            font: Typography.subheadline
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 4
            DialogButton {
                objectName: "alertDismissButton"
                text: alert.window ? alert.window.dismissText : ""
                variant: "secondary"
                font: Typography.subheadline
                Layout.fillWidth: true
                onClicked: alert.close()
            }
            DialogButton {
                objectName: "retryButton"
                text: alert.window ? alert.window.retryText : ""
                variant: "primary"
                // The alert opens on it.
                focus: true
                font: Typography.subheadline
                Layout.fillWidth: true
                onClicked: {
                    const window = alert.window
                    alert.close()
                    if (window) window.reload()
                }
            }
        }
    }
}
