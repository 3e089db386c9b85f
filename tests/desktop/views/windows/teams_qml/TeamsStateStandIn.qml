import QtQuick

// What the Teams window's state offers the view. Every call is logged in
// `calls`; those that answer at once in the real state (opening and closing
// the sheets and alerts) answer here the same way.
QtObject {
    property var teams: []
    property var invitations: []
    property bool hasLoaded: false
    readonly property bool isEmpty: teams.length === 0 && invitations.length === 0
    property string error: ""
    property bool showErrorAlert: false
    property string errorAlertMessage: ""
    property bool showCreateTeam: false
    property string newTeamName: ""
    // Spaces and tabs at either end do not make a name.
    readonly property bool canCreateTeam: newTeamName.replace(/^[ \t]+/, "").replace(/[ \t]+$/, "") !== ""
    property bool showEditTeam: false
    property QtObject editSheet: null
    property bool showDeleteConfirmation: false
    property string deleteMessage: ""
    property bool isEmbedded: false
    property var calls: []

    function record(call) { calls = calls.concat([call]) }
    function load() { record("load") }
    function openCreateTeam() {
        record("openCreateTeam")
        showCreateTeam = true
    }
    function saveNewTeam() {
        record("saveNewTeam:" + newTeamName)
        newTeamName = ""
        showCreateTeam = false
    }
    function cancelNewTeam() {
        record("cancelNewTeam")
        newTeamName = ""
        showCreateTeam = false
    }
    function editTeam(id) { record("editTeam:" + id) }
    function dismissEdit() {
        record("dismissEdit")
        showEditTeam = false
        editSheet = null
    }
    function askDeleteTeam(id) { record("askDeleteTeam:" + id) }
    function cancelDelete() {
        record("cancelDelete")
        showDeleteConfirmation = false
    }
    function confirmDelete() {
        record("confirmDelete")
        showDeleteConfirmation = false
    }
    function acceptInvitation(id) { record("acceptInvitation:" + id) }
    function declineInvitation(id) { record("declineInvitation:" + id) }
    function dismissError() {
        record("dismissError")
        showErrorAlert = false
    }
    function done() { record("done") }
    // A team's page controller, made by `detailMaker` over the page that
    // owns it; without a maker there is none. Asked for in `detailRequests`.
    property Component detailMaker: null
    property var detailRequests: []
    function newTeamDetail(teamId, owner) {
        detailRequests = detailRequests.concat([{ teamId: teamId, owner: owner }])
        return detailMaker ? detailMaker.createObject(owner, { teamId: teamId }) : null
    }
    function refreshExpiry() { record("refreshExpiry") }
}
