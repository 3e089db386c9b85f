import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One pending ping: a click opens its answer sheet, the cross dismisses
// it. An expired ping is dimmed and takes neither. Tab reaches the row and
// then its cross; Space or Return presses what has the keys.
AbstractButton {
    id: row
    // A PingWindowState, and the row it gives for this ping (id, message,
    // timeText, expired, enabled, accessibleText, accessibleHint,
    // isDismissing).
    property var window: null
    property var entry: ({})

    readonly property bool expired: entry.expired === true

    enabled: entry.enabled === true
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    hoverEnabled: true
    implicitHeight: Math.max(44, content.implicitHeight + 16)
    opacity: expired ? 0.6 : 1.0
    onClicked: if (row.window) row.window.openNotification(row.entry.id)

    Accessible.role: Accessible.Button
    Accessible.name: entry.accessibleText !== undefined ? entry.accessibleText : ""
    Accessible.description: entry.accessibleHint !== undefined ? entry.accessibleHint : ""

    contentItem: Item {}
    background: Rectangle {
        color: row.down ? Theme.colors.backgroundSecondary : "transparent"
        FocusRing { target: row; anchors.margins: 0; radius: 6 }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 8
            color: Theme.colors.backgroundSecondary
            Accessible.ignored: true
            ThemeIcon {
                objectName: "rowBell"
                anchors.centerIn: parent
                symbol: "bell.fill"
                size: 22
                color: row.expired ? Theme.colors.textTertiary : Theme.colors.primary
            }
        }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SafeText {
                objectName: "rowMessage"
                text: row.entry.message !== undefined ? row.entry.message : ""
                color: row.expired ? Theme.colors.textTertiary : Theme.colors.text
                font: Typography.headline
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "rowTime"
                text: row.entry.timeText !== undefined ? row.entry.timeText : ""
                color: row.expired ? Theme.colors.error : Theme.colors.textSecondary
                font: Typography.caption
                Layout.fillWidth: true
            }
        }

        ToolButton {
            id: dismissButton
            objectName: "rowDismissButton"
            readonly property bool dismissing: row.entry.isDismissing === true
            flat: true
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            enabled: !dismissing
            implicitWidth: 32
            implicitHeight: 32
            Accessible.name: row.window ? row.window.dismissAccessibleText : ""
            onClicked: if (row.window) row.window.dismissNotification(row.entry.id)
            contentItem: Item {
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: dismissButton.dismissing
                    running: visible
                    implicitWidth: 18
                    implicitHeight: 18
                    palette.dark: Theme.colors.primary
                    palette.text: Theme.colors.primary
                }
                ThemeIcon {
                    anchors.centerIn: parent
                    visible: !dismissButton.dismissing
                    symbol: "xmark.circle.fill"
                    size: 18
                    color: Theme.colors.textTertiary
                }
            }
            background: Item {
                FocusRing { target: dismissButton }
            }
        }
    }
}
