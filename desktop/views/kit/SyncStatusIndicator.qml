import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// Cloud sync in one glyph: offline, syncing (with the pass's progress),
// changes waiting, or synced, with a badge while passes fail. Its sentence
// is the tooltip and what assistive tools read. A change of glyph
// cross-fades.
Item {
    id: indicator
    property bool isOnline: true
    property bool isSyncing: false
    property int pendingCount: 0
    // An invalid date: never synced.
    property date lastSyncTime
    // Undefined or null: absent.
    property var currentSyncIndex
    property var totalSyncCount
    property int consecutiveSyncFailures: 0
    property var lastSyncError
    readonly property string statusText: status.statusText
    readonly property alias toolTip: tip

    readonly property int glyphSize: Math.round(Typography.caption.pixelSize)
    readonly property color glyphColor: Theme.colors[status.glyphColor]

    implicitWidth: glyph.width
    implicitHeight: glyph.height
    Accessible.role: Accessible.StaticText
    Accessible.name: status.statusText

    SyncStatusModel {
        id: status
        isOnline: indicator.isOnline
        isSyncing: indicator.isSyncing
        pendingCount: indicator.pendingCount
        lastSyncTime: indicator.lastSyncTime
        currentSyncIndex: indicator.currentSyncIndex
        totalSyncCount: indicator.totalSyncCount
        consecutiveSyncFailures: indicator.consecutiveSyncFailures
        lastSyncError: indicator.lastSyncError
    }

    Item {
        id: glyph
        width: Math.max(offline.shown ? offline.implicitWidth : 0, syncing.shown ? syncing.implicitWidth : 0,
                        pending.shown ? pending.implicitWidth : 0, synced.shown ? synced.implicitWidth : 0)
        height: Math.max(indicator.glyphSize, syncing.shown ? syncing.implicitHeight : 0)

        Fading {
            id: offline
            objectName: "syncOffline"
            shown: status.glyphKind === "offline"
            implicitWidth: indicator.glyphSize
            anchors.verticalCenter: parent.verticalCenter
            ThemeIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "wifi.slash"
                size: indicator.glyphSize
                color: Theme.colors.textTertiary
            }
        }
        Fading {
            id: syncing
            objectName: "syncSyncing"
            shown: status.glyphKind === "syncing"
            implicitWidth: syncingRow.implicitWidth
            implicitHeight: syncingRow.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            Row {
                id: syncingRow
                spacing: 4
                BusyIndicator {
                    objectName: "syncSpinner"
                    running: syncing.visible
                    width: 16
                    height: 16
                    padding: 0
                    // Basic tints its spinner with dark, Fusion with text.
                    palette.dark: Theme.colors.primary
                    palette.text: Theme.colors.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
                SafeText {
                    objectName: "syncProgress"
                    visible: text !== ""
                    text: status.progressText
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Fading {
            id: pending
            objectName: "syncPending"
            shown: status.glyphKind === "pending"
            implicitWidth: pendingRow.implicitWidth
            anchors.verticalCenter: parent.verticalCenter
            Row {
                id: pendingRow
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                ThemeIcon {
                    objectName: "syncPendingSymbol"
                    symbol: "arrow.triangle.2.circlepath"
                    size: indicator.glyphSize
                    color: indicator.glyphColor
                    anchors.verticalCenter: parent.verticalCenter
                }
                SafeText {
                    objectName: "syncPendingCount"
                    text: status.pendingText
                    font: Typography.caption
                    color: indicator.glyphColor
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Fading {
            id: synced
            objectName: "syncSynced"
            shown: status.glyphKind === "synced"
            implicitWidth: indicator.glyphSize
            anchors.verticalCenter: parent.verticalCenter
            ThemeIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark.icloud"
                size: indicator.glyphSize
                color: Theme.colors.primary
            }
        }

        // Over the glyph's upper right corner, on a disc of the background.
        Item {
            objectName: "syncErrorBadge"
            visible: status.showsErrorBadge
            width: 11
            height: 11
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: -4
            anchors.topMargin: -4
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: Theme.colors.background
            }
            ThemeIcon {
                anchors.centerIn: parent
                symbol: status.errorBadgeSymbol
                size: Math.round(Typography.caption2.pixelSize)
                color: Theme.colors.error
            }
        }
    }

    HoverHandler { id: hover }
    SafeToolTip {
        id: tip
        visible: hover.hovered
        text: status.statusText
    }
}
