import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that shares one note into a shared workspace of one of the
// user's teams, over its own state: the team menu picks a team and the
// state loads its workspaces, the workspace menu picks one (or opens the
// New Workspace sheet), Share shares. The state says what to show, whether
// Share can run and what went wrong; for a note that does not sync it asks
// first whether to turn sync on. It loads when it opens, and the content
// fades in once the teams have answered. Return shares when Share would,
// Escape cancels. Open while `shown`; the presenter closes it.
Popup {
    id: popup

    // The sheet's state: { noteDisplayName, subtitle, teams, hasSelectedTeam,
    // selectedTeamId, teamMenuTitle, workspaces, selectedWorkspaceId,
    // workspaceMenuTitle, isLoadingWorkspaces, offersNewWorkspace,
    // hasLoaded, error, errorTitle, showErrorView, isSaving, shareTitle, canShare,
    // actionError, hasActionError, showNotSynced, showSyncOffer,
    // showCreateWorkspace, createSheet, load(), selectTeam(id),
    // selectWorkspace(id), share(), acceptSyncOffer(), declineSyncOffer(),
    // cancel(), openCreateWorkspace(), dismissCreateWorkspace() }.
    property QtObject sheet: null
    property bool shown: false

    readonly property bool hasLoaded: !!sheet && sheet.hasLoaded === true
    readonly property bool showsErrorView: !!sheet && sheet.showErrorView === true
    readonly property bool isSaving: !!sheet && sheet.isSaving === true
    readonly property bool canShare: !!sheet && sheet.canShare === true
    readonly property var teams: sheet && sheet.teams ? sheet.teams : []
    readonly property var workspaces: sheet && sheet.workspaces ? sheet.workspaces : []

    function share() { if (canShare) sheet.share() }
    function cancel() { if (sheet && !isSaving) sheet.cancel() }
    function offers(flag) { return !!sheet && sheet[flag] === true }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    z: 5
    padding: 0
    width: 280
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    // Each showing loads the teams afresh.
    onOpened: {
        keys.forceActiveFocus()
        if (sheet) sheet.load()
    }

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: FocusScope {
        id: keys
        objectName: "shareSheetContent"
        implicitWidth: 280
        implicitHeight: popup.showsErrorView ? 280 : popup.hasLoaded ? form.implicitHeight + 32 : 120
        focus: true
        clip: true
        opacity: popup.hasLoaded ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                popup.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                popup.share()
            }
        }

        BusyIndicator {
            objectName: "shareTeamsLoading"
            anchors.centerIn: parent
            visible: !popup.hasLoaded
            running: visible
            palette.dark: Theme.colors.primary
        }

        ErrorView {
            objectName: "shareErrorView"
            anchors.fill: parent
            shown: popup.showsErrorView
            title: popup.sheet && popup.sheet.errorTitle !== undefined ? popup.sheet.errorTitle : ""
            message: popup.sheet && popup.sheet.error !== undefined ? popup.sheet.error : ""
            // Signed out, a new load cannot help: no Try Again.
            onRetry: popup.sheet && popup.sheet.canRetry === false ? null
                     : function () { if (popup.sheet) popup.sheet.load() }
        }
        // The form's Cancel is gone with the form: the way out stays.
        DialogButton {
            objectName: "shareErrorCancelButton"
            visible: popup.showsErrorView
            text: "Cancel"
            variant: "secondary"
            font: Typography.subheadline
            focusPolicy: Qt.TabFocus
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            onClicked: popup.cancel()
        }

        ColumnLayout {
            id: form
            objectName: "shareForm"
            visible: popup.hasLoaded && !popup.showsErrorView
            anchors.fill: parent
            anchors.margins: 16
            spacing: 16

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    objectName: "shareTitle"
                    text: "Share to Team"
                    font: Typography.subheadline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "shareSubtitle"
                    text: popup.sheet && popup.sheet.subtitle !== undefined ? popup.sheet.subtitle : ""
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }

            // A workspace lists only notes that sync.
            SafeText {
                objectName: "shareNotSynced"
                visible: popup.offers("showNotSynced")
                text: "This note is not synced, so the team can't see it yet."
                font: Typography.caption
                color: Theme.colors.warning
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    text: "Team"
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                PullDownButton {
                    id: teamButton
                    objectName: "shareTeamMenuButton"
                    title: popup.sheet && popup.sheet.teamMenuTitle !== undefined ? popup.sheet.teamMenuTitle : ""
                    menu: teamMenu
                    Layout.fillWidth: true

                    ContextMenu {
                        id: teamMenu
                        // Over the sheet, which is a popup itself.
                        z: popup.z + 1
                        objectName: "shareTeamMenu"
                        y: teamButton.height
                        width: teamButton.width

                        ActionMenuItem {
                            objectName: "shareTeamItemNone"
                            title: "Select a team"
                            actionHandler: function () { if (popup.sheet) popup.sheet.selectTeam("") }
                        }
                        Instantiator {
                            model: popup.teams
                            delegate: ActionMenuItem {
                                required property var modelData
                                required property int index
                                objectName: "shareTeamItem" + index
                                title: String(modelData.name)
                                actionHandler: function () { if (popup.sheet) popup.sheet.selectTeam(String(modelData.id)) }
                            }
                            // After "Select a team".
                            onObjectAdded: (index, object) => teamMenu.insertItem(index + 1, object)
                            onObjectRemoved: (index, object) => teamMenu.removeItem(object)
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "shareWorkspaceBlock"
                visible: popup.offers("hasSelectedTeam")
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    text: "Workspace"
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                RowLayout {
                    objectName: "shareWorkspacesLoading"
                    visible: popup.offers("isLoadingWorkspaces")
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.minimumHeight: 28
                    BusyIndicator {
                        running: parent.visible
                        palette.dark: Theme.colors.primary
                        implicitWidth: 16
                        implicitHeight: 16
                        Layout.alignment: Qt.AlignVCenter
                    }
                    SafeText {
                        text: "Loading workspaces..."
                        font: Typography.caption
                        color: Theme.colors.textSecondary
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
                PullDownButton {
                    id: workspaceButton
                    objectName: "shareWorkspaceMenuButton"
                    visible: !popup.offers("isLoadingWorkspaces")
                    title: popup.sheet && popup.sheet.workspaceMenuTitle !== undefined
                           ? popup.sheet.workspaceMenuTitle : ""
                    menu: workspaceMenu
                    Layout.fillWidth: true

                    ContextMenu {
                        id: workspaceMenu
                        // Over the sheet, which is a popup itself.
                        z: popup.z + 1
                        objectName: "shareWorkspaceMenu"
                        y: workspaceButton.height
                        width: workspaceButton.width

                        ActionMenuItem {
                            objectName: "shareWorkspaceItemNone"
                            title: "Select a workspace"
                            actionHandler: function () { if (popup.sheet) popup.sheet.selectWorkspace("") }
                        }
                        Instantiator {
                            model: popup.workspaces
                            delegate: ActionMenuItem {
                                required property var modelData
                                required property int index
                                objectName: "shareWorkspaceItem" + index
                                title: String(modelData.name)
                                actionHandler: function () {
                                    if (popup.sheet) popup.sheet.selectWorkspace(String(modelData.id))
                                }
                            }
                            // Between "Select a workspace" and the separator.
                            onObjectAdded: (index, object) => workspaceMenu.insertItem(index + 1, object)
                            onObjectRemoved: (index, object) => workspaceMenu.removeItem(object)
                        }
                        ContextMenuSeparator {}
                        ActionMenuItem {
                            objectName: "shareNewWorkspaceItem"
                            title: "New Workspace…"
                            enabled: popup.offers("offersNewWorkspace")
                            actionHandler: function () { if (popup.sheet) popup.sheet.openCreateWorkspace() }
                        }
                    }
                }
            }

            SafeText {
                objectName: "shareActionError"
                visible: popup.offers("hasActionError")
                text: popup.sheet && popup.sheet.actionError !== undefined ? popup.sheet.actionError : ""
                font: Typography.caption
                color: Theme.colors.error
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.topMargin: 8
                DialogButton {
                    objectName: "shareCancelButton"
                    text: "Cancel"
                    variant: "secondary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: !popup.isSaving
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: popup.cancel()
                }
                DialogButton {
                    objectName: "shareButton"
                    text: popup.sheet && popup.sheet.shareTitle !== undefined ? popup.sheet.shareTitle : "Share"
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: popup.canShare
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: popup.share()
                }
            }
        }
    }

    // Before a note that does not sync is shared. Return answers Cancel:
    // uploading the note takes a deliberate click.
    MessageAlert {
        id: syncOffer
        objectName: "shareSyncOffer"
        property bool answered: false
        title: "Turn On Sync?"
        shown: popup.offers("showSyncOffer")
        message: "Sharing turns on sync for this note. Its content will be uploaded to the cloud."
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel",
              action: function () {
                  syncOffer.answered = true
                  if (popup.sheet) popup.sheet.declineSyncOffer()
              } },
            { name: "Accept", text: "Turn On Sync and Share", role: "accept",
              action: function () {
                  syncOffer.answered = true
                  if (popup.sheet) popup.sheet.acceptSyncOffer()
              } }
        ]
        onOpened: answered = false
        // Closed some other way: nothing is shared.
        onClosed: if (!answered && popup.offers("showSyncOffer")) popup.sheet.declineSyncOffer()
    }

    CreateSharedWorkspaceSheet {
        objectName: "shareCreateWorkspaceSheet"
        z: popup.z + 1
        sheet: popup.sheet && popup.sheet.createSheet ? popup.sheet.createSheet : null
        shown: popup.offers("showCreateWorkspace") && !!popup.sheet.createSheet
        // Gone from under the sheet while it still showed: the creation is over.
        onClosed: if (popup.offers("showCreateWorkspace")) popup.sheet.dismissCreateWorkspace()
    }

    // A pull-down menu's label: the pick, and the up-and-down chevrons, on
    // a rounded field; pressing anywhere on it opens `menu` below it.
    component PullDownButton: Button {
        id: pull
        property string title
        property Menu menu: null

        flat: true
        // Tab reaches it; Space or Return opens the menu.
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: pull.clicked()
        Keys.onEnterPressed: pull.clicked()
        leftPadding: 8
        rightPadding: 8
        topPadding: 0
        bottomPadding: 0
        leftInset: 0
        rightInset: 0
        topInset: 0
        bottomInset: 0
        implicitHeight: Math.max(28, implicitContentHeight)
        Accessible.name: title
        onClicked: if (menu) menu.open()

        contentItem: RowLayout {
            SafeText {
                objectName: "pullDownTitle"
                text: pull.title
                font: Typography.body
                color: Theme.colors.text
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            ThemeIcon {
                objectName: "pullDownChevrons"
                symbol: "chevron.up.chevron.down"
                size: Math.round(Typography.caption.pixelSize)
                color: Theme.colors.textSecondary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
        background: Rectangle {
            objectName: "pullDownField"
            implicitHeight: 28
            radius: 6
            color: Theme.colors.backgroundSecondary
        }
        FocusRing { radius: 8 }
    }
}
