import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Teams

// The invite and role sheets of a team's page, opened by the page's
// controller as the application opens them. The invite: the caret in the
// field at once, the presenter's flag guarding both the button and Return,
// Escape and Cancel at any time. The role change: the member's role marked,
// Save only for another pick, the pick kept through a failure, and on
// success the change and then the dismissal.
Item {
    id: root
    width: 520
    height: 720

    Component {
        id: detailMaker
        TeamDetailStandIn {}
    }
    Component {
        id: inviteMaker
        InviteSheetStandIn {}
    }
    Component {
        id: roleMaker
        RoleSheetStandIn {}
    }
    Component {
        id: pageMaker
        TeamDetailView {}
    }

    readonly property string memberId: "9c0d1e2f-3333-4ccc-8ccc-000000000003"

    TestCase {
        name: "TeamDetailSheets"
        when: windowShown

        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }
        function openPage(fields) {
            const detail = createTemporaryObject(detailMaker, root, Object.assign({
                currentUserId: "5e6f7a8b-2222-4bbb-8bbb-000000000002", isManager: true, canInvite: true,
                members: [{ userId: root.memberId, shortId: root.memberId.substring(0, 8), role: "admin",
                            roleName: "Admin", joinedText: "Joined Mar 5, 2024", isOwner: false, canRemove: true,
                            canChangeRole: true }] }, fields || {}))
            const page = createTemporaryObject(pageMaker, root, { detail: detail, width: root.width, height: root.height })
            tryCompare(detail, "calls", ["load"])
            detail.calls = []
            waitForRendering(page)
            return page
        }

        // The invite sheet, opened by "Invite Member", over an invite whose
        // flag is `disabled`.
        function openInvite(disabled, email) {
            const invite = createTemporaryObject(inviteMaker, root, { isInviteDisabled: disabled, email: email || "" })
            const page = openPage({ inviteSheet: invite })
            mouseClick(item(page, "inviteMemberButton"))
            const sheet = item(page, "inviteMemberSheet")
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.contentItem)
            return page
        }
        function invitePart(page, name) { return item(item(page, "inviteMemberSheet").contentItem, name) }

        // Where each Tab press leaves the keys: the named control that has
        // them, and whether it shows so (a text field by its caret).
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            return at ? at.objectName : ""
        }
        function showsFocus(at) {
            if (at.cursorPosition !== undefined) return at.cursorVisible
            const ring = findChild(at, "focusRing") || findChild(at, "dialogButtonFocusRing")
            return !!ring && ring.visible
        }
        function tabWalk(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "Tab " + (i + 1) + " left the keys nowhere")
                seen.push(named(at))
                verify(showsFocus(at), named(at) + " shows no focus")
            }
            return seen
        }

        function test_tab_reaches_every_control_in_order_data() {
            return [
                { tag: "invite", open: () => openInvite(false, "a@example.com"),
                  order: ["inviteCancelButton", "inviteSendButton", "inviteEmailField"] },
                { tag: "role", open: () => openRoleSheet("admin"),
                  order: ["roleOption_admin", "roleOption_member", "roleSheetCancelButton", "roleOption_admin"] }
            ]
        }
        function test_tab_reaches_every_control_in_order(data) {
            data.open()
            compare(tabWalk(data.order.length), data.order)
        }

        function test_space_and_return_pick_the_focused_role_data() {
            return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return } ]
        }
        function test_space_and_return_pick_the_focused_role(data) {
            const page = openRoleSheet("admin")
            tabWalk(2)
            verify(option(page, "member").activeFocus)
            keyClick(data.key)
            verify(isMarked(page, "member"))
            verify(rolePart(page, "roleSheetSaveButton").enabled)
        }

        function test_the_invite_sheet_opens_with_the_caret_in_its_field() {
            const page = openInvite(true)
            const sheet = item(page, "inviteMemberSheet")
            compare(sheet.width, 320)
            compare(invitePart(page, "inviteTitle").text, "Invite Member")
            const subtitle = invitePart(page, "inviteSubtitle")
            compare(subtitle.text, "Enter the email address of the person you want to invite.")
            verify(Qt.colorEqual(subtitle.color, Theme.colors.textSecondary))
            const field = invitePart(page, "inviteEmailField")
            compare(field.placeholderText, "Email")
            verify(field.activeFocus)
            compare(invitePart(page, "inviteCancelButton").text, "Cancel")
            compare(invitePart(page, "inviteSendButton").text, "Invite")

            // Typing goes straight into the invite's address.
            for (const key of [Qt.Key_B, Qt.Key_At, Qt.Key_X]) keyClick(key)
            compare(page.detail.inviteSheet.email, "b@x")
        }

        function test_the_presenters_flag_guards_invite_and_return_data() {
            return [
                { tag: "disabled", disabled: true, calls: [] },
                { tag: "enabled", disabled: false, calls: ["invite:b@example.com"] }
            ]
        }
        function test_the_presenters_flag_guards_invite_and_return(data) {
            const page = openInvite(data.disabled, "b@example.com")
            const invite = invitePart(page, "inviteSendButton")
            compare(invite.enabled, !data.disabled)
            const calls = () => page.detail.inviteSheet.calls
            // Return in the field, once per press.
            keyClick(Qt.Key_Return)
            compare(calls(), data.calls)
            keyClick(Qt.Key_Enter)
            compare(calls(), data.calls.concat(data.calls))
            page.detail.inviteSheet.calls = []
            mouseClick(invite)
            compare(calls(), data.calls)

            // The flag turning follows at once.
            page.detail.inviteSheet.calls = []
            page.detail.inviteSheet.isInviteDisabled = !data.disabled
            compare(invite.enabled, data.disabled)
            keyClick(Qt.Key_Return)
            compare(calls(), data.disabled ? ["invite:b@example.com"] : [])
        }

        function test_escape_and_cancel_dismiss_at_any_time_data() {
            return [
                { tag: "Escape", key: Qt.Key_Escape },
                { tag: "Cancel" }
            ]
        }
        function test_escape_and_cancel_dismiss_at_any_time(data) {
            const page = openInvite(true, "b@")
            if (data.key !== undefined) keyClick(data.key)
            else mouseClick(invitePart(page, "inviteCancelButton"))
            compare(page.detail.inviteSheet.calls, ["cancel"])
            // Closing it is the page's: shown again, the sheet is empty.
            page.detail.showInvite = false
            tryCompare(item(page, "inviteMemberSheet"), "visible", false)
            page.detail.openInvite()
            tryCompare(item(page, "inviteMemberSheet"), "opened", true)
            compare(invitePart(page, "inviteEmailField").text, "")
            verify(invitePart(page, "inviteEmailField").activeFocus)
        }

        // The role sheet for a member whose role is `role`, opened from the
        // member's row.
        function openRoleSheet(role) {
            const page = openPage()
            const change = createTemporaryObject(roleMaker, root, { page: page.detail, memberUserId: root.memberId,
                                                                    currentRole: role })
            page.detail.roleSheet = change
            mouseClick(item(page, "memberRow_" + root.memberId))
            compare(page.detail.calls, ["openRoleSheet:" + root.memberId])
            const sheet = item(page, "memberRoleSheet")
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.contentItem)
            return page
        }
        function rolePart(page, name) { return item(item(page, "memberRoleSheet").contentItem, name) }
        function option(page, role) { return rolePart(page, "roleOption_" + role) }
        function isMarked(page, role) {
            const choice = option(page, role)
            const indicator = item(choice, "roleOptionIndicator")
            const fill = item(choice, "roleOptionFill")
            const marked = indicator.symbol === "checkmark.circle.fill"
            compare(Qt.colorEqual(indicator.color, marked ? Theme.colors.primary : Theme.colors.textTertiary), true)
            compare(Qt.colorEqual(fill.color, marked ? Theme.colors.highlight : Theme.colors.backgroundSecondary), true)
            compare(indicator.symbol, marked ? "checkmark.circle.fill" : "circle")
            compare(choice.Accessible.checked, marked)
            return marked
        }

        function test_an_admin_opens_marked_admin_and_save_waits_for_a_change() {
            const page = openRoleSheet("admin")
            const sheet = item(page, "memberRoleSheet")
            compare(sheet.width, 320)
            compare(rolePart(page, "roleSheetTitle").text, "Change Role")
            compare(rolePart(page, "roleSheetSubtitle").text, "Select the member's new role.")
            compare(rolePart(page, "roleSheetMember").text, "9c0d1e2f")
            compare(rolePart(page, "roleSheetNote").text, "Team owners cannot have their role changed.")
            verify(!rolePart(page, "roleSheetError").visible)
            compare(item(option(page, "admin"), "roleOptionTitle").text, "Admin")
            compare(item(option(page, "admin"), "roleOptionDescription").text, "Can manage team members and settings")
            compare(option(page, "admin").Accessible.name, "Admin: Can manage team members and settings")
            compare(option(page, "member").Accessible.name, "Member: Can view and edit shared content")
            verify(option(page, "admin").height >= 44)
            verify(option(page, "admin").y < option(page, "member").y)

            verify(isMarked(page, "admin"))
            verify(!isMarked(page, "member"))
            const save = rolePart(page, "roleSheetSaveButton")
            compare(save.text, "Save")
            verify(!save.enabled)
            // Return with the role unchanged does nothing.
            keyClick(Qt.Key_Return)
            compare(page.detail.roleSheet.calls, [])

            mouseClick(option(page, "member"))
            verify(isMarked(page, "member"))
            verify(!isMarked(page, "admin"))
            verify(save.enabled)
            mouseClick(option(page, "admin"))
            verify(isMarked(page, "admin"))
            verify(!save.enabled)
        }

        function test_an_owner_opens_with_neither_marked() {
            const page = openRoleSheet("owner")
            verify(!isMarked(page, "admin"))
            verify(!isMarked(page, "member"))
            verify(rolePart(page, "roleSheetNote").visible)
            mouseClick(option(page, "admin"))
            verify(rolePart(page, "roleSheetSaveButton").enabled)
        }

        function test_a_failed_save_keeps_the_pick_and_a_good_one_changes_then_dismisses() {
            const page = openRoleSheet("admin")
            const change = page.detail.roleSheet
            const save = rolePart(page, "roleSheetSaveButton")
            const cancel = rolePart(page, "roleSheetCancelButton")
            mouseClick(option(page, "member"))
            mouseClick(save)
            compare(change.calls, ["onChangeRole:member"])
            // In flight: both buttons wait, and so does Escape.
            compare(save.text, "Saving...")
            verify(!save.enabled)
            verify(!cancel.enabled)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            compare(change.calls, ["onChangeRole:member"])

            change.answer("Validation error: Only owners and admins can change roles")
            const error = rolePart(page, "roleSheetError")
            verify(error.visible)
            compare(error.text, "Validation error: Only owners and admins can change roles")
            verify(Qt.colorEqual(error.color, Theme.colors.error))
            verify(isMarked(page, "member"))
            verify(save.enabled)
            verify(cancel.enabled)
            compare(save.text, "Save")
            verify(item(page, "memberRoleSheet").opened)

            // Again, by Return: the change, then the dismissal, once each.
            keyClick(Qt.Key_Return)
            verify(!rolePart(page, "roleSheetError").visible)
            change.answer("")
            compare(change.calls, ["onChangeRole:member", "onChangeRole:member", "onDismiss"])
            compare(page.detail.calls, ["openRoleSheet:" + root.memberId, "dismissRoleSheet"])
            tryCompare(item(page, "memberRoleSheet"), "visible", false)
        }

        function test_escape_and_cancel_dismiss_the_role_sheet_data() {
            return [
                { tag: "Escape", key: Qt.Key_Escape },
                { tag: "Cancel" }
            ]
        }
        function test_escape_and_cancel_dismiss_the_role_sheet(data) {
            const page = openRoleSheet("member")
            mouseClick(option(page, "admin"))
            if (data.key !== undefined) keyClick(data.key)
            else mouseClick(rolePart(page, "roleSheetCancelButton"))
            compare(page.detail.roleSheet.calls, ["onDismiss"])
            tryCompare(item(page, "memberRoleSheet"), "visible", false)
        }
    }
}
