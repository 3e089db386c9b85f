import QtQuick

// What a team page's controller offers the page. Every call is logged in
// `calls`; those that answer at once in the real controller (opening and
// closing the sheets and questions) answer here the same way. The rows are
// given as the controller hands them out.
QtObject {
    id: detail

    property string teamId: "team-1"
    property string teamName: "Design"
    property string teamDescription: ""
    property bool hasDescription: false
    property string createdText: "Mar 5, 2024"
    property string currentUserId: ""

    property bool isLoading: false
    property bool hasLoaded: true
    property string error: ""
    readonly property bool showErrorView: error !== "" && members.length === 0 && !isLoading
    readonly property string errorViewMessage: error !== "" ? error : "Failed to load team details"
    property bool showErrorAlert: false
    readonly property string errorAlertMessage: error !== "" ? error : "An unknown error occurred."

    property bool isOwner: false
    property bool isManager: false
    property bool canEditTeam: false
    property bool canInvite: false
    property bool canLeave: true
    property bool canDeleteTeam: false
    property bool canCreateWorkspace: false
    readonly property bool showPendingInvitations: isManager && pendingInvitations.length > 0
    readonly property bool showNoWorkspaces: workspaces.length === 0 && hasLoaded

    property var members: []
    readonly property string membersHeader: "Members (" + members.length + ")"
    property var pendingInvitations: []
    property var workspaces: []

    property bool showInvite: false
    property QtObject inviteSheet: null
    property bool showEditTeam: false
    property QtObject editSheet: null
    property bool showRoleSheet: false
    // The role sheet openRoleSheet shows; null offers none.
    property QtObject roleSheet: null
    property bool showCreateWorkspace: false
    // The New Workspace sheet openCreateWorkspace shows; null shows none.
    property QtObject createWorkspaceSheet: null
    property bool showLeaveAlert: false
    property bool showDeleteTeamAlert: false
    readonly property string deleteTeamMessage: "This will permanently delete \"" + teamName
                                                + "\" and all shared workspaces. This action cannot be undone."
    property bool showRemoveMemberAlert: false
    property string removeMemberShortId: ""
    readonly property string removeMemberMessage: "This member will lose access to all shared content in this team."
    property bool showCancelInvitationAlert: false
    property string cancelInvitationMessage: ""

    property var calls: []

    signal closeRequested()

    function record(call) { calls = calls.concat([call]) }
    function find(list, key, value) {
        for (let i = 0; i < list.length; ++i) {
            if (list[i][key] === value) return list[i]
        }
        return null
    }

    function load() { record("load") }
    function dismissError() {
        record("dismissError")
        showErrorAlert = false
    }
    function openEditTeam() {
        record("openEditTeam")
        showEditTeam = editSheet !== null
    }
    function dismissEditTeam() {
        record("dismissEditTeam")
        showEditTeam = false
    }
    function openInvite() {
        record("openInvite")
        showInvite = true
    }
    function openRoleSheet(userId) {
        record("openRoleSheet:" + userId)
        showRoleSheet = roleSheet !== null
    }
    function dismissRoleSheet() {
        record("dismissRoleSheet")
        showRoleSheet = false
    }
    function askRemoveMember(userId) {
        record("askRemoveMember:" + userId)
        const member = find(members, "userId", userId)
        removeMemberShortId = member ? member.shortId : ""
        showRemoveMemberAlert = member !== null
    }
    function cancelRemoveMember() {
        record("cancelRemoveMember")
        showRemoveMemberAlert = false
        removeMemberShortId = ""
    }
    function confirmRemoveMember() {
        record("confirmRemoveMember")
        showRemoveMemberAlert = false
        removeMemberShortId = ""
    }
    function askCancelInvitation(id) {
        record("askCancelInvitation:" + id)
        const invitation = find(pendingInvitations, "id", id)
        cancelInvitationMessage = invitation ? "Cancel the pending invitation to " + invitation.email + "?" : ""
        showCancelInvitationAlert = invitation !== null
    }
    function keepInvitation() {
        record("keepInvitation")
        showCancelInvitationAlert = false
        cancelInvitationMessage = ""
    }
    function confirmCancelInvitation() {
        record("confirmCancelInvitation")
        showCancelInvitationAlert = false
        cancelInvitationMessage = ""
    }
    function askLeave() {
        record("askLeave")
        showLeaveAlert = true
    }
    function cancelLeave() {
        record("cancelLeave")
        showLeaveAlert = false
    }
    function confirmLeave() {
        record("confirmLeave")
        showLeaveAlert = false
    }
    function askDeleteTeam() {
        record("askDeleteTeam")
        showDeleteTeamAlert = true
    }
    function cancelDeleteTeam() {
        record("cancelDeleteTeam")
        showDeleteTeamAlert = false
    }
    function confirmDeleteTeam() {
        record("confirmDeleteTeam")
        showDeleteTeamAlert = false
    }
    function openCreateWorkspace() {
        record("openCreateWorkspace")
        showCreateWorkspace = true
    }
    function dismissCreateWorkspace() {
        record("dismissCreateWorkspace")
        showCreateWorkspace = false
    }
    // No page of its own: the row's click is only recorded.
    function newWorkspaceDetail(id, owner) {
        record("newWorkspaceDetail:" + id)
        return null
    }
}
