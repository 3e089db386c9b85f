import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Sync pane: the unresolved conflicts, the Marblewick Cloud account and
// its sync, the GitHub link, and the local Git back end's remote and
// branch. Everything it shows and does is its controller's; the pane stack
// calls the controller's appear().
SettingsFormPane {
    id: pane
    objectName: "syncSettingsPane"

    // A SyncPaneController, or a test's stand-in with the same members.
    property var controller: null
    readonly property bool connected: controller !== null && controller.isCloudConnected
    readonly property bool syncOn: connected && controller.isSyncEnabled
    readonly property int conflictCount: controller ? controller.conflictCount : 0
    readonly property alias syncConfirmation: syncConfirmation
    readonly property alias gitHubSection: gitHubSection

    // Back from the conflict screen, the counts are read again.
    Connections {
        target: typeof contentView !== "undefined" ? contentView : null
        ignoreUnknownSignals: true
        function onShowConflictResolutionChanged() {
            if (pane.visible && pane.controller && !contentView.showConflictResolution) pane.controller.appear()
        }
    }

    SettingsSection {
        title: "Sync Conflicts"
        SettingsValueRow {
            objectName: "syncConflictsRow"
            label: "Unresolved Conflicts"
            SafeText {
                objectName: "syncNoConflicts"
                visible: pane.conflictCount === 0
                text: "None"
                color: Theme.colors.textSecondary
                font: Typography.body
            }
            CountBadge {
                objectName: "syncConflictBadge"
                visible: pane.conflictCount > 0
                count: pane.conflictCount
                fill: Theme.colors.error
            }
        }
        DialogButton {
            objectName: "resolveConflictsButton"
            visible: pane.conflictCount > 0
            text: "Resolve Conflicts"
            font: Typography.body
            Layout.alignment: Qt.AlignLeft
            onClicked: pane.controller.openConflicts()
        }
    }

    SettingsSection {
        title: "Marblewick Cloud"

        ColumnLayout {
            objectName: "cloudSyncGroup"
            visible: pane.connected
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SettingsIcon {
                    systemName: "icloud"
                    Layout.alignment: Qt.AlignVCenter
                }
                SafeText {
                    text: "Cloud Sync"
                    color: Theme.colors.text
                    font: Typography.body
                    Layout.alignment: Qt.AlignVCenter
                }
                Item { Layout.fillWidth: true }
                Switch {
                    id: cloudSyncSwitch
                    objectName: "cloudSyncSwitch"
                    // The stored value, whatever the user's hand did: a flip
                    // only asks, and the answer comes back through this.
                    readonly property bool value: pane.controller ? pane.controller.isSyncEnabled : false
                    checked: value
                    onValueChanged: checked = value
                    enabled: pane.controller !== null && !pane.controller.isSavingSyncSetting
                    Accessible.name: "Cloud Sync"
                    onToggled: {
                        const asked = checked
                        checked = Qt.binding(function() { return cloudSyncSwitch.value })
                        pane.controller.requestSyncEnabled(asked)
                    }
                }
            }
            SettingsCaption { text: "Sync notes across all your devices." }
            SettingsCaption {
                objectName: "cloudSyncError"
                isError: true
                visible: pane.controller !== null && pane.controller.hasSyncSettingError
                text: pane.controller ? pane.controller.syncSettingError : ""
            }
        }

        SettingsValueRow {
            objectName: "lastSyncRow"
            visible: pane.syncOn && pane.controller.hasLastSync
            label: "Last Sync"
            value: pane.controller ? pane.controller.lastSyncText : ""
        }
        SettingsCaption {
            objectName: "lastSyncError"
            isError: true
            visible: pane.syncOn && pane.controller.hasLastSyncError
            text: pane.controller ? pane.controller.lastSyncError : ""
        }
        RowLayout {
            objectName: "syncNowRow"
            visible: pane.syncOn
            Layout.fillWidth: true
            spacing: 8
            DialogButton {
                objectName: "syncNowButton"
                text: "Sync Now"
                font: Typography.body
                enabled: pane.controller !== null && pane.controller.canSyncNow
                onClicked: pane.controller.syncNow()
            }
            Item { Layout.fillWidth: true }
            SettingsBusyIndicator {
                objectName: "syncingIndicator"
                visible: pane.controller !== null && pane.controller.isSyncing
            }
        }

        SettingsValueRow {
            objectName: "cloudStatusRow"
            label: "Status"
            Rectangle {
                visible: pane.connected
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: Theme.colors.primary
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                objectName: "cloudSignedIn"
                visible: pane.connected
                text: "Signed In"
                color: Theme.colors.primary
                font: Typography.body
            }
            SafeText {
                objectName: "cloudNotSignedIn"
                visible: !pane.connected
                text: "Not Signed In"
                color: Theme.colors.textSecondary
                font: Typography.body
            }
        }
        SettingsValueRow {
            objectName: "cloudAccountRow"
            visible: pane.connected && pane.controller.hasCloudEmail
            label: "Account"
            value: pane.controller ? pane.controller.cloudEmail : ""
        }
        SettingsCaption { text: "Sync your notes across devices with Marblewick Cloud." }
    }

    GitHubSyncSection {
        id: gitHubSection
        link: pane.controller ? pane.controller.github : null
    }

    SettingsSection {
        title: "Local Git Backend"

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            SettingsCaption { text: "Remote" }
            DialogTextField {
                objectName: "localGitRemoteField"
                placeholderText: "origin"
                text: pane.controller ? pane.controller.localGitRemote : ""
                Layout.fillWidth: true
                Accessible.name: "Remote"
                onTextEdited: pane.controller.localGitRemote = text
                onAccepted: pane.controller.saveLocalGitSettings()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            SettingsCaption { text: "Branch" }
            DialogTextField {
                objectName: "localGitBranchField"
                placeholderText: "main"
                text: pane.controller ? pane.controller.localGitBranch : ""
                Layout.fillWidth: true
                Accessible.name: "Branch"
                onTextEdited: pane.controller.localGitBranch = text
                onAccepted: pane.controller.saveLocalGitSettings()
            }
        }
        SettingsCaption {
            objectName: "localGitError"
            isError: true
            visible: pane.controller !== null && pane.controller.hasGitSettingsError
            text: pane.controller ? pane.controller.gitSettingsError : ""
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            DialogButton {
                objectName: "localGitSaveButton"
                text: "Save"
                font: Typography.body
                enabled: pane.controller !== null && !pane.controller.isSavingGitSettings
                onClicked: pane.controller.saveLocalGitSettings()
            }
            Item { Layout.fillWidth: true }
            SettingsBusyIndicator {
                objectName: "localGitSavingIndicator"
                visible: pane.controller !== null && pane.controller.isSavingGitSettings
            }
        }
        SettingsCaption { text: "Configure the remote and branch for local Git sync." }
    }

    // A user's flip of Cloud Sync, asked before anything is stored.
    MessageAlert {
        id: syncConfirmation
        objectName: "syncConfirmationAlert"
        title: pane.controller ? pane.controller.syncConfirmationTitle : ""
        message: pane.controller ? pane.controller.syncConfirmationMessage : ""
        shown: pane.controller !== null && pane.controller.showSyncConfirmation
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel" },
            { name: "Confirm", text: pane.controller ? pane.controller.syncConfirmationAction : "", role: "default",
              action: function() { if (pane.controller) pane.controller.confirmSyncChange() } }
        ]
        // Closed any other way than by its action: the question is dropped.
        onClosed: if (pane.controller && pane.controller.showSyncConfirmation) pane.controller.cancelSyncChange()
    }
}
