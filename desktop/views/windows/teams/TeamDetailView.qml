import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One team's page over its controller: the team's description and age, its
// members with their roles, the invitations it sent that are still open,
// its shared workspaces, and the actions the viewer's role allows. Every
// button and row only asks the controller, which says what to show, opens
// the sheets and the questions, and after leaving or deleting asks the page
// to go; the page then takes itself off its stack. It loads each time it is
// shown, on F5 or Ctrl+R, and on "Try Again".
FocusScope {
    id: page
    objectName: "teamDetailView"

    // The team page's controller.
    property QtObject detail: null
    // Set by whoever made the page for a stack: gone from the stack, it goes.
    property bool destroyOnRemoval: false

    readonly property bool hasDetail: detail !== null
    readonly property bool showsErrorView: hasDetail && detail.showErrorView === true
    readonly property bool isLoading: !hasDetail || detail.isLoading === true
    readonly property var members: hasDetail && detail.members ? detail.members : []
    readonly property var invitations: hasDetail && detail.showPendingInvitations === true && detail.pendingInvitations
                                       ? detail.pendingInvitations : []
    readonly property var workspaces: hasDetail && detail.workspaces ? detail.workspaces : []

    function load() { if (detail) detail.load() }
    // Off the stack, when the page is the one shown.
    function goBack() {
        const stack = page.StackView.view
        if (stack && stack.currentItem === page) stack.pop()
    }
    function offers(flag) { return hasDetail && detail[flag] === true }
    // The workspace's page over its own controller, which lives as long as
    // the page does.
    function openWorkspace(id) {
        const stack = page.StackView.view
        if (!stack || !hasDetail) return
        const workspacePage = workspaceDetailPage.createObject(page, { visible: false, destroyOnRemoval: true })
        const workspace = detail.newWorkspaceDetail(id, workspacePage)
        if (!workspace) {
            workspacePage.destroy()
            return
        }
        workspacePage.detail = workspace
        stack.push(workspacePage)
    }

    focus: true

    // Shown again from the stack, or first shown alone.
    StackView.onActivated: load()
    StackView.onRemoved: if (destroyOnRemoval) destroy()
    Component.onCompleted: Qt.callLater(function () { if (!page.StackView.view) page.load() })

    Connections {
        target: page.detail
        function onCloseRequested() { page.goBack() }
    }

    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        enabled: page.visible
        onActivated: page.load()
        // Where the platform's Refresh is Ctrl+R too, both claim it.
        onActivatedAmbiguously: page.load()
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.visible && !!page.StackView.view
        onActivated: page.goBack()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Rectangle {
        id: header
        objectName: "teamDetailHeader"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary

        DialogButton {
            id: backButton
            objectName: "teamDetailBackButton"
            text: "Back"
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.goBack()
        }
        SafeText {
            objectName: "teamDetailTitle"
            text: page.hasDetail && page.detail.teamName !== undefined ? page.detail.teamName : ""
            font: Typography.headline
            color: Theme.colors.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            // Centred in the header, clear of the buttons on both sides.
            width: Math.max(0, parent.width - 2 * (backButton.width + 24))
            anchors.centerIn: parent
        }
        ToolButton {
            id: refreshButton
            objectName: "teamDetailRefreshButton"
            flat: true
            // Tab reaches it; Space or Return presses it.
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            implicitWidth: 32
            implicitHeight: 32
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "Refresh"
            onClicked: page.load()
            contentItem: Item {
                ThemeIcon {
                    anchors.centerIn: parent
                    symbol: "arrow.clockwise"
                    size: 18
                    color: Theme.colors.primary
                    Accessible.ignored: true
                }
            }
            background: Item {
                FocusRing { target: refreshButton }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ErrorView {
            objectName: "teamDetailError"
            anchors.fill: parent
            shown: page.showsErrorView
            message: page.hasDetail && page.detail.errorViewMessage !== undefined ? page.detail.errorViewMessage : ""
            onRetry: function () { page.load() }
        }

        // During a refresh too, in place of the list.
        LoadingView {
            objectName: "teamDetailLoading"
            anchors.fill: parent
            shown: !page.showsErrorView && page.isLoading
        }

        Flickable {
            id: scroller
            objectName: "teamDetailList"
            anchors.fill: parent
            visible: !page.showsErrorView && !page.isLoading
            topMargin: 8
            bottomMargin: 8
            contentWidth: width
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            FocusReveal { flickable: scroller }

            ColumnLayout {
                id: rows
                x: 8
                width: scroller.width - 16
                spacing: 4

                // The team itself, without a header.
                SafeText {
                    objectName: "teamDetailDescription"
                    visible: page.offers("hasDescription")
                    text: page.hasDetail && page.detail.teamDescription !== undefined ? page.detail.teamDescription : ""
                    font: Typography.body
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                }
                InfoRow {
                    objectName: "teamDetailCreated"
                    label: "Created"
                    value: page.hasDetail && page.detail.createdText !== undefined ? page.detail.createdText : ""
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                }

                SectionHeader {
                    objectName: "membersHeader"
                    text: page.hasDetail && page.detail.membersHeader !== undefined ? page.detail.membersHeader : ""
                    Layout.topMargin: 12
                }
                Repeater {
                    objectName: "memberRows"
                    model: page.members
                    delegate: MemberRow {
                        required property var modelData
                        objectName: "memberRow_" + modelData.userId
                        member: modelData
                        Layout.fillWidth: true
                        onRemove: function () { if (page.detail) page.detail.askRemoveMember(modelData.userId) }
                        onChangeRole: function () { if (page.detail) page.detail.openRoleSheet(modelData.userId) }
                    }
                }

                SectionHeader {
                    objectName: "pendingInvitationsHeader"
                    visible: page.invitations.length > 0
                    text: "Pending Invitations"
                    Layout.topMargin: 12
                }
                Repeater {
                    objectName: "pendingInvitationRows"
                    model: page.invitations
                    delegate: PendingInvitationRow {
                        required property var modelData
                        objectName: "pendingInvitationRow_" + modelData.id
                        invitation: modelData
                        Layout.fillWidth: true
                        onCancel: function () { if (page.detail) page.detail.askCancelInvitation(modelData.id) }
                    }
                }

                SectionHeader {
                    objectName: "sharedWorkspacesHeader"
                    text: "Shared Workspaces"
                    Layout.topMargin: 12
                }
                Repeater {
                    objectName: "workspaceRows"
                    model: page.workspaces
                    delegate: SharedWorkspaceRow {
                        required property var modelData
                        objectName: "workspaceRow_" + modelData.id
                        workspace: modelData
                        Layout.fillWidth: true
                        onClicked: page.openWorkspace(String(modelData.id))
                    }
                }
                SafeText {
                    objectName: "noWorkspacesText"
                    visible: page.offers("showNoWorkspaces")
                    text: "No shared workspaces yet"
                    font: Typography.subheadline
                    color: Theme.colors.textSecondary
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                }
                ActionButton {
                    objectName: "createWorkspaceButton"
                    visible: page.offers("canCreateWorkspace")
                    title: "Create Workspace"
                    symbol: "plus.circle"
                    onClicked: page.detail.openCreateWorkspace()
                }

                // The actions, without a header.
                Item { implicitHeight: 8 }
                ActionButton {
                    objectName: "editTeamButton"
                    visible: page.offers("canEditTeam")
                    title: "Edit Team"
                    symbol: "pencil"
                    onClicked: page.detail.openEditTeam()
                }
                ActionButton {
                    objectName: "inviteMemberButton"
                    visible: page.offers("canInvite")
                    title: "Invite Member"
                    symbol: "person.badge.plus"
                    onClicked: page.detail.openInvite()
                }
                ActionButton {
                    objectName: "leaveTeamButton"
                    visible: page.offers("canLeave")
                    title: "Leave Team"
                    symbol: "rectangle.portrait.and.arrow.right"
                    isDestructive: true
                    onClicked: page.detail.askLeave()
                }
                ActionButton {
                    objectName: "deleteTeamButton"
                    visible: page.offers("canDeleteTeam")
                    title: "Delete Team"
                    symbol: "trash"
                    isDestructive: true
                    onClicked: page.detail.askDeleteTeam()
                }
            }
        }
    }

    InviteMemberSheet {
        objectName: "inviteMemberSheet"
        sheet: page.hasDetail && page.detail.inviteSheet ? page.detail.inviteSheet : null
        shown: page.offers("showInvite") && !!page.detail.inviteSheet
    }

    TeamEditSheet {
        objectName: "teamEditSheet"
        sheet: page.hasDetail && page.detail.editSheet ? page.detail.editSheet : null
        shown: page.offers("showEditTeam") && !!page.detail.editSheet
        // Gone from under the sheet while it still showed: the edit is over.
        onClosed: if (page.offers("showEditTeam")) page.detail.dismissEditTeam()
    }

    MemberRoleSheet {
        objectName: "memberRoleSheet"
        sheet: page.hasDetail && page.detail.roleSheet ? page.detail.roleSheet : null
        shown: page.offers("showRoleSheet") && !!page.detail.roleSheet
        onClosed: if (page.offers("showRoleSheet")) page.detail.dismissRoleSheet()
    }

    CreateSharedWorkspaceSheet {
        objectName: "createWorkspaceSheet"
        sheet: page.hasDetail && page.detail.createWorkspaceSheet ? page.detail.createWorkspaceSheet : null
        shown: page.offers("showCreateWorkspace") && !!page.detail.createWorkspaceSheet
        // Gone from under the sheet while it still showed: the sheet is over.
        onClosed: if (page.offers("showCreateWorkspace")) page.detail.dismissCreateWorkspace()
    }

    Component {
        id: workspaceDetailPage
        SharedWorkspaceDetailView {}
    }

    MessageAlert {
        objectName: "teamDetailErrorAlert"
        title: "Error"
        shown: page.offers("showErrorAlert")
        message: page.hasDetail && page.detail.errorAlertMessage !== undefined ? page.detail.errorAlertMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function () { page.detail.dismissError() } }
        ]
        onClosed: if (page.offers("showErrorAlert")) page.detail.showErrorAlert = false
    }

    // The questions before a change that cannot be taken back. Return
    // answers the cancel button: the change takes a deliberate click.
    ConfirmAlert {
        objectName: "leaveTeamAlert"
        title: "Leave Team?"
        shown: page.offers("showLeaveAlert")
        message: "You will no longer have access to this team's shared content."
        cancelText: "Cancel"
        confirmText: "Leave"
        onCancelled: page.detail.cancelLeave()
        onConfirmed: page.detail.confirmLeave()
        stillAsked: function () { return page.offers("showLeaveAlert") }
    }
    ConfirmAlert {
        objectName: "deleteTeamAlert"
        title: "Delete Team?"
        shown: page.offers("showDeleteTeamAlert")
        message: page.hasDetail && page.detail.deleteTeamMessage !== undefined ? page.detail.deleteTeamMessage : ""
        cancelText: "Cancel"
        confirmText: "Delete"
        onCancelled: page.detail.cancelDeleteTeam()
        onConfirmed: page.detail.confirmDeleteTeam()
        stillAsked: function () { return page.offers("showDeleteTeamAlert") }
    }
    // Names the member by the short id their row shows.
    ConfirmAlert {
        objectName: "removeMemberAlert"
        readonly property string shortId: page.hasDetail && page.detail.removeMemberShortId !== undefined
                                          ? String(page.detail.removeMemberShortId) : ""
        readonly property string said: page.hasDetail && page.detail.removeMemberMessage !== undefined
                                       ? String(page.detail.removeMemberMessage) : ""
        title: "Remove Member?"
        shown: page.offers("showRemoveMemberAlert")
        message: shortId === "" ? said : "Member " + shortId + "\n\n" + said
        cancelText: "Cancel"
        confirmText: "Remove"
        onCancelled: page.detail.cancelRemoveMember()
        onConfirmed: page.detail.confirmRemoveMember()
        stillAsked: function () { return page.offers("showRemoveMemberAlert") }
    }
    ConfirmAlert {
        objectName: "cancelInvitationAlert"
        title: "Cancel Invitation?"
        shown: page.offers("showCancelInvitationAlert")
        message: page.hasDetail && page.detail.cancelInvitationMessage !== undefined
                 ? page.detail.cancelInvitationMessage : ""
        cancelText: "Keep"
        confirmText: "Cancel Invitation"
        onCancelled: page.detail.keepInvitation()
        onConfirmed: page.detail.confirmCancelInvitation()
        stillAsked: function () { return page.offers("showCancelInvitationAlert") }
    }

    // A question with a cancel and a destructive answer. However it closes
    // without the destructive one, that counts as the cancel.
    component ConfirmAlert: MessageAlert {
        id: confirmAlert
        property string cancelText
        property string confirmText
        // Whether the controller still waits for an answer.
        property var stillAsked: null
        property bool answered: false
        signal cancelled()
        signal confirmed()

        buttons: [
            { name: "Cancel", text: confirmAlert.cancelText, role: "cancel",
              action: function () {
                  confirmAlert.answered = true
                  confirmAlert.cancelled()
              } },
            { name: "Confirm", text: confirmAlert.confirmText, role: "destructive",
              action: function () {
                  confirmAlert.answered = true
                  confirmAlert.confirmed()
              } }
        ]
        onOpened: answered = false
        onClosed: if (!answered && typeof stillAsked === "function" && stillAsked()) cancelled()
    }

    // A full-width action of the page: its symbol and title, in the error
    // colour when it takes something away. Tab reaches it; Space or Return
    // presses it.
    component ActionButton: AbstractButton {
        id: action
        property string title
        property string symbol
        property bool isDestructive: false
        readonly property color tint: isDestructive ? Theme.colors.error : Theme.colors.primary

        implicitHeight: 44
        leftPadding: 8
        rightPadding: 8
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        hoverEnabled: true
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: title

        background: Rectangle {
            radius: 8
            color: action.down ? Theme.colors.backgroundTertiary
                 : action.hovered ? Theme.colors.backgroundSecondary : Theme.colors.background
            FocusRing { target: action; anchors.margins: 0 }
        }
        contentItem: RowLayout {
            spacing: 8
            ThemeIcon {
                symbol: action.symbol
                size: 18
                color: action.tint
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                objectName: "actionTitle"
                text: action.title
                font: Typography.body
                color: action.tint
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    component SectionHeader: SafeText {
        font: Typography.subheadlineMedium
        color: Theme.colors.textSecondary
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.leftMargin: 4
    }
}
