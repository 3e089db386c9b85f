import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One line of the mirror list: the status dot, the source's name over the
// target's folder, and the sync status. The list handles taps and draws
// the selection.
Item {
    id: row

    property string sourceFileName
    property string targetDirectory
    property bool mirrorEnabled: false
    property bool isSyncing: false
    property string lastError
    property bool hasError: false
    property bool hasSynced: false
    property string lastSyncedText

    // "error", "success" or "textTertiary".
    readonly property string statusRole: hasError ? "error" : mirrorEnabled ? "success" : "textTertiary"
    readonly property color statusColor: hasError ? Theme.colors.error
                                        : mirrorEnabled ? Theme.colors.success : Theme.colors.textTertiary

    implicitHeight: Math.max(28, content.implicitHeight + 8)
    implicitWidth: content.implicitWidth

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 12

        Rectangle {
            objectName: "statusDot"
            width: 8
            height: 8
            radius: 4
            color: row.statusColor
        }
        Rectangle {
            width: 32
            height: 32
            radius: 6
            color: Theme.colors.backgroundSecondary
            ThemeIcon {
                anchors.centerIn: parent
                symbol: "doc.on.doc"
                size: 20
                color: Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            SafeText {
                objectName: "sourceFileName"
                text: row.sourceFileName
                font: Typography.subheadline
                color: Theme.colors.text
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "targetDirectory"
                text: row.targetDirectory
                font: Typography.caption2
                color: Theme.colors.textTertiary
                maximumLineCount: 1
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            BusyIndicator {
                objectName: "syncingSpinner"
                visible: row.isSyncing
                running: visible
                implicitWidth: 16
                implicitHeight: 16
                Layout.alignment: Qt.AlignRight
            }
            SafeText {
                objectName: "statusTitle"
                visible: !row.isSyncing
                text: row.hasError ? "Error" : row.hasSynced ? "Synced" : "Never synced"
                font: Typography.caption
                color: row.hasError ? Theme.colors.error
                                    : row.hasSynced ? Theme.colors.textSecondary : Theme.colors.textTertiary
                Layout.alignment: Qt.AlignRight
            }
            SafeText {
                objectName: "statusDetail"
                visible: !row.isSyncing && (row.hasError || row.hasSynced)
                text: row.hasError ? row.lastError : row.lastSyncedText
                font: Typography.caption2
                color: Theme.colors.textTertiary
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.maximumWidth: 100
                Layout.alignment: Qt.AlignRight
            }
        }
    }
}
