import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Sync pane's "GitHub Sync" section: the link's status and what can be
// done from it, the device code while GitHub waits for the user, the
// repository sheet and the disconnect alert. Everything is the link's.
SettingsSection {
    id: section
    objectName: "gitHubSyncSection"

    // A GitHubLinkController, or a test's stand-in with the same members.
    property var link: null
    readonly property string status: link ? link.status : "disconnected"
    readonly property string flowState: link && status === "disconnected" ? link.flowState : ""
    readonly property alias disconnectAlert: disconnectAlert
    readonly property alias configPopup: configPopup
    readonly property alias configLoader: configLoader

    title: "GitHub Sync"

    // Inside a row's layout: centred by it.
    component Dot: Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        Layout.alignment: Qt.AlignVCenter
    }

    SettingsValueRow {
        objectName: "gitHubStatusRow"
        label: "Status"
        Dot {
            visible: section.status === "connected" || section.status === "error"
            color: section.status === "error" ? Theme.colors.error : Theme.colors.primary
        }
        SettingsBusyIndicator {
            objectName: "gitHubConnectingIndicator"
            visible: section.status === "connecting"
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "gitHubStatusValue"
            text: section.status === "connected" ? "Connected"
                : section.status === "error" ? "Error"
                : section.status === "connecting" ? "Connecting..." : "Not Connected"
            color: section.status === "connected" ? Theme.colors.primary
                : section.status === "error" ? Theme.colors.error : Theme.colors.textSecondary
            font: Typography.body
        }
    }

    // Connected: the repository, and the way out.
    SettingsValueRow {
        objectName: "gitHubRepositoryRow"
        visible: section.status === "connected"
        label: "Repository"
        value: section.link ? section.link.repository : ""
    }
    SettingsValueRow {
        objectName: "gitHubBranchRow"
        visible: section.status === "connected"
        label: "Branch"
        value: section.link ? section.link.connectedBranch : ""
    }
    SettingsValueRow {
        objectName: "gitHubLastSyncRow"
        visible: section.status === "connected" && section.link.hasLastSync
        label: "Last Sync"
        value: section.link ? section.link.lastSync : ""
    }
    SettingsCaption {
        objectName: "gitHubDisconnectError"
        isError: true
        visible: section.status === "connected" && section.link.hasDisconnectError
        text: section.link ? section.link.disconnectError : ""
    }
    DialogButton {
        id: disconnectButton
        objectName: "gitHubDisconnectButton"
        visible: section.status === "connected"
        text: "Disconnect"
        font: Typography.body
        Layout.alignment: Qt.AlignLeft
        contentItem: SafeText {
            text: disconnectButton.text
            font: disconnectButton.font
            color: Theme.colors.error
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: section.link.requestDisconnect()
    }

    // Error: what the core said, and another try.
    SettingsCaption {
        objectName: "gitHubStatusMessage"
        isError: true
        visible: section.status === "error"
        text: section.link ? section.link.statusMessage : ""
    }
    DialogButton {
        objectName: "gitHubRetryButton"
        visible: section.status === "error"
        text: "Retry Connection"
        font: Typography.body
        Layout.alignment: Qt.AlignLeft
        onClicked: section.link.connectGitHub()
    }

    // Disconnected: the flow's rows, the first that applies.
    ColumnLayout {
        objectName: "gitHubCodeBlock"
        visible: section.flowState === "waiting" || section.flowState === "authorised"
        Layout.fillWidth: true
        spacing: 8
        SettingsCaption { text: "Enter this code on GitHub:" }
        RowLayout {
            spacing: 8
            Rectangle {
                implicitWidth: codeText.implicitWidth + 24
                implicitHeight: codeText.implicitHeight + 16
                radius: 6
                color: Theme.colors.backgroundSecondary
                border.width: 1
                border.color: Theme.colors.border
                SafeText {
                    id: codeText
                    objectName: "gitHubUserCode"
                    anchors.centerIn: parent
                    text: section.link ? section.link.userCode : ""
                    color: Theme.colors.text
                    font: Typography.code
                }
            }
            DialogButton {
                objectName: "gitHubCopyButton"
                text: section.link && section.link.justCopied ? "Copied!" : "Copy"
                font: Typography.caption
                onClicked: section.link.copyUserCode()
            }
        }
        RowLayout {
            objectName: "gitHubWaitingRow"
            visible: section.link !== null && section.link.isPolling
            spacing: 4
            SettingsBusyIndicator {}
            SettingsCaption {
                text: "Waiting for authorization..."
                Layout.fillWidth: false
            }
        }
        DialogButton {
            objectName: "gitHubCancelFlowButton"
            text: "Cancel"
            font: Typography.caption
            onClicked: section.link.cancelFlow()
        }
    }
    RowLayout {
        objectName: "gitHubStartingRow"
        visible: section.flowState === "starting"
        spacing: 4
        SettingsBusyIndicator {}
        SettingsCaption {
            text: "Starting authentication..."
            Layout.fillWidth: false
        }
    }
    ColumnLayout {
        objectName: "gitHubFailedBlock"
        visible: section.flowState === "failed"
        Layout.fillWidth: true
        spacing: 8
        SettingsCaption {
            objectName: "gitHubAuthError"
            isError: true
            text: section.link ? section.link.authError : ""
        }
        DialogButton {
            objectName: "gitHubTryAgainButton"
            text: "Try Again"
            font: Typography.caption
            onClicked: section.link.tryAgain()
        }
    }
    DialogButton {
        objectName: "gitHubConnectButton"
        visible: section.flowState === "idle"
        text: "Connect GitHub"
        font: Typography.body
        Layout.alignment: Qt.AlignLeft
        onClicked: section.link.connectGitHub()
    }

    SettingsCaption {
        objectName: "gitHubCaption"
        text: "Sync your notes to a private GitHub repository."
    }

    MessageAlert {
        id: disconnectAlert
        objectName: "gitHubDisconnectAlert"
        title: "Disconnect GitHub?"
        message: "Your notes will remain on your local machine but will no longer sync to GitHub."
        shown: section.link !== null && section.link.showDisconnectAlert
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel" },
            { name: "Disconnect", text: "Disconnect", role: "destructive",
              action: function() { section.link.confirmDisconnect() } }
        ]
        onClosed: if (section.link && section.link.showDisconnectAlert) section.link.showDisconnectAlert = false
    }

    // The repository sheet over the window while the link asks for it; a
    // new sheet for each showing.
    Popup {
        id: configPopup
        objectName: "gitHubConfigPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: null
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        visible: section.link !== null && section.link.showConfigSheet
        contentItem: Loader {
            id: configLoader
            objectName: "gitHubConfigLoader"
            active: configPopup.visible
            focus: true
            sourceComponent: GitHubConfigSheet {
                focus: true
                repoOwner: section.link ? section.link.repoOwner : ""
                repoName: section.link ? section.link.repoName : ""
                branch: section.link ? section.link.branch : ""
                busy: section.link !== null && section.link.isSavingConfig
                onRepoOwnerEdited: (text) => { section.link.repoOwner = text }
                onRepoNameEdited: (text) => { section.link.repoName = text }
                onBranchEdited: (text) => { section.link.branch = text }
                onSave: section.link.saveConfig()
                onDismiss: section.link.dismissConfig()
            }
        }
    }
}
