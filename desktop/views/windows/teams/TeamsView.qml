import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Teams

// The Teams window over its state: pending invitations with their answers,
// the user's teams with edit and delete where they manage them, the sheets
// that create and edit a team and the alerts that ask and tell. Only the
// loading view shows until the first load ends. A team opens its page on a
// stack: the host's when it gives one (the view is then a page of the host,
// with no Done of its own), else the view's own. The view closes nothing
// itself.
FocusScope {
    id: view

    // The Teams window's state.
    property QtObject state: null
    // The host's StackView, when the view is one of its pages.
    property StackView stackView: null

    readonly property bool embedded: stackView !== null
    readonly property StackView stack: embedded ? stackView : ownStack
    readonly property bool showsDone: !embedded && !(!!state && state.isEmbedded === true)

    readonly property bool hasLoaded: !!state && state.hasLoaded === true
    readonly property bool showsEmpty: hasLoaded && state.isEmpty === true
    readonly property var invitations: state && state.invitations ? state.invitations : []
    readonly property var teams: state && state.teams ? state.teams : []

    // What a window around the view reads; a host sizes its own pages.
    readonly property int minimumWidth: embedded ? 0 : 380
    readonly property int minimumHeight: embedded ? 0 : 200
    implicitWidth: embedded ? 0 : 400
    implicitHeight: embedded ? 0 : 250
    focus: true

    function load() { if (state) state.load() }
    // The team's page over its own controller, which lives as long as the
    // page does; without one (a team no longer listed) the stand-in.
    function openTeam(team) {
        const teamId = team && team.id !== undefined ? String(team.id) : ""
        if (state && typeof state.newTeamDetail === "function") {
            const page = teamDetailPage.createObject(view, { visible: false, destroyOnRemoval: true })
            const detail = state.newTeamDetail(teamId, page)
            if (detail) {
                page.detail = detail
                stack.push(page)
                return
            }
            page.destroy()
        }
        stack.push(detailPage, { teamName: team && team.name !== undefined ? String(team.name) : "" })
    }

    // Each state loads once, when the view first shows with it; shown
    // again, the view only brings the expiry texts up to date.
    property QtObject loadedState: null
    property bool hiddenSinceLoad: false
    function showWith() {
        if (!state || !visible || loadedState === state) return
        loadedState = state
        hiddenSinceLoad = false
        state.load()
    }
    Component.onCompleted: showWith()
    onStateChanged: showWith()
    onVisibleChanged: {
        if (!visible) {
            hiddenSinceLoad = loadedState !== null
        } else if (hiddenSinceLoad && loadedState === state) {
            hiddenSinceLoad = false
            state.refreshExpiry()
        } else {
            showWith()
        }
    }

    // The expiry texts say "soon" and turn red as time passes.
    Timer {
        interval: 60000
        repeat: true
        running: view.visible && view.invitations.length > 0
        onTriggered: if (view.state) view.state.refreshExpiry()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    StackView {
        id: ownStack
        objectName: "teamsOwnStack"
        anchors.fill: parent
        visible: !view.embedded
        initialItem: view.embedded ? null : listPage
    }

    // The list itself: the view's whole area when embedded, else the root
    // page of its own stack.
    Item {
        id: listPage
        objectName: "teamsListPage"
        anchors.fill: view.embedded ? parent : undefined

        // Only on the list: a team's page has its own way back.
        Shortcut {
            sequence: "Escape"
            enabled: view.showsDone && listPage.visible
            onActivated: if (view.state) view.state.done()
        }
        Shortcut {
            sequences: [StandardKey.Refresh, "Ctrl+R"]
            enabled: listPage.visible
            onActivated: view.load()
            // Where the platform's Refresh is Ctrl+R too, both claim it.
            onActivatedAmbiguously: view.load()
        }

        Rectangle {
            anchors.fill: parent
            color: Theme.colors.background
        }

        Rectangle {
            id: header
            objectName: "teamsHeader"
            width: parent.width
            height: 44
            color: Theme.colors.backgroundSecondary

            DialogButton {
                objectName: "teamsDoneButton"
                visible: view.showsDone
                text: "Done"
                font: Typography.subheadline
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                onClicked: if (view.state) view.state.done()
            }
            SafeText {
                objectName: "teamsTitle"
                text: "Teams"
                font: Typography.headline
                color: Theme.colors.text
                anchors.centerIn: parent
            }
            Row {
                spacing: 4
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                HeaderButton {
                    objectName: "teamsRefreshButton"
                    symbol: "arrow.clockwise"
                    Accessible.name: "Refresh"
                    onClicked: view.load()
                }
                HeaderButton {
                    objectName: "createTeamButton"
                    symbol: "plus"
                    Accessible.name: "Create team"
                    onClicked: if (view.state) view.state.openCreateTeam()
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

            LoadingView {
                objectName: "teamsLoading"
                anchors.fill: parent
                shown: !view.hasLoaded
            }

            EmptyStateView {
                objectName: "teamsEmpty"
                anchors.fill: parent
                shown: view.showsEmpty
                icon: "person.3"
                title: "No Teams"
                description: "Click + to create a team."
            }

            Flickable {
                id: scroller
                objectName: "teamsList"
                anchors.fill: parent
                visible: view.hasLoaded && !view.showsEmpty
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

                    SectionHeader {
                        objectName: "pendingInvitationsHeader"
                        visible: view.invitations.length > 0
                        text: "Pending Invitations"
                    }
                    Repeater {
                        objectName: "invitationRows"
                        model: view.invitations
                        delegate: InvitationRow {
                            required property var modelData
                            objectName: "invitationRow_" + modelData.id
                            invitation: modelData
                            Layout.fillWidth: true
                            onAcceptRequested: view.state.acceptInvitation(modelData.id)
                            onDeclineRequested: view.state.declineInvitation(modelData.id)
                        }
                    }

                    SectionHeader {
                        objectName: "yourTeamsHeader"
                        text: "Your Teams"
                        Layout.topMargin: view.invitations.length > 0 ? 8 : 0
                    }
                    Repeater {
                        objectName: "teamRows"
                        model: view.teams
                        delegate: TeamRow {
                            required property var modelData
                            objectName: "teamRow_" + modelData.id
                            team: modelData
                            Layout.fillWidth: true
                            onOpened: view.openTeam(modelData)
                            onEditRequested: view.state.editTeam(modelData.id)
                            onDeleteRequested: view.state.askDeleteTeam(modelData.id)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: teamDetailPage
        TeamDetailView {}
    }

    // When the team has no page of its own: its name and that there is
    // nothing more yet, and the way back.
    Component {
        id: detailPage
        Item {
            id: page
            objectName: "teamDetailStandIn"
            property string teamName

            Rectangle {
                anchors.fill: parent
                color: Theme.colors.background
            }
            Rectangle {
                id: pageHeader
                width: parent.width
                height: 44
                color: Theme.colors.backgroundSecondary
                DialogButton {
                    objectName: "teamDetailBackButton"
                    text: "Back"
                    font: Typography.subheadline
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: if (page.StackView.view) page.StackView.view.pop()
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    anchors.bottom: parent.bottom
                    color: Theme.colors.separator
                }
            }
            ColumnLayout {
                anchors.top: pageHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 24
                spacing: 8
                Item { Layout.fillHeight: true }
                SafeText {
                    objectName: "teamDetailName"
                    text: page.teamName
                    font: Typography.headline
                    color: Theme.colors.text
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "teamDetailMessage"
                    text: "This team is no longer in your list."
                    font: Typography.subheadline
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Item { Layout.fillHeight: true }
            }
        }
    }

    TeamCreateSheet {
        objectName: "teamCreateSheet"
        state: view.state
        shown: !!view.state && view.state.showCreateTeam === true
    }

    TeamEditSheet {
        objectName: "teamEditSheet"
        sheet: view.state && view.state.editSheet ? view.state.editSheet : null
        shown: !!view.state && view.state.showEditTeam === true && !!view.state.editSheet
        // Gone from under the sheet while it still showed: the edit is over.
        onClosed: if (view.state && view.state.showEditTeam === true) view.state.dismissEdit()
    }

    MessageAlert {
        objectName: "teamsErrorAlert"
        title: "Error"
        shown: !!view.state && view.state.showErrorAlert === true
        message: view.state && view.state.errorAlertMessage ? view.state.errorAlertMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { view.state.dismissError() } }
        ]
        onClosed: if (view.state && view.state.showErrorAlert === true) view.state.showErrorAlert = false
    }

    MessageAlert {
        id: deleteAlert
        objectName: "teamsDeleteAlert"
        // Delete pressed: the state ends the question as the delete runs.
        property bool confirmed: false
        title: "Delete Team?"
        shown: !!view.state && view.state.showDeleteConfirmation === true
        message: view.state && view.state.deleteMessage ? view.state.deleteMessage : ""
        // Return answers Cancel too: a delete takes a deliberate click.
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel", action: function() { view.state.cancelDelete() } },
            { name: "Delete", text: "Delete", role: "destructive",
              action: function() {
                  deleteAlert.confirmed = true
                  view.state.confirmDelete()
              } }
        ]
        onOpened: confirmed = false
        onClosed: if (!confirmed && view.state && view.state.showDeleteConfirmation === true) view.state.cancelDelete()
    }

    // A borderless symbol button of the header. Tab reaches it; Space or
    // Return presses it.
    component HeaderButton: ToolButton {
        id: headerButton
        property string symbol
        flat: true
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        implicitWidth: 32
        implicitHeight: 32
        contentItem: Item {
            ThemeIcon {
                anchors.centerIn: parent
                symbol: headerButton.symbol
                size: 18
                color: Theme.colors.primary
                Accessible.ignored: true
            }
        }
        background: Item {
            FocusRing { target: headerButton }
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
