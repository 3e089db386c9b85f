import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Teams

// The Teams window as the user meets it, over a stand-in for its state:
// the loading view, the empty list, the two sections, a team's row with
// and without its owner's buttons and the page it opens, the invitations
// in each tone with their answers, the delete question and the error
// alert, the window and the embedded page with their keys, and a team's
// own page over the controller the state makes for it.
Item {
    id: root
    width: 480
    height: 560

    Component {
        id: stateMaker
        TeamsStateStandIn {}
    }
    Component {
        id: viewMaker
        TeamsView {}
    }
    Component {
        id: hostMaker
        StackView {}
    }
    Component {
        id: detailMaker
        TeamDetailStandIn {
            Component.onDestruction: root.gone = root.gone.concat([teamId])
        }
    }
    // The team pages' controllers destroyed, by team id.
    property var gone: []

    readonly property var ownedTeam: ({ id: "team-1", name: "Design", description: "Makes things", canManage: true })
    readonly property var joinedTeam: ({ id: "team-2", name: "Research", description: "", canManage: false })
    readonly property var freshInvitation: ({ id: "inv-1", role: "member", isExpired: false,
                                              expiryText: "Expires Mar 5, 2031", expiryTone: "later" })

    TestCase {
        id: testCase
        name: "TeamsView"
        when: windowShown

        // A window's view over a new state with `fields`.
        function open(fields) {
            const state = createTemporaryObject(stateMaker, root, fields || {})
            const view = createTemporaryObject(viewMaker, root, { state: state, width: root.width, height: root.height })
            verify(view !== null)
            view.forceActiveFocus()
            return view
        }
        // The same, loaded with `teams` and `invitations`.
        function openLoaded(teams, invitations) {
            const view = open({ teams: teams, invitations: invitations || [], hasLoaded: true })
            tryCompare(item(view, "teamsList"), "visible", true)
            waitForRendering(view)
            return view
        }
        // The view as a page of a host's StackView.
        function openEmbedded(teams) {
            const host = createTemporaryObject(hostMaker, root, { width: root.width, height: root.height })
            const state = createTemporaryObject(stateMaker, root, { teams: teams, hasLoaded: true })
            // As a host pushes its pages: the stack makes the view and owns it.
            const view = host.push(viewMaker, { state: state, stackView: host }, StackView.Immediate)
            verify(view !== null)
            compare(host.currentItem, view)
            tryCompare(item(view, "teamsList"), "visible", true)
            waitForRendering(view)
            view.forceActiveFocus()
            return view
        }
        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }
        function row(view, id) { return item(view, "teamRow_" + id) }
        function invitationRow(view, id) { return item(view, "invitationRow_" + id) }
        // What the view asked after its first load.
        function asked(view) {
            compare(view.state.calls[0], "load")
            return view.state.calls.slice(1)
        }
        // A click on the row away from its buttons: on its name.
        function clickRow(teamRow) {
            const name = item(teamRow, "teamRowName")
            const at = name.mapToItem(teamRow, 10, name.height / 2)
            mouseClick(teamRow, at.x, at.y)
        }
        function settle(stack) { tryCompare(stack, "busy", false) }

        function test_only_the_loading_view_shows_until_the_first_load_ends() {
            const view = open()
            compare(view.state.calls, ["load"])
            compare(item(view, "teamsTitle").text, "Teams")
            verify(item(view, "teamsLoading").visible)
            verify(!item(view, "teamsList").visible)
            tryCompare(item(view, "teamsEmpty"), "visible", false)

            view.state.teams = [root.ownedTeam]
            view.state.hasLoaded = true
            tryCompare(item(view, "teamsList"), "visible", true)
            tryCompare(item(view, "teamsLoading"), "visible", false)
            // Loading and answering asked for nothing more.
            compare(view.state.calls, ["load"])
        }

        function test_no_teams_says_how_to_make_one() {
            const view = open({ hasLoaded: true })
            const empty = item(view, "teamsEmpty")
            tryCompare(empty, "visible", true)
            compare(item(empty, "emptyTitle").text, "No Teams")
            compare(item(empty, "emptyDescription").text, "Click + to create a team.")
            compare(item(empty, "emptySymbol").symbol, "person.3")
            verify(!item(view, "teamsList").visible)
            tryCompare(item(view, "teamsLoading"), "visible", false)
        }

        function test_pending_invitations_show_only_with_invitations() {
            const view = openLoaded([root.ownedTeam])
            verify(!item(view, "pendingInvitationsHeader").visible)
            const teamsHeader = item(view, "yourTeamsHeader")
            verify(teamsHeader.visible)
            compare(teamsHeader.text, "Your Teams")

            view.state.invitations = [root.freshInvitation]
            waitForRendering(view)
            const invitationsHeader = item(view, "pendingInvitationsHeader")
            verify(invitationsHeader.visible)
            compare(invitationsHeader.text, "Pending Invitations")
            // The invitations first, then the teams.
            const invitation = invitationRow(view, "inv-1")
            verify(invitationsHeader.y < invitation.y)
            verify(invitation.y + invitation.height <= teamsHeader.y)
            verify(teamsHeader.y < row(view, "team-1").y)
        }

        function test_only_a_team_its_user_manages_offers_edit_and_delete() {
            const view = openLoaded([root.ownedTeam, root.joinedTeam])
            const owned = row(view, "team-1")
            compare(item(owned, "teamRowName").text, "Design")
            verify(owned.height >= 28)
            const edit = item(owned, "teamEditButton")
            const remove = item(owned, "teamDeleteButton")
            verify(edit.visible)
            verify(remove.visible)
            compare(edit.Accessible.name, "Edit Design")
            compare(remove.Accessible.name, "Delete Design")
            verify(edit.width >= 32 && edit.height >= 32)

            const joined = row(view, "team-2")
            verify(!item(joined, "teamEditButton").visible)
            verify(!item(joined, "teamDeleteButton").visible)
            verify(item(joined, "teamRowChevron").visible)
        }

        function test_edit_and_delete_ask_and_do_not_open_the_team() {
            const view = openLoaded([root.ownedTeam])
            const owned = row(view, "team-1")
            mouseClick(item(owned, "teamEditButton"))
            mouseClick(item(owned, "teamDeleteButton"))
            compare(asked(view), ["editTeam:team-1", "askDeleteTeam:team-1"])
            settle(view.stack)
            compare(view.stack.depth, 1)
            verify(view.stack.currentItem.objectName !== "teamDetailStandIn")
        }

        function test_a_team_opens_its_page_and_back_returns() {
            const view = openLoaded([root.ownedTeam, root.joinedTeam])
            clickRow(row(view, "team-2"))
            settle(view.stack)
            compare(view.stack.depth, 2)
            const page = view.stack.currentItem
            compare(page.objectName, "teamDetailStandIn")
            compare(item(page, "teamDetailName").text, "Research")
            compare(item(page, "teamDetailMessage").text, "This team is no longer in your list.")
            compare(asked(view), [])

            waitForRendering(page)
            mouseClick(item(page, "teamDetailBackButton"))
            settle(view.stack)
            compare(view.stack.depth, 1)
            verify(item(view, "teamsList").visible)
        }

        function test_a_team_opens_its_own_page_over_its_controller_and_back_returns_data() {
            return [
                { tag: "own stack", embedded: false },
                { tag: "host's stack", embedded: true }
            ]
        }
        function test_a_team_opens_its_own_page_over_its_controller_and_back_returns(data) {
            root.gone = []
            const view = data.embedded ? openEmbedded([root.ownedTeam, root.joinedTeam])
                                       : openLoaded([root.ownedTeam, root.joinedTeam])
            view.state.detailMaker = detailMaker
            const stack = view.stack
            clickRow(row(view, "team-2"))
            settle(stack)
            compare(stack.depth, 2)
            const page = stack.currentItem
            compare(page.objectName, "teamDetailView")
            // One controller, for that team, owned by the page.
            compare(view.state.detailRequests.length, 1)
            compare(view.state.detailRequests[0].teamId, "team-2")
            compare(view.state.detailRequests[0].owner, page)
            const detail = page.detail
            compare(detail.teamId, "team-2")
            tryCompare(detail, "calls", ["load"])
            compare(asked(view), [])

            waitForRendering(page)
            mouseClick(item(page, "teamDetailBackButton"))
            settle(stack)
            compare(stack.depth, 1)
            verify(item(view, "teamsList").visible)
            // The page goes, and its controller with it.
            tryCompare(root, "gone", ["team-2"])
        }

        function test_escape_on_a_teams_page_goes_back_not_away() {
            const view = openLoaded([root.ownedTeam])
            view.state.detailMaker = detailMaker
            clickRow(row(view, "team-1"))
            settle(view.stack)
            compare(view.stack.currentItem.objectName, "teamDetailView")
            keyClick(Qt.Key_Escape)
            settle(view.stack)
            compare(view.stack.depth, 1)
            compare(asked(view), [])
        }

        function test_names_from_others_show_as_written() {
            const team = { id: "team-3", name: "<b>Ops</b> & <i>co</i>", description: "", canManage: true }
            const view = openLoaded([team])
            const name = item(row(view, "team-3"), "teamRowName")
            compare(name.text, team.name)
            compare(name.textFormat, Text.PlainText)
            compare(item(row(view, "team-3"), "teamEditButton").Accessible.name, "Edit " + team.name)
            clickRow(row(view, "team-3"))
            settle(view.stack)
            const pageName = item(view.stack.currentItem, "teamDetailName")
            compare(pageName.text, team.name)
            compare(pageName.textFormat, Text.PlainText)
        }

        function test_an_invitation_names_its_team_when_it_can_be_read_data() {
            return [
                { tag: "named", teamName: "Ops <b>night</b>", shown: true },
                { tag: "unread", teamName: "", shown: false }
            ]
        }
        function test_an_invitation_names_its_team_when_it_can_be_read(data) {
            const view = openLoaded([], [{ id: "inv-1", role: "member", isExpired: false, expiryText: "Expires soon",
                                           expiryTone: "soon", teamName: data.teamName }])
            const team = item(invitationRow(view, "inv-1"), "invitationTeam")
            compare(team.visible, data.shown)
            compare(team.text, data.teamName)
            compare(team.textFormat, Text.PlainText)
        }

        function test_an_invitation_in_each_tone_data() {
            return [
                { tag: "expired", invitation: { id: "inv-1", role: "member", isExpired: true, expiryText: "Expired",
                                                expiryTone: "expired" },
                  colour: "error", acceptEnabled: false, decline: "Dismiss", declineName: "Dismiss invitation" },
                { tag: "soon", invitation: { id: "inv-1", role: "member", isExpired: false, expiryText: "Expires soon",
                                             expiryTone: "soon" },
                  colour: "warning", acceptEnabled: true, decline: "Decline", declineName: "Decline invitation" },
                { tag: "later", invitation: { id: "inv-1", role: "member", isExpired: false,
                                              expiryText: "Expires Mar 5, 2031", expiryTone: "later" },
                  colour: "textSecondary", acceptEnabled: true, decline: "Decline", declineName: "Decline invitation" }
            ]
        }
        function test_an_invitation_in_each_tone(data) {
            const view = openLoaded([], [data.invitation])
            const invitation = invitationRow(view, "inv-1")
            compare(item(invitation, "invitationTitle").text, "Team Invitation")
            compare(item(invitation, "invitationRole").text, "Invited to join as member")
            const expiry = item(invitation, "invitationExpiry")
            compare(expiry.text, data.invitation.expiryText)
            verify(Qt.colorEqual(expiry.color, Theme.colors[data.colour]), String(expiry.color))

            const accept = item(invitation, "acceptInvitationButton")
            const decline = item(invitation, "declineInvitationButton")
            compare(accept.text, "Accept")
            compare(accept.Accessible.name, "Accept invitation")
            compare(accept.enabled, data.acceptEnabled)
            compare(decline.text, data.decline)
            compare(decline.Accessible.name, data.declineName)
            // Side by side, alike.
            compare(accept.width, decline.width)

            // Each answer asks for its own call, and nothing else.
            mouseClick(accept)
            compare(asked(view), data.acceptEnabled ? ["acceptInvitation:inv-1"] : [])
            view.state.calls = ["load"]
            mouseClick(decline)
            compare(asked(view), ["declineInvitation:inv-1"])
        }

        function test_the_role_offered_is_named_data() {
            return [
                { tag: "member", role: "member", text: "Invited to join as member" },
                { tag: "admin", role: "admin", text: "Invited to join as admin" }
            ]
        }
        function test_the_role_offered_is_named(data) {
            const invitation = Object.assign({}, root.freshInvitation, { role: data.role })
            const view = openLoaded([], [invitation])
            compare(item(invitationRow(view, "inv-1"), "invitationRole").text, data.text)
        }

        function test_the_window_has_done_escape_and_its_size() {
            const view = openLoaded([root.ownedTeam])
            const done = item(view, "teamsDoneButton")
            verify(done.visible)
            compare(done.text, "Done")
            compare(view.implicitWidth, 400)
            compare(view.implicitHeight, 250)
            compare(view.minimumWidth, 380)
            compare(view.minimumHeight, 200)

            mouseClick(done)
            compare(asked(view), ["done"])
            keyClick(Qt.Key_Escape)
            compare(asked(view), ["done", "done"])
        }

        function test_refresh_by_button_and_keys_data() {
            return [
                { tag: "button", button: "teamsRefreshButton" },
                { tag: "F5", key: Qt.Key_F5, modifiers: Qt.NoModifier },
                { tag: "Ctrl+R", key: Qt.Key_R, modifiers: Qt.ControlModifier }
            ]
        }
        function test_refresh_by_button_and_keys(data) {
            const view = openLoaded([root.ownedTeam])
            if (data.button) {
                const button = item(view, data.button)
                compare(button.Accessible.name, "Refresh")
                mouseClick(button)
            } else {
                keyClick(data.key, data.modifiers)
            }
            compare(asked(view), ["load"])
        }

        function test_the_embedded_page_uses_the_hosts_stack_and_has_no_done() {
            const view = openEmbedded([root.ownedTeam])
            const host = view.stackView
            verify(!item(view, "teamsDoneButton").visible)
            keyClick(Qt.Key_Escape)
            compare(asked(view), [])
            // Its refresh stays.
            keyClick(Qt.Key_F5)
            compare(asked(view), ["load"])

            clickRow(row(view, "team-1"))
            settle(host)
            compare(host.depth, 2)
            compare(host.currentItem.objectName, "teamDetailStandIn")
            compare(item(host.currentItem, "teamDetailName").text, "Design")
            waitForRendering(host.currentItem)
            mouseClick(item(host.currentItem, "teamDetailBackButton"))
            settle(host)
            compare(host.depth, 1)
            compare(host.currentItem, view)
        }

        function test_plus_opens_the_new_team_sheet_and_escape_goes_to_it() {
            const view = openLoaded([root.ownedTeam])
            const plus = item(view, "createTeamButton")
            compare(plus.Accessible.name, "Create team")
            mouseClick(plus)
            compare(asked(view), ["openCreateTeam"])
            const sheet = item(view, "teamCreateSheet")
            tryCompare(sheet, "opened", true)
            // The sheet takes Escape: the window stays.
            keyClick(Qt.Key_Escape)
            compare(asked(view), ["openCreateTeam", "cancelNewTeam"])
            tryCompare(sheet, "visible", false)
        }

        function test_delete_asks_and_return_does_not_delete() {
            const view = openLoaded([root.ownedTeam])
            view.state.deleteMessage = "Delete \u201cDesign\u201d? This can\u2019t be undone."
            view.state.showDeleteConfirmation = true
            const alert = item(view, "teamsDeleteAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Delete Team?")
            compare(item(alert.contentItem, "teamsDeleteAlertMessage").text, view.state.deleteMessage)
            compare(alert.buttonItem("Cancel").text, "Cancel")
            compare(alert.buttonItem("Delete").text, "Delete")
            keyClick(Qt.Key_Return)
            compare(asked(view), ["cancelDelete"])
            tryCompare(alert, "visible", false)

            view.state.showDeleteConfirmation = true
            tryCompare(alert, "opened", true)
            keyClick(Qt.Key_Escape)
            compare(asked(view), ["cancelDelete", "cancelDelete"])
            tryCompare(alert, "visible", false)

            view.state.showDeleteConfirmation = true
            tryCompare(alert, "opened", true)
            waitForRendering(alert.contentItem)
            mouseClick(alert.buttonItem("Delete"))
            compare(asked(view), ["cancelDelete", "cancelDelete", "confirmDelete"])
            tryCompare(alert, "visible", false)
        }

        function test_an_error_is_told_until_ok() {
            const view = openLoaded([root.ownedTeam])
            view.state.errorAlertMessage = "Check your connection."
            view.state.showErrorAlert = true
            const alert = item(view, "teamsErrorAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Error")
            compare(item(alert.contentItem, "teamsErrorAlertMessage").text, "Check your connection.")
            compare(alert.buttons.length, 1)
            waitForRendering(alert.contentItem)
            mouseClick(alert.buttonItem("OK"))
            compare(asked(view), ["dismissError"])
            tryCompare(alert, "visible", false)
            compare(view.state.showErrorAlert, false)
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, each showing its ring.
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            return at ? at.objectName : ""
        }
        // Whether a ring shows around `at`: its own, not one of a control
        // inside it.
        function ringShownOn(at) {
            const rings = []
            const collect = (item) => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if ((child.objectName === "focusRing" && child.target === at)
                        || (child.objectName === "dialogButtonFocusRing" && item.parent === at)) rings.push(child)
                    collect(child)
                }
            }
            collect(at)
            return rings.some(ring => ring.visible)
        }
        function tabWalk(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "Tab " + (i + 1) + " left the keys nowhere")
                verify(ringShownOn(at), named(at) + " shows no ring, after " + seen.join(", "))
                seen.push(named(at))
            }
            return seen
        }

        // By the keys alone: Tab walks Done, the header's buttons, each
        // invitation's answers, each team and its owner's buttons, each with
        // a ring; Space or Return presses what has the keys, and Return on a
        // team opens its page.
        function test_tab_walks_the_window_with_a_ring_and_the_keys_press() {
            const view = openLoaded([root.ownedTeam, root.joinedTeam], [root.freshInvitation])
            view.state.detailMaker = detailMaker
            compare(tabWalk(10), ["teamsDoneButton", "teamsRefreshButton", "createTeamButton",
                                  "acceptInvitationButton", "declineInvitationButton",
                                  "teamRow_team-1", "teamEditButton", "teamDeleteButton",
                                  "teamRow_team-2", "teamsDoneButton"])
            for (let i = 0; i < 3; ++i) keyClick(Qt.Key_Tab)
            compare(named(root.Window.activeFocusItem), "acceptInvitationButton")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            compare(asked(view), ["acceptInvitation:inv-1", "declineInvitation:inv-1", "editTeam:team-1",
                                  "askDeleteTeam:team-1"])

            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(named(root.Window.activeFocusItem), "teamRow_team-1")
            keyClick(Qt.Key_Return)
            settle(view.stack)
            compare(view.stack.depth, 2)
            compare(view.stack.currentItem.objectName, "teamDetailView")
            compare(view.state.detailRequests[0].teamId, "team-1")
        }

        // A team Tab reaches below the fold is scrolled into view.
        function test_tab_scrolls_to_the_team_it_reaches() {
            const teams = []
            for (let i = 0; i < 30; ++i) teams.push({ id: "t" + i, name: "Team " + i, description: "", canManage: false })
            const view = openLoaded(teams)
            const list = item(view, "teamsList")
            for (let i = 0; i < 3 + 30; ++i) keyClick(Qt.Key_Tab)
            const last = row(view, "t29")
            verify(last.activeFocus)
            const top = last.mapToItem(list, 0, 0).y
            verify(top >= 0 && top + last.height <= list.height,
                   "the team Tab reached is in view (at " + top + " of " + list.height + ")")
        }
    }
}
