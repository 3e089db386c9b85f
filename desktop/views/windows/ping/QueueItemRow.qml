import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One queued auto-response: its message, how long it has left (moved on
// by the row's minute timer) and its remove button, which Tab reaches and
// Space or Return presses.
Item {
    id: queueRow
    // A QueueItemRowState.
    property var row: null

    // The text moves at each tick; its colour is read against the time of
    // drawing, so it turns before the text says "Expired".
    readonly property bool expiredAtDraw: {
        if (queueRow.row === null) return false
        void queueRow.row.expirationText
        return queueRow.row.expiredNow()
    }

    implicitHeight: Math.max(44, content.implicitHeight + 16)

    Accessible.role: Accessible.ListItem
    Accessible.name: row ? row.accessibleText : ""

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SafeText {
                objectName: "queueMessage"
                text: queueRow.row ? queueRow.row.message : ""
                color: Theme.colors.text
                font: Typography.body
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "queueExpiry"
                visible: queueRow.row !== null && queueRow.row.expirationText !== ""
                text: queueRow.row ? queueRow.row.expirationText : ""
                color: queueRow.expiredAtDraw ? Theme.colors.error : Theme.colors.textSecondary
                font: Typography.caption
                Layout.fillWidth: true
            }
        }

        ToolButton {
            id: removeButton
            objectName: "removeButton"
            readonly property bool deleting: queueRow.row !== null && queueRow.row.isDeleting
            flat: true
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            enabled: queueRow.row !== null && queueRow.row.removeEnabled
            implicitWidth: 32
            implicitHeight: 32
            Accessible.name: queueRow.row ? queueRow.row.removeAccessibleText : ""
            onClicked: queueRow.row.remove()
            contentItem: Item {
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: removeButton.deleting
                    running: visible
                    implicitWidth: 18
                    implicitHeight: 18
                    palette.dark: Theme.colors.primary
                    palette.text: Theme.colors.primary
                }
                ThemeIcon {
                    anchors.centerIn: parent
                    visible: !removeButton.deleting
                    symbol: "trash"
                    size: 18
                    color: Theme.colors.error
                }
            }
            background: Item {
                FocusRing { target: removeButton }
            }
        }
    }
}
