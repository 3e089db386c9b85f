import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Mirrors

// The File Mirrors window over its model: the header with the count and
// New Mirror, the list beside the selected mirror's detail, the footer
// with Sync All Enabled and Close, the create sheet and the removal
// confirmation. Tab walks every control and mirror. N opens the sheet,
// Shift+S (and Return, while Sync All Enabled can be pressed and no control
// has the keys) syncs every enabled mirror;
// S, E and Delete act on the selected mirror and, with none selected,
// reach whatever has the focus. Escape closes the window.
FocusScope {
    id: view

    // The window's MirrorsWindowModel.
    property QtObject mirrors: null

    readonly property bool ready: mirrors !== null
    readonly property bool hasSelection: ready && mirrors.hasSelection
    readonly property bool modalOpen: ready && (mirrors.showCreateSheet || mirrors.showRemoveAlert)
    readonly property int mirrorCount: ready ? mirrors.mirrorCount : 0

    implicitWidth: 800
    implicitHeight: 500
    focus: true

    Component.onCompleted: if (ready) mirrors.appear()

    // Return belongs to the control Tab reached; only from the window
    // itself is it Sync All Enabled.
    Keys.onShortcutOverride: (event) => {
        event.accepted = (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                         && view.Window.activeFocusItem !== view
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Shortcut {
        objectName: "newMirrorShortcut"
        sequence: "N"
        context: Qt.WindowShortcut
        enabled: view.ready && !view.modalOpen
        onActivated: view.mirrors.openCreateSheet()
    }
    Shortcut {
        objectName: "syncAllShortcut"
        sequence: "Shift+S"
        context: Qt.WindowShortcut
        enabled: view.ready && !view.modalOpen
        onActivated: view.mirrors.syncAllEnabled()
    }
    Shortcut {
        objectName: "syncShortcut"
        sequence: "S"
        context: Qt.WindowShortcut
        enabled: view.hasSelection && !view.modalOpen
        onActivated: view.mirrors.syncSelected()
    }
    Shortcut {
        objectName: "toggleShortcut"
        sequence: "E"
        context: Qt.WindowShortcut
        enabled: view.hasSelection && !view.modalOpen
        onActivated: view.mirrors.toggleSelected()
    }
    Shortcut {
        objectName: "removeShortcut"
        sequences: ["Backspace", "Delete"]
        context: Qt.WindowShortcut
        enabled: view.hasSelection && !view.modalOpen
        onActivated: view.mirrors.askToRemoveSelected()
    }
    // Return is "Sync All Enabled" while it can be pressed.
    Shortcut {
        objectName: "syncAllDefaultShortcut"
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        enabled: view.ready && view.mirrors.canSyncAll && !view.modalOpen
        onActivated: view.mirrors.syncAllEnabled()
    }
    Shortcut {
        objectName: "closeShortcut"
        sequence: "Escape"
        context: Qt.WindowShortcut
        enabled: view.ready && !view.modalOpen
        onActivated: view.mirrors.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            ColumnLayout {
                spacing: 2
                SafeText { text: "File Mirrors"; font: Typography.headline; color: Theme.colors.text }
                SafeText { text: "One-way file sync"; font: Typography.caption; color: Theme.colors.textSecondary }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "countBadge"
                visible: view.mirrorCount > 0
                radius: height / 2
                color: Theme.colors.backgroundSecondary
                implicitWidth: badgeText.implicitWidth + 16
                implicitHeight: badgeText.implicitHeight + 8
                SafeText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: view.ready ? view.mirrors.countBadgeText : ""
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
            }
            DialogButton {
                objectName: "newMirrorButton"
                text: "+ New Mirror"
                onClicked: view.mirrors.openCreateSheet()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }

        // ---- the error banner: a failed operation with mirrors listed ----
        Rectangle {
            objectName: "errorBanner"
            visible: view.ready && view.mirrors.hasError && view.mirrorCount > 0
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 16
            color: Qt.rgba(Theme.colors.error.r, Theme.colors.error.g, Theme.colors.error.b, 0.15)
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: 8
                SafeText {
                    objectName: "errorBannerText"
                    text: view.ready ? view.mirrors.errorMessage : ""
                    font: Typography.caption
                    color: Theme.colors.error
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                DialogButton {
                    text: "Dismiss"
                    onClicked: view.mirrors.dismissError()
                }
            }
        }

        // ---- body ----
        ColumnLayout {
            objectName: "errorState"
            visible: view.ready && view.mirrors.showsErrorState
            spacing: 12
            Layout.fillWidth: true
            Layout.fillHeight: true
            Item { Layout.fillHeight: true }
            SafeText { text: "⚠"; font: Typography.largeTitle; color: Theme.colors.error; Layout.alignment: Qt.AlignHCenter; Accessible.ignored: true }
            SafeText { text: "Failed to load mirrors"; font: Typography.headline; color: Theme.colors.text; Layout.alignment: Qt.AlignHCenter }
            SafeText {
                objectName: "errorStateText"
                text: view.ready ? view.mirrors.errorMessage : ""
                font: Typography.caption
                color: Theme.colors.textSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            DialogButton {
                objectName: "retryButton"
                text: "Retry"
                Layout.alignment: Qt.AlignHCenter
                onClicked: view.mirrors.loadMirrors()
            }
            Item { Layout.fillHeight: true }
        }

        SplitView {
            objectName: "mirrorsSplit"
            visible: !(view.ready && view.mirrors.showsErrorState)
            orientation: Qt.Horizontal
            Layout.fillWidth: true
            Layout.fillHeight: true
            opacity: view.ready && view.mirrors.isLoading ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

            // ---- list pane ----
            Rectangle {
                SplitView.minimumWidth: 300
                SplitView.preferredWidth: 340
                color: Theme.colors.background
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        SafeText { text: "Mirrors"; font: Typography.subheadline; color: Theme.colors.textSecondary }
                        Item { Layout.fillWidth: true }
                        SafeText {
                            objectName: "listEnabledCount"
                            visible: view.mirrorCount > 0
                            text: (view.ready ? view.mirrors.enabledCount : 0) + " enabled"
                            font: Typography.caption
                            color: Theme.colors.textTertiary
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }
                    ColumnLayout {
                        objectName: "emptyList"
                        visible: view.mirrorCount === 0
                        spacing: 12
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Item { Layout.fillHeight: true }
                        SafeText { text: "⟳"; font: Typography.largeTitle; color: Theme.colors.textSecondary; Layout.alignment: Qt.AlignHCenter; Accessible.ignored: true }
                        SafeText { text: "No mirrors configured"; font: Typography.headline; color: Theme.colors.textSecondary; Layout.alignment: Qt.AlignHCenter }
                        SafeText { text: "Click \"New Mirror\" to create one"; font: Typography.caption; color: Theme.colors.textTertiary; Layout.alignment: Qt.AlignHCenter }
                        Item { Layout.fillHeight: true }
                    }
                    ListView {
                        id: list
                        objectName: "mirrorList"
                        visible: view.mirrorCount > 0
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: view.ready ? view.mirrors.mirrors : null
                        delegate: Rectangle {
                            id: entry
                            required property int index
                            required property string sourceFileName
                            required property string targetDirectory
                            required property bool mirrorEnabled
                            required property bool isSyncing
                            required property string lastError
                            required property bool hasError
                            required property bool hasSynced
                            required property string lastSyncedText
                            required property bool isSelected
                            objectName: "mirrorRow" + index
                            width: ListView.view.width
                            // Tab reaches each mirror; Space or Return picks it.
                            activeFocusOnTab: true
                            Accessible.role: Accessible.ListItem
                            Accessible.name: sourceFileName
                            Keys.onSpacePressed: view.mirrors.selectRow(entry.index)
                            Keys.onReturnPressed: view.mirrors.selectRow(entry.index)
                            Keys.onEnterPressed: view.mirrors.selectRow(entry.index)
                            onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)
                            FocusRing { anchors.margins: 0; radius: 6 }
                            implicitHeight: row.implicitHeight + 8
                            color: isSelected ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                        Theme.colors.primary.b, 0.2) : "transparent"
                            radius: 6
                            MirrorRow {
                                id: row
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                sourceFileName: entry.sourceFileName
                                targetDirectory: entry.targetDirectory
                                mirrorEnabled: entry.mirrorEnabled
                                isSyncing: entry.isSyncing
                                lastError: entry.lastError
                                hasError: entry.hasError
                                hasSynced: entry.hasSynced
                                lastSyncedText: entry.lastSyncedText
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: view.mirrors.selectRow(entry.index)
                            }
                        }
                    }
                }
            }

            // ---- detail pane ----
            Item {
                SplitView.minimumWidth: 400
                SplitView.fillWidth: true
                MirrorDetailView {
                    objectName: "mirrorDetail"
                    anchors.fill: parent
                    visible: view.hasSelection
                    sourceFileName: view.ready ? view.mirrors.selectedSourceFileName : ""
                    sourcePath: view.ready ? view.mirrors.selectedSourcePath : ""
                    targetFileName: view.ready ? view.mirrors.selectedTargetFileName : ""
                    targetPath: view.ready ? view.mirrors.selectedTargetPath : ""
                    mirrorEnabled: view.ready && view.mirrors.selectedEnabled
                    isSyncing: view.ready && view.mirrors.selectedIsSyncing
                    hasError: view.ready && view.mirrors.selectedHasError
                    lastError: view.ready ? view.mirrors.selectedLastError : ""
                    hasSynced: view.ready && view.mirrors.selectedHasSynced
                    lastSyncedText: view.ready ? view.mirrors.selectedLastSyncedText : ""
                    createdText: view.ready ? view.mirrors.selectedCreatedText : ""
                    onSyncRequested: view.mirrors.syncSelected()
                    onToggleRequested: view.mirrors.toggleSelected()
                    onRemoveRequested: view.mirrors.askToRemoveSelected()
                }
                ColumnLayout {
                    objectName: "detailPlaceholder"
                    visible: !view.hasSelection
                    anchors.fill: parent
                    spacing: 12
                    Item { Layout.fillHeight: true }
                    SafeText { text: "⟳"; font: Typography.largeTitle; color: Theme.colors.textSecondary; Layout.alignment: Qt.AlignHCenter; Accessible.ignored: true }
                    SafeText { text: "Select a mirror"; font: Typography.headline; color: Theme.colors.textSecondary; Layout.alignment: Qt.AlignHCenter }
                    SafeText { text: "Choose a mirror from the list to view details"; font: Typography.caption; color: Theme.colors.textTertiary; Layout.alignment: Qt.AlignHCenter }
                    Item { Layout.fillHeight: true }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }

        // ---- footer ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            ColumnLayout {
                spacing: 2
                SafeText {
                    objectName: "footerCount"
                    text: view.ready ? view.mirrors.enabledFooterText : ""
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                SafeText { text: "Press Shift+S to sync all, S to sync selected"; font: Typography.caption2; color: Theme.colors.textTertiary }
            }
            Item { Layout.fillWidth: true }
            DialogButton {
                objectName: "syncAllButton"
                text: "Sync All Enabled"
                enabled: view.ready && view.mirrors.canSyncAll
                onClicked: view.mirrors.syncAllEnabled()
            }
            DialogButton {
                objectName: "closeButton"
                text: "Close"
                onClicked: view.mirrors.close()
            }
        }
    }

    // ---- the create sheet ----
    Popup {
        id: createPopup
        objectName: "createSheetPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        // Within the window, 12 clear of its edges; the fields scroll.
        width: Math.min(500, parent ? parent.width - 24 : 500)
        height: Math.min(implicitContentHeight, parent ? parent.height - 24 : implicitContentHeight)
        closePolicy: Popup.NoAutoClose
        visible: view.ready && view.mirrors.showCreateSheet
        background: Item {}
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        contentItem: CreateMirrorSheet {
            objectName: "createSheet"
            focus: true
            model: view.ready ? view.mirrors.createSheet : null
        }
    }

    // ---- the removal confirmation ----
    AlertDialog {
        id: removeAlert
        objectName: "removeAlert"
        title: "Remove Mirror?"
        visible: view.ready && view.mirrors.showRemoveAlert
        closePolicy: Popup.CloseOnEscape
        width: 460
        // Escape is Cancel.
        onClosed: if (view.ready && view.mirrors.showRemoveAlert) view.mirrors.cancelRemoval()
        onOpened: takeKeys([{ item: removeCancel, role: "cancel" }, { item: removeOnly, role: "destructive" },
                            { item: removeAndDelete, role: "destructive" }])
        contentItem: ColumnLayout {
            spacing: 12
            SafeText {
                objectName: "removeAlertMessage"
                text: view.ready ? view.mirrors.removeAlertMessage : ""
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            DialogButton {
                id: removeCancel
                objectName: "removeCancelButton"
                text: "Cancel"
                Layout.fillWidth: true
                onClicked: view.mirrors.cancelRemoval()
            }
            DialogButton {
                id: removeOnly
                objectName: "removeOnlyButton"
                text: "Remove"
                Layout.fillWidth: true
                onClicked: view.mirrors.confirmRemoval(false)
            }
            DialogButton {
                id: removeAndDelete
                objectName: "removeAndDeleteButton"
                text: view.ready ? view.mirrors.removeAndDeleteLabel : "Remove & Delete Target"
                variant: "primary"
                Layout.fillWidth: true
                onClicked: view.mirrors.confirmRemoval(true)
            }
        }
    }
}
