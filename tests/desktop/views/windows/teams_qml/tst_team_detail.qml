import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Teams
import Marblewick.TeamsTest

// A team's page as the user meets it, over a stand-in for its controller:
// the members with their roles, short ids and the owner's badge; the
// controls a viewer may use on a member, by click, menu, Delete and swipe,
// and none where they may not; the team's open invitations, past their
// expiry too, with their cancel; the shared workspaces; what each role is
// offered; the questions, which name what they are about; the error view
// and the alert; and going back when the controller asks.
Item {
    id: root
    width: 520
    height: 720

    Component {
        id: detailMaker
        TeamDetailStandIn {}
    }
    Component {
        id: pageMaker
        TeamDetailView {}
    }
    Component {
        id: hostMaker
        StackView {}
    }
    Component {
        id: blankMaker
        Item {}
    }
    Component {
        id: createHostMaker
        CreateWorkspaceSheetHost {}
    }
    Component {
        id: invitationRowMaker
        PendingInvitationRow {}
    }

    readonly property string ownerId: "a1b2c3d4-1111-4aaa-8aaa-000000000001"
    readonly property string adminId: "5e6f7a8b-2222-4bbb-8bbb-000000000002"
    readonly property string memberId: "9c0d1e2f-3333-4ccc-8ccc-000000000003"

    // A member row as the controller hands it out.
    function memberRow(userId, role, canAct) {
        return { userId: userId, shortId: userId.substring(0, 8), role: role,
                 roleName: role.charAt(0).toUpperCase() + role.slice(1), joinedText: "Joined Mar 5, 2024",
                 isOwner: role === "owner", canRemove: canAct, canChangeRole: canAct }
    }
    // The members an admin sees: the owner's and their own rows without
    // controls, the plain member's with them.
    function adminsMembers() {
        return [memberRow(ownerId, "owner", false), memberRow(adminId, "admin", false),
                memberRow(memberId, "member", true)]
    }
    readonly property var pastInvitation: ({ id: "inv-1", email: "b@example.com", role: "admin", roleName: "Admin",
                                             invitedAsText: "Invited as Admin", expiresText: "Expires Jan 2, 2020" })

    TestCase {
        id: testCase
        name: "TeamDetailView"
        when: windowShown

        // A page alone over a controller with `fields`, loaded.
        function open(fields) {
            const detail = createTemporaryObject(detailMaker, root, fields || {})
            const page = createTemporaryObject(pageMaker, root, { detail: detail, width: root.width,
                                                                  height: root.height })
            verify(page !== null)
            page.forceActiveFocus()
            tryCompare(detail, "calls", ["load"])
            detail.calls = []
            waitForRendering(page)
            return page
        }
        // As an admin with a plain member and an open invitation.
        function openAsAdmin(fields) {
            return open(Object.assign({ currentUserId: root.adminId, isManager: true, canInvite: true,
                                        canCreateWorkspace: true, members: root.adminsMembers(),
                                        pendingInvitations: [root.pastInvitation] }, fields || {}))
        }
        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }
        function memberRowOf(page, userId) { return item(page, "memberRow_" + userId) }
        // A right click on `row`, and the entry `name` of the menu it opens.
        function menuEntry(row, name) {
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
            let entry = null
            tryVerify(function () { entry = findChild(row, name); return entry !== null && entry.menu.opened }, 2000, name)
            waitForRendering(entry.menu.contentItem)
            return entry
        }
        function closeMenus(row) {
            const area = findChild(row, row.objectName.startsWith("memberRow") ? "memberRightClick" : "invitationRightClick")
            for (const child of area.children) {
                if (child instanceof Menu && child.opened) child.close()
            }
        }

        function test_each_member_shows_the_role_its_short_id_and_who_owns_data() {
            return [
                { tag: "owner", userId: root.ownerId, role: "owner", name: "Owner", badge: true },
                { tag: "admin", userId: root.adminId, role: "admin", name: "Admin", badge: false },
                { tag: "member", userId: root.memberId, role: "member", name: "Member", badge: false }
            ]
        }
        function test_each_member_shows_the_role_its_short_id_and_who_owns(data) {
            const page = openAsAdmin()
            compare(item(page, "membersHeader").text, "Members (3)")
            const row = memberRowOf(page, data.userId)
            compare(item(row, "memberRoleName").text, data.name)
            const shortId = item(row, "memberShortId")
            compare(shortId.text, data.userId.substring(0, 8))
            compare(shortId.textFormat, Text.PlainText)
            compare(item(row, "memberJoined").text, "Joined Mar 5, 2024")
            const badge = item(row, "memberOwnerBadge")
            compare(badge.visible, data.badge)
            compare(item(badge, "memberOwnerBadgeText").text, "Owner")
            verify(Qt.colorEqual(item(badge, "memberOwnerBadgeText").color, Theme.colors.primary))
            verify(row.height >= 44)
            // The badge sits at the trailing end, after the role.
            if (data.badge) {
                const name = item(row, "memberRoleName")
                verify(badge.mapToItem(row, 0, 0).x > name.mapToItem(row, name.width, 0).x)
                verify(badge.mapToItem(row, badge.width, 0).x >= row.width - row.rightPadding - 1)
            }
        }

        function test_change_role_and_remove_only_where_allowed_data() {
            return [
                { tag: "allowed", userId: root.memberId, allowed: true },
                { tag: "own row", userId: root.adminId, allowed: false },
                { tag: "owner", userId: root.ownerId, allowed: false }
            ]
        }
        function test_change_role_and_remove_only_where_allowed(data) {
            const page = openAsAdmin()
            const row = memberRowOf(page, data.userId)
            compare(item(row, "memberChangeRoleHint").visible, data.allowed)

            // A click anywhere on the row, between its texts too.
            const joined = item(row, "memberJoined")
            mouseClick(row, row.width - 60, row.height / 2)
            mouseClick(joined, 2, joined.height / 2)
            compare(page.detail.calls, data.allowed ? ["openRoleSheet:" + data.userId, "openRoleSheet:" + data.userId] : [])
            page.detail.calls = []

            // Delete on the focused row.
            row.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            compare(page.detail.calls, data.allowed ? ["askRemoveMember:" + data.userId] : [])
            if (data.allowed) page.detail.cancelRemoveMember()
            tryCompare(item(page, "removeMemberAlert"), "visible", false)
            page.detail.calls = []

            // The right-click menu holds exactly what the row allows.
            if (!data.allowed) {
                mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
                wait(50)
                compare(findChild(row, "memberChangeRoleEntry"), null)
                compare(findChild(row, "memberRemoveEntry"), null)
                compare(row.swipe.right, null)
                return
            }
            const change = menuEntry(row, "memberChangeRoleEntry")
            compare(change.title, "Change Role…")
            compare(change.menu.count, 2)
            compare(item(row, "memberRemoveEntry").title, "Remove…")
            verify(item(row, "memberRemoveEntry").isDestructive)
            mouseClick(change)
            tryCompare(page.detail, "calls", ["openRoleSheet:" + data.userId])
            page.detail.calls = []
            const remove = menuEntry(row, "memberRemoveEntry")
            mouseClick(remove)
            tryCompare(page.detail, "calls", ["askRemoveMember:" + data.userId])
            wait(0)
            compare(page.detail.calls.length, 1)
        }

        function test_the_remove_question_names_the_member_by_its_short_id() {
            const page = openAsAdmin()
            const row = memberRowOf(page, root.memberId)
            mouseClick(menuEntry(row, "memberRemoveEntry"))
            const alert = item(page, "removeMemberAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Remove Member?")
            const message = item(alert.contentItem, "removeMemberAlertMessage")
            compare(message.text, "Member 9c0d1e2f\n\nThis member will lose access to all shared content in this team.")
            compare(message.textFormat, Text.PlainText)
            compare(alert.buttonItem("Cancel").text, "Cancel")
            compare(alert.buttonItem("Confirm").text, "Remove")

            // Return keeps the member: removing takes a deliberate click.
            keyClick(Qt.Key_Return)
            compare(page.detail.calls, ["askRemoveMember:" + root.memberId, "cancelRemoveMember"])
            tryCompare(alert, "visible", false)

            page.detail.askRemoveMember(root.memberId)
            tryCompare(alert, "opened", true)
            waitForRendering(alert.contentItem)
            mouseClick(alert.buttonItem("Confirm"))
            compare(page.detail.calls.slice(2), ["askRemoveMember:" + root.memberId, "confirmRemoveMember"])
            tryCompare(alert, "visible", false)
        }

        function test_a_full_swipe_only_uncovers_remove() {
            const page = openAsAdmin()
            const row = memberRowOf(page, root.memberId)
            mouseDrag(row, row.width - 20, row.height / 2, -row.width + 40, 0)
            tryCompare(row.swipe, "complete", true)
            compare(page.detail.calls, [])
            const action = item(row, "memberRemoveAction")
            compare(action.Accessible.name, "Remove")
            waitForRendering(row)
            mouseClick(action)
            compare(page.detail.calls, ["askRemoveMember:" + root.memberId])
        }

        function test_an_invitation_past_its_expiry_still_reads_as_pending_data() {
            return [
                { tag: "admin", role: "admin", invitedAs: "Invited as Admin" },
                { tag: "member", role: "member", invitedAs: "Invited as Member" }
            ]
        }
        function test_an_invitation_past_its_expiry_still_reads_as_pending(data) {
            const invitation = Object.assign({}, root.pastInvitation, { role: data.role,
                                             email: "<b>someone</b>@example.com" })
            const page = openAsAdmin({ pendingInvitations: [invitation] })
            verify(item(page, "pendingInvitationsHeader").visible)
            compare(item(page, "pendingInvitationsHeader").text, "Pending Invitations")
            const row = item(page, "pendingInvitationRow_inv-1")
            const email = item(row, "invitationEmail")
            compare(email.text, "<b>someone</b>@example.com")
            compare(email.textFormat, Text.PlainText)
            compare(item(row, "invitationInvitedAs").text, data.invitedAs)
            const expires = item(row, "invitationExpires")
            compare(expires.text, "Expires Jan 2, 2020")
            verify(Qt.colorEqual(expires.color, Theme.colors.textTertiary))
            const badge = item(row, "invitationPendingBadgeText")
            compare(badge.text, "Pending")
            verify(Qt.colorEqual(badge.color, Theme.colors.warning))
            verify(Qt.colorEqual(item(row, "invitationSymbol").color, Theme.colors.warning))
            compare(item(row, "invitationSymbol").symbol, "envelope.badge.person.crop")
            // A click does nothing.
            mouseClick(row, row.width / 2, row.height / 2)
            compare(page.detail.calls, [])
        }

        function test_a_long_address_is_cut_and_the_badge_keeps_its_size() {
            const longOne = Object.assign({}, root.pastInvitation, { email: "a".repeat(120) + "@example.com" })
            const page = openAsAdmin({ pendingInvitations: [longOne] })
            const row = item(page, "pendingInvitationRow_inv-1")
            const email = item(row, "invitationEmail")
            verify(email.truncated)
            compare(email.lineCount, 1)
            const badge = item(row, "invitationPendingBadge")
            fuzzyCompare(badge.width, badge.implicitWidth, 1)
            verify(badge.mapToItem(row, badge.width, 0).x <= row.width)
        }

        function test_cancel_invitation_from_the_menu_calls_on_cancel_once() {
            let cancels = 0
            const row = createTemporaryObject(invitationRowMaker, root, {
                width: 400, invitation: root.pastInvitation, onCancel: function () { ++cancels } })
            waitForRendering(row)
            const entry = menuEntry(row, "invitationCancelEntry")
            compare(entry.title, "Cancel Invitation…")
            verify(entry.isDestructive)
            compare(entry.menu.count, 1)
            mouseClick(entry)
            tryCompare(entry.menu, "visible", false)
            tryVerify(function () { return cancels === 1 })
            wait(0)
            compare(cancels, 1)

            // Delete on the focused row asks the same, once.
            row.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            compare(cancels, 2)
        }

        function test_an_invitation_swipe_uncovers_cancel_and_a_row_without_on_cancel_is_inert() {
            let cancels = 0
            const row = createTemporaryObject(invitationRowMaker, root, {
                width: 400, invitation: root.pastInvitation, onCancel: function () { ++cancels } })
            waitForRendering(row)
            mouseDrag(row, row.width - 20, row.height / 2, -row.width + 40, 0)
            tryCompare(row.swipe, "complete", true)
            compare(cancels, 0)
            const action = item(row, "invitationCancelAction")
            compare(action.Accessible.name, "Cancel")
            mouseClick(action)
            compare(cancels, 1)

            const bare = createTemporaryObject(invitationRowMaker, root, { width: 400, invitation: root.pastInvitation })
            bare.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            mouseClick(menuEntry(bare, "invitationCancelEntry"))
            wait(50)
            compare(cancels, 1)
        }

        function test_the_page_asks_before_cancelling_an_invitation() {
            const page = openAsAdmin()
            const row = item(page, "pendingInvitationRow_inv-1")
            mouseClick(menuEntry(row, "invitationCancelEntry"))
            const alert = item(page, "cancelInvitationAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Cancel Invitation?")
            compare(item(alert.contentItem, "cancelInvitationAlertMessage").text,
                    "Cancel the pending invitation to b@example.com?")
            compare(alert.buttonItem("Cancel").text, "Keep")
            compare(alert.buttonItem("Confirm").text, "Cancel Invitation")
            keyClick(Qt.Key_Escape)
            compare(page.detail.calls, ["askCancelInvitation:inv-1", "keepInvitation"])
            tryCompare(alert, "visible", false)

            page.detail.askCancelInvitation("inv-1")
            tryCompare(alert, "opened", true)
            waitForRendering(alert.contentItem)
            mouseClick(alert.buttonItem("Confirm"))
            compare(page.detail.calls.slice(2), ["askCancelInvitation:inv-1", "confirmCancelInvitation"])
        }

        function test_what_each_viewer_is_offered_data() {
            const none = { canEditTeam: false, canInvite: false, canLeave: false, canDeleteTeam: false,
                           canCreateWorkspace: false, isManager: false }
            return [
                { tag: "owner", flags: Object.assign({}, none, { isOwner: true, isManager: true, canEditTeam: true,
                                                                 canInvite: true, canDeleteTeam: true,
                                                                 canCreateWorkspace: true }),
                  shown: ["editTeamButton", "inviteMemberButton", "deleteTeamButton", "createWorkspaceButton"],
                  invitations: true },
                { tag: "admin", flags: Object.assign({}, none, { isManager: true, canInvite: true, canLeave: true,
                                                                 canCreateWorkspace: true }),
                  shown: ["inviteMemberButton", "leaveTeamButton", "createWorkspaceButton"], invitations: true },
                { tag: "member", flags: Object.assign({}, none, { canLeave: true }),
                  shown: ["leaveTeamButton"], invitations: false },
                { tag: "signed out", flags: Object.assign({}, none, { canLeave: true }),
                  shown: ["leaveTeamButton"], invitations: false }
            ]
        }
        function test_what_each_viewer_is_offered(data) {
            const page = open(Object.assign({ members: root.adminsMembers(), pendingInvitations: [root.pastInvitation] },
                                            data.flags))
            const all = ["editTeamButton", "inviteMemberButton", "leaveTeamButton", "deleteTeamButton",
                         "createWorkspaceButton"]
            for (const name of all) compare(item(page, name).visible, data.shown.indexOf(name) >= 0, name)
            compare(item(page, "pendingInvitationsHeader").visible, data.invitations)
            compare(findChild(page, "pendingInvitationRow_inv-1") !== null, data.invitations)

            // The actions in their order, each asking its own.
            const titles = { editTeamButton: "Edit Team", inviteMemberButton: "Invite Member",
                             leaveTeamButton: "Leave Team", deleteTeamButton: "Delete Team",
                             createWorkspaceButton: "Create Workspace" }
            const asks = { editTeamButton: "openEditTeam", inviteMemberButton: "openInvite", leaveTeamButton: "askLeave",
                           deleteTeamButton: "askDeleteTeam", createWorkspaceButton: "openCreateWorkspace" }
            let lastY = -1
            for (const name of ["createWorkspaceButton", "editTeamButton", "inviteMemberButton", "leaveTeamButton",
                                "deleteTeamButton"]) {
                const button = item(page, name)
                if (!button.visible) continue
                compare(item(button, "actionTitle").text, titles[name])
                verify(button.y > lastY, name)
                lastY = button.y
            }
            const expected = []
            for (const name of data.shown) {
                page.detail.showInvite = false
                page.detail.showLeaveAlert = false
                page.detail.showDeleteTeamAlert = false
                page.detail.showCreateWorkspace = false
                waitForRendering(page)
                tryVerify(function () { return !item(page, "leaveTeamAlert").visible && !item(page, "deleteTeamAlert").visible
                                               && !item(page, "inviteMemberSheet").visible
                                               && !item(page, "createWorkspaceSheet").visible })
                mouseClick(item(page, name))
                expected.push(asks[name])
            }
            for (const call of expected) verify(page.detail.calls.indexOf(call) >= 0, call)
        }

        function test_leaving_and_deleting_ask_first_data() {
            return [
                { tag: "leave", ask: "askLeave", alert: "leaveTeamAlert", title: "Leave Team?",
                  message: "You will no longer have access to this team's shared content.", confirm: "Leave",
                  cancelled: "cancelLeave", confirmed: "confirmLeave" },
                { tag: "delete", ask: "askDeleteTeam", alert: "deleteTeamAlert", title: "Delete Team?",
                  message: "This will permanently delete \"<i>Design</i>\" and all shared workspaces. This action cannot be undone.",
                  confirm: "Delete", cancelled: "cancelDeleteTeam", confirmed: "confirmDeleteTeam" }
            ]
        }
        function test_leaving_and_deleting_ask_first(data) {
            const page = open({ teamName: "<i>Design</i>" })
            page.detail[data.ask]()
            const alert = item(page, data.alert)
            tryCompare(alert, "opened", true)
            compare(alert.title, data.title)
            compare(item(alert.contentItem, data.alert + "Message").text, data.message)
            compare(alert.buttonItem("Cancel").text, "Cancel")
            compare(alert.buttonItem("Confirm").text, data.confirm)
            keyClick(Qt.Key_Return)
            compare(page.detail.calls, [data.ask, data.cancelled])
            tryCompare(alert, "visible", false)

            page.detail[data.ask]()
            tryCompare(alert, "opened", true)
            waitForRendering(alert.contentItem)
            mouseClick(alert.buttonItem("Confirm"))
            compare(page.detail.calls.slice(2), [data.ask, data.confirmed])
            tryCompare(alert, "visible", false)
        }

        function test_shared_workspaces_show_their_symbol_in_their_colour_and_a_tap_does_nothing() {
            const workspaces = [
                { id: "ws-1", name: "Plans", description: "", hasDescription: false, icon: "folder.fill", color: "",
                  hasColor: false },
                { id: "ws-2", name: "<b>Notes</b>", description: "Long ".repeat(60), hasDescription: true,
                  icon: "book.fill", color: "#6EE7B7", hasColor: true }
            ]
            const page = open({ workspaces: workspaces })
            compare(item(page, "sharedWorkspacesHeader").text, "Shared Workspaces")
            verify(!item(page, "noWorkspacesText").visible)

            const plain = item(page, "workspaceRow_ws-1")
            compare(item(plain, "workspaceSymbol").symbol, "folder.fill")
            verify(Qt.colorEqual(item(plain, "workspaceSymbol").color, Theme.colors.primary))
            verify(!item(plain, "workspaceDescription").visible)

            const coloured = item(page, "workspaceRow_ws-2")
            compare(item(coloured, "workspaceSymbol").symbol, "book.fill")
            verify(Qt.colorEqual(item(coloured, "workspaceSymbol").color, "#6EE7B7"))
            const name = item(coloured, "workspaceName")
            compare(name.text, "<b>Notes</b>")
            compare(name.textFormat, Text.PlainText)
            const description = item(coloured, "workspaceDescription")
            verify(description.visible)
            verify(description.truncated)
            compare(description.lineCount, 1)

            mouseClick(coloured)
            mouseClick(plain)
            compare(page.detail.calls, [])
        }

        function test_no_workspaces_is_said_only_once_loaded() {
            const page = open({ hasLoaded: false })
            verify(!item(page, "noWorkspacesText").visible)
            page.detail.hasLoaded = true
            verify(item(page, "noWorkspacesText").visible)
            compare(item(page, "noWorkspacesText").text, "No shared workspaces yet")
        }

        function test_the_team_its_description_and_its_age() {
            const page = open({ teamName: "<b>Design</b>", teamDescription: "Makes <i>things</i>", hasDescription: true })
            const title = item(page, "teamDetailTitle")
            compare(title.text, "<b>Design</b>")
            compare(title.textFormat, Text.PlainText)
            const description = item(page, "teamDetailDescription")
            verify(description.visible)
            compare(description.text, "Makes <i>things</i>")
            compare(description.textFormat, Text.PlainText)
            const created = item(page, "teamDetailCreated")
            compare(item(created, "infoLabel").text, "Created")
            compare(item(created, "infoValue").text, "Mar 5, 2024")

            // A present empty description keeps its line; an absent one has none.
            page.detail.teamDescription = ""
            verify(description.visible)
            page.detail.hasDescription = false
            verify(!description.visible)
        }

        function test_loading_the_error_view_and_the_alert() {
            const page = open({ isLoading: true })
            tryCompare(item(page, "teamDetailLoading"), "visible", true)
            verify(!item(page, "teamDetailList").visible)

            // The first load failed: the error view, with its retry.
            page.detail.error = "Network error: offline"
            page.detail.isLoading = false
            const errorView = item(page, "teamDetailError")
            tryCompare(errorView, "visible", true)
            compare(item(errorView, "errorMessage").text, "Network error: offline")
            verify(!item(page, "teamDetailList").visible)
            mouseClick(item(errorView, "errorRetry"))
            compare(page.detail.calls, ["load"])

            // A later failure over the lists: the alert, and the lists stay.
            page.detail.members = root.adminsMembers()
            tryCompare(item(page, "teamDetailList"), "visible", true)
            page.detail.showErrorAlert = true
            const alert = item(page, "teamDetailErrorAlert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Error")
            compare(item(alert.contentItem, "teamDetailErrorAlertMessage").text, "Network error: offline")
            waitForRendering(alert.contentItem)
            mouseClick(alert.buttonItem("OK"))
            compare(page.detail.calls, ["load", "dismissError"])
            tryCompare(alert, "visible", false)
            verify(item(page, "teamDetailList").visible)
        }

        function test_refresh_by_button_and_keys_data() {
            return [
                { tag: "button" },
                { tag: "F5", key: Qt.Key_F5, modifiers: Qt.NoModifier },
                { tag: "Ctrl+R", key: Qt.Key_R, modifiers: Qt.ControlModifier }
            ]
        }
        function test_refresh_by_button_and_keys(data) {
            const page = open()
            if (data.key === undefined) {
                const button = item(page, "teamDetailRefreshButton")
                compare(button.Accessible.name, "Refresh")
                mouseClick(button)
            } else {
                keyClick(data.key, data.modifiers)
            }
            compare(page.detail.calls, ["load"])
        }

        // The sheet is the page's own: Create Workspace asks for it, and it
        // shows while the page holds it; its Cancel hands the dismissal back.
        function test_create_workspace_shows_the_sheet_the_page_holds() {
            const page = open({ isManager: true, canCreateWorkspace: true })
            const made = createTemporaryObject(createHostMaker, root)
            made.open()
            page.detail.createWorkspaceSheet = made.sheet
            mouseClick(item(page, "createWorkspaceButton"))
            const sheet = item(page, "createWorkspaceSheet")
            tryCompare(sheet, "opened", true)
            compare(page.detail.calls, ["openCreateWorkspace"])
            keyClick(Qt.Key_Escape)
            compare(made.events, ["dismiss"])
        }

        // On a stack; a workspace the controller gives no page for pushes none.
        function test_a_workspace_row_asks_for_that_workspaces_page() {
            const host = createTemporaryObject(hostMaker, root, { width: root.width, height: root.height })
            const detail = createTemporaryObject(detailMaker, root, {
                workspaces: [{ id: "ws-1", name: "Design", description: "", hasDescription: false, icon: "star.fill",
                               color: "#7DD3FC", hasColor: true }] })
            const page = host.push(pageMaker, { detail: detail }, StackView.Immediate)
            tryCompare(detail, "calls", ["load"])
            waitForRendering(page)
            mouseClick(item(page, "workspaceRow_ws-1"))
            compare(detail.calls, ["load", "newWorkspaceDetail:ws-1"])
            compare(host.depth, 1)
        }

        function test_on_a_stack_the_page_loads_each_time_it_shows_and_goes_when_asked() {
            const host = createTemporaryObject(hostMaker, root, { width: root.width, height: root.height })
            host.push(blankMaker, {}, StackView.Immediate)
            const detail = createTemporaryObject(detailMaker, root)
            const page = host.push(pageMaker, { detail: detail }, StackView.Immediate)
            tryCompare(detail, "calls", ["load"])
            compare(host.depth, 2)
            wait(50)
            compare(detail.calls, ["load"])

            // Back from a page above it: shown again, it loads again.
            host.push(blankMaker, {}, StackView.Immediate)
            host.pop(StackView.Immediate)
            tryCompare(detail, "calls", ["load", "load"])
            compare(host.currentItem, page)

            // Leaving or deleting done: the controller asks the page to go.
            detail.closeRequested()
            tryCompare(host, "depth", 1)
            tryCompare(host, "busy", false)
            compare(detail.calls, ["load", "load"])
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
        function tabTo(name) {
            for (let i = 0; i < 30 && named(root.Window.activeFocusItem) !== name; ++i) keyClick(Qt.Key_Tab)
            compare(named(root.Window.activeFocusItem), name)
        }

        // By the keys alone: Tab walks Back, Refresh, each member, the open
        // invitation, each workspace and the actions, each with a ring;
        // Return or Space asks what a click asks, Delete what the menu's
        // removal asks.
        function test_tab_walks_the_page_with_a_ring_and_the_keys_ask() {
            const host = createTemporaryObject(hostMaker, root, { width: root.width, height: root.height })
            host.push(blankMaker, {}, StackView.Immediate)
            const detail = createTemporaryObject(detailMaker, root, {
                currentUserId: root.adminId, isManager: true, canInvite: true, canCreateWorkspace: true,
                members: root.adminsMembers(), pendingInvitations: [root.pastInvitation],
                workspaces: [{ id: "ws-1", name: "Design", description: "", hasDescription: false, icon: "star.fill",
                               color: "#7DD3FC", hasColor: true }] })
            const page = host.push(pageMaker, { detail: detail }, StackView.Immediate)
            tryCompare(detail, "calls", ["load"])
            // The error view has faded out.
            tryCompare(item(page, "teamDetailError"), "visible", false)
            page.forceActiveFocus()
            compare(tabWalk(11), ["teamDetailBackButton", "teamDetailRefreshButton",
                                  "memberRow_" + root.ownerId, "memberRow_" + root.adminId,
                                  "memberRow_" + root.memberId, "pendingInvitationRow_inv-1", "workspaceRow_ws-1",
                                  "createWorkspaceButton", "inviteMemberButton", "leaveTeamButton",
                                  "teamDetailBackButton"])

            tabTo("teamDetailRefreshButton")
            keyClick(Qt.Key_Return)
            tabTo("memberRow_" + root.memberId)
            keyClick(Qt.Key_Return)
            tabTo("workspaceRow_ws-1")
            keyClick(Qt.Key_Space)
            tabTo("inviteMemberButton")
            keyClick(Qt.Key_Return)
            compare(detail.calls, ["load", "load", "openRoleSheet:" + root.memberId, "newWorkspaceDetail:ws-1",
                                   "openInvite"])

            detail.calls = []
            tabTo("pendingInvitationRow_inv-1")
            keyClick(Qt.Key_Delete)
            compare(detail.calls, ["askCancelInvitation:inv-1"])
            tryCompare(item(page, "cancelInvitationAlert"), "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(item(page, "cancelInvitationAlert"), "visible", false)

            tabTo("teamDetailBackButton")
            keyClick(Qt.Key_Space)
            tryCompare(host, "depth", 1)
        }
    }
}
