import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Teams
import Marblewick.TeamsTest

// The Share to Team sheet over its real controller, the in-memory backend
// and a notebook of sync flags: its menus by mouse, "Select a team" taking
// the workspace with it, the offer to turn sync on before sharing a note
// that does not sync, the failure text, New Workspace, and the keys.
Item {
    id: root
    width: 520
    height: 680

    Component {
        id: hostMaker
        ShareSheetHost {}
    }
    Component {
        id: sheetMaker
        ShareToTeamSheet {}
    }

    TestCase {
        name: "ShareToTeamSheet"
        when: windowShown

        // The popup over the host's sheet, shown while the host shows it.
        // (Bindings given as initial properties are not kept.)
        function present(host) {
            const popup = createTemporaryObject(sheetMaker, root)
            popup.sheet = Qt.binding(function () { return host.sheet })
            popup.shown = Qt.binding(function () { return host.shown })
            return popup
        }
        // The sheet open and loaded for "Plan" (`alias` when a text), with
        // the teams Design (Roadmap, Sketches) and Research (Papers).
        function openSheet(options) {
            const given = options || {}
            const host = createTemporaryObject(hostMaker, root)
            const ids = {}
            ids.design = host.addTeam("Design")
            ids.research = host.addTeam("Research")
            ids.roadmap = host.addWorkspace(ids.design, "Roadmap")
            ids.sketches = host.addWorkspace(ids.design, "Sketches")
            ids.papers = host.addWorkspace(ids.research, "Papers")
            if (given.extraTeam) ids.extra = host.addTeam(given.extraTeam)
            host.open(given.alias, given.synced === undefined ? true : given.synced)
            const popup = present(host)
            tryCompare(popup, "opened", true)
            tryCompare(host.sheet, "hasLoaded", true)
            tryCompare(popup.contentItem, "opacity", 1)
            waitForRendering(popup.contentItem)
            return { host: host, popup: popup, ids: ids }
        }
        function part(opened, name) {
            const found = findChild(opened.popup.contentItem, name)
            verify(found !== null, name)
            return found
        }
        function titleOf(button) { return findChild(button, "pullDownTitle").text }
        function entryTitle(entry) { return findChild(entry, "menuItemTitle").text }

        // Opens the menu of the pull-down `buttonName` by mouse.
        function openMenu(opened, buttonName, menuName) {
            const button = part(opened, buttonName)
            verify(button.visible, buttonName)
            mouseClick(button)
            const menu = findChild(opened.popup.contentItem, menuName)
            tryCompare(menu, "opened", true)
            waitForRendering(menu.contentItem)
            return menu
        }
        function titles(menu) {
            const found = []
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                found.push(entry instanceof MenuSeparator ? "-" : entryTitle(entry))
            }
            return found
        }
        // Clicks the entry `title` of the menu and waits for it to close.
        function choose(menu, title) {
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i)
                if (!(entry instanceof MenuSeparator) && entryTitle(entry) === title) {
                    mouseClick(entry)
                    tryCompare(menu, "visible", false)
                    return
                }
            }
            fail("no entry " + title + " in " + titles(menu))
        }
        function pickTeam(opened, title) {
            choose(openMenu(opened, "shareTeamMenuButton", "shareTeamMenu"), title)
            tryCompare(part(opened, "shareTeamMenuButton"), "title", title)
        }
        function pickWorkspace(opened, title) {
            choose(openMenu(opened, "shareWorkspaceMenuButton", "shareWorkspaceMenu"), title)
            tryCompare(part(opened, "shareWorkspaceMenuButton"), "title", title)
        }
        function shares(opened) { return opened.host.calls().filter(call => call === "add_note_to_shared_workspace") }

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

        function test_tab_reaches_every_control_in_order() {
            const opened = openSheet()
            pickTeam(opened, "Design")
            pickWorkspace(opened, "Roadmap")
            opened.popup.contentItem.forceActiveFocus()
            compare(tabWalk(4), ["shareTeamMenuButton", "shareWorkspaceMenuButton", "shareCancelButton",
                                 "shareButton"])
        }

        function test_return_on_the_focused_team_button_opens_its_menu() {
            const opened = openSheet()
            opened.popup.contentItem.forceActiveFocus()
            tabWalk(1)
            keyClick(Qt.Key_Return)
            tryCompare(part(opened, "shareTeamMenu"), "opened", true)
        }

        function test_after_a_failed_load_tab_reaches_the_cancel() {
            const host = createTemporaryObject(hostMaker, root)
            host.failNext("fetch_teams", "offline")
            host.open(undefined, true)
            const popup = present(host)
            tryCompare(findChild(popup.contentItem, "shareErrorView"), "visible", true)
            const cancel = findChild(popup.contentItem, "shareErrorCancelButton")
            tryCompare(cancel, "visible", true)
            popup.contentItem.forceActiveFocus()
            for (let i = 0; i < 3 && !cancel.activeFocus; ++i) keyClick(Qt.Key_Tab)
            verify(cancel.activeFocus, "Tab reaches Cancel")
            verify(showsFocus(cancel))
            keyClick(Qt.Key_Space)
            compare(host.events, ["dismiss"])
        }

        function test_a_loaded_sheet_offers_the_teams_and_nothing_picked() {
            const opened = openSheet()
            compare(opened.popup.width, 280)
            compare(part(opened, "shareTitle").text, "Share to Team")
            const subtitle = part(opened, "shareSubtitle")
            compare(subtitle.text, "Share \"Plan\" to a team workspace")
            verify(Qt.colorEqual(subtitle.color, Theme.colors.textSecondary))
            const teamButton = part(opened, "shareTeamMenuButton")
            compare(titleOf(teamButton), "Select a team")
            verify(teamButton.height >= 28)
            verify(Qt.colorEqual(findChild(teamButton, "pullDownField").color, Theme.colors.backgroundSecondary))
            compare(findChild(teamButton, "pullDownField").radius, 6)
            compare(findChild(teamButton, "pullDownChevrons").symbol, "chevron.up.chevron.down")
            verify(!part(opened, "shareWorkspaceBlock").visible)
            verify(!part(opened, "shareNotSynced").visible)
            verify(!part(opened, "shareActionError").visible)
            verify(!part(opened, "shareButton").enabled)
            verify(part(opened, "shareCancelButton").enabled)
            compare(part(opened, "shareButton").text, "Share")
        }

        function test_an_empty_alias_shows_nothing_between_the_quotes() {
            const opened = openSheet({ alias: "" })
            compare(part(opened, "shareSubtitle").text, "Share \"\" to a team workspace")
        }

        function test_the_menus_by_mouse_pick_a_team_then_a_workspace() {
            const opened = openSheet({ extraTeam: "<b>Ops</b>" })
            const teamMenu = openMenu(opened, "shareTeamMenuButton", "shareTeamMenu")
            compare(titles(teamMenu), ["Select a team", "Design", "Research", "<b>Ops</b>"])
            // A name is text, never markup.
            compare(findChild(teamMenu.itemAt(3), "menuItemTitle").textFormat, Text.PlainText)
            choose(teamMenu, "Design")
            tryCompare(opened.host.sheet, "selectedTeamId", opened.ids.design)
            compare(titleOf(part(opened, "shareTeamMenuButton")), "Design")
            verify(part(opened, "shareWorkspaceBlock").visible)

            const workspaceMenu = openMenu(opened, "shareWorkspaceMenuButton", "shareWorkspaceMenu")
            compare(titles(workspaceMenu), ["Select a workspace", "Roadmap", "Sketches", "-", "New Workspace…"])
            choose(workspaceMenu, "Sketches")
            tryCompare(opened.host.sheet, "selectedWorkspaceId", opened.ids.sketches)
            compare(titleOf(part(opened, "shareWorkspaceMenuButton")), "Sketches")
            verify(part(opened, "shareButton").enabled)

            // Another team lists its own workspaces, none picked.
            pickTeam(opened, "Research")
            compare(titles(openMenu(opened, "shareWorkspaceMenuButton", "shareWorkspaceMenu")),
                    ["Select a workspace", "Papers", "-", "New Workspace…"])
            findChild(opened.popup.contentItem, "shareWorkspaceMenu").close()
            pickWorkspace(opened, "Papers")
            mouseClick(part(opened, "shareButton"))
            compare(opened.host.sharedNoteIds(opened.ids.papers), [opened.host.noteId])
            compare(opened.host.sharedNoteIds(opened.ids.sketches), [])
            compare(opened.host.events, ["share", "dismiss"])
            tryCompare(opened.popup, "visible", false)
        }

        function test_a_markup_team_name_shows_literally_on_its_button() {
            const opened = openSheet({ extraTeam: "<i>Ops</i>" })
            pickTeam(opened, "<i>Ops</i>")
            const label = findChild(part(opened, "shareTeamMenuButton"), "pullDownTitle")
            compare(label.text, "<i>Ops</i>")
            compare(label.textFormat, Text.PlainText)
        }

        function test_the_loading_row_stands_in_for_the_workspace_menu() {
            const opened = openSheet()
            opened.host.hold("fetch_shared_workspaces")
            pickTeam(opened, "Design")
            const loading = part(opened, "shareWorkspacesLoading")
            tryCompare(loading, "visible", true)
            verify(loading.height >= 28)
            verify(!part(opened, "shareWorkspaceMenuButton").visible)
            verify(!part(opened, "shareButton").enabled)
            opened.host.release("fetch_shared_workspaces")
            tryCompare(part(opened, "shareWorkspaceMenuButton"), "visible", true)
            verify(!loading.visible)
            compare(titleOf(part(opened, "shareWorkspaceMenuButton")), "Select a workspace")
        }

        function test_select_a_team_clears_the_workspace_and_disables_share() {
            const opened = openSheet()
            pickTeam(opened, "Design")
            pickWorkspace(opened, "Roadmap")
            verify(part(opened, "shareButton").enabled)

            pickTeam(opened, "Select a team")
            tryCompare(part(opened, "shareWorkspaceBlock"), "visible", false)
            compare(opened.host.sheet.selectedWorkspaceId, "")
            verify(!part(opened, "shareButton").enabled)
            mouseClick(part(opened, "shareButton"))
            keyClick(Qt.Key_Return)
            compare(shares(opened), [])
            compare(opened.host.sharedNoteIds(opened.ids.roadmap), [])
            verify(opened.popup.opened)

            // Back on the team, nothing is picked again.
            pickTeam(opened, "Design")
            compare(titleOf(part(opened, "shareWorkspaceMenuButton")), "Select a workspace")
            verify(!part(opened, "shareButton").enabled)
        }

        function test_a_note_that_does_not_sync_is_shared_only_once_sync_is_on() {
            const opened = openSheet({ synced: false })
            const notSynced = part(opened, "shareNotSynced")
            verify(notSynced.visible)
            compare(notSynced.text, "This note is not synced, so the team can't see it yet.")
            verify(notSynced.y > part(opened, "shareSubtitle").y)
            pickTeam(opened, "Design")
            pickWorkspace(opened, "Roadmap")

            // Declined: nothing is shared and the sheet stays.
            mouseClick(part(opened, "shareButton"))
            const offer = findChild(opened.popup, "shareSyncOffer")
            verify(offer !== null)
            tryCompare(offer, "opened", true)
            compare(offer.title, "Turn On Sync?")
            compare(findChild(offer.contentItem, "shareSyncOfferMessage").text,
                    "Sharing turns on sync for this note. Its content will be uploaded to the cloud.")
            compare(offer.buttonItem("Cancel").text, "Cancel")
            compare(offer.buttonItem("Accept").text, "Turn On Sync and Share")
            compare(shares(opened), [])
            keyClick(Qt.Key_Escape)
            tryCompare(offer, "visible", false)
            compare(shares(opened), [])
            verify(!opened.host.noteSynced())
            verify(opened.popup.opened)
            compare(opened.host.events, [])

            // Return on the offer does not upload the note either.
            mouseClick(part(opened, "shareButton"))
            tryCompare(offer, "opened", true)
            keyClick(Qt.Key_Return)
            tryCompare(offer, "visible", false)
            compare(opened.host.syncCalls(), ["is_note_sync_enabled"])

            // Accepted: sync first, then the share.
            mouseClick(part(opened, "shareButton"))
            tryCompare(offer, "opened", true)
            mouseClick(offer.buttonItem("Accept"))
            tryCompare(opened.host, "events", ["share", "dismiss"])
            compare(opened.host.syncCalls(), ["is_note_sync_enabled", "set_note_sync"])
            verify(opened.host.noteSynced())
            compare(opened.host.sharedNoteIds(opened.ids.roadmap), [opened.host.noteId])
            tryCompare(opened.popup, "visible", false)
        }

        function test_a_failed_share_shows_its_text_above_the_buttons() {
            const opened = openSheet()
            pickTeam(opened, "Design")
            pickWorkspace(opened, "Roadmap")
            const shown = opened.host.failNext("add_note_to_shared_workspace", "offline")
            mouseClick(part(opened, "shareButton"))

            const error = part(opened, "shareActionError")
            tryCompare(error, "visible", true)
            compare(error.text, shown)
            verify(Qt.colorEqual(error.color, Theme.colors.error))
            verify(error.y + error.height <= part(opened, "shareButton").mapToItem(error.parent, 0, 0).y)
            verify(part(opened, "shareButton").enabled)
            verify(part(opened, "shareCancelButton").enabled)
            compare(titleOf(part(opened, "shareWorkspaceMenuButton")), "Roadmap")
            compare(opened.host.events, [])
            verify(opened.popup.opened)

            // A workspace pick keeps the text; Share clears it and goes through.
            pickWorkspace(opened, "Roadmap")
            verify(error.visible)
            mouseClick(part(opened, "shareButton"))
            compare(opened.host.events, ["share", "dismiss"])
        }

        function test_new_workspace_opens_the_create_sheet_and_picks_what_it_made() {
            const opened = openSheet()
            pickTeam(opened, "Design")
            choose(openMenu(opened, "shareWorkspaceMenuButton", "shareWorkspaceMenu"), "New Workspace…")
            const create = findChild(opened.popup, "shareCreateWorkspaceSheet")
            verify(create !== null)
            tryCompare(create, "opened", true)
            waitForRendering(create.contentItem)
            const field = findChild(create.contentItem, "createWorkspaceNameField")
            tryVerify(function () { return field.activeFocus })
            for (const c of "Launch") keyClick(c)
            mouseClick(findChild(create.contentItem, "createWorkspaceCreate"))

            tryCompare(create, "visible", false)
            compare(opened.host.storedWorkspaceNames(), ["Roadmap", "Sketches", "Papers", "Launch"])
            tryCompare(part(opened, "shareWorkspaceMenuButton"), "title", "Launch")
            compare(titles(openMenu(opened, "shareWorkspaceMenuButton", "shareWorkspaceMenu")),
                    ["Select a workspace", "Roadmap", "Sketches", "Launch", "-", "New Workspace…"])
            choose(findChild(opened.popup.contentItem, "shareWorkspaceMenu"), "Launch")
            verify(opened.popup.opened)
            verify(part(opened, "shareButton").enabled)
            mouseClick(part(opened, "shareButton"))
            compare(opened.host.events, ["share", "dismiss"])
        }

        function test_escape_cancels_unless_sharing_and_return_shares_only_when_it_can() {
            const opened = openSheet()
            keyClick(Qt.Key_Return)
            compare(shares(opened), [])
            verify(opened.popup.opened)

            pickTeam(opened, "Design")
            pickWorkspace(opened, "Roadmap")
            opened.host.hold("add_note_to_shared_workspace")
            keyClick(Qt.Key_Return)
            compare(opened.host.waiting("add_note_to_shared_workspace"), 1)
            const share = part(opened, "shareButton")
            compare(share.text, "Sharing...")
            verify(!share.enabled)
            verify(!part(opened, "shareCancelButton").enabled)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            compare(opened.host.events, [])
            compare(shares(opened).length, 1)
            opened.host.release("add_note_to_shared_workspace")
            compare(opened.host.events, ["share", "dismiss"])
            tryCompare(opened.popup, "visible", false)
        }

        function test_escape_while_idle_only_dismisses() {
            const opened = openSheet()
            pickTeam(opened, "Design")
            keyClick(Qt.Key_Escape)
            compare(opened.host.events, ["dismiss"])
            compare(shares(opened), [])
            tryCompare(opened.popup, "visible", false)
        }

        function test_a_failed_load_shows_the_error_view_and_its_retry_loads_again() {
            const host = createTemporaryObject(hostMaker, root)
            host.addTeam("Design")
            const shown = host.failNext("fetch_teams", "offline")
            host.open(undefined, true)
            const popup = present(host)
            tryCompare(popup, "opened", true)
            const view = findChild(popup.contentItem, "shareErrorView")
            tryCompare(view, "visible", true)
            compare(findChild(view, "errorMessage").text, shown)
            compare(popup.width, 280)
            tryCompare(popup.contentItem, "height", 280)
            verify(!findChild(popup.contentItem, "shareForm").visible)

            mouseClick(findChild(view, "errorRetry"))
            tryCompare(findChild(popup.contentItem, "shareForm"), "visible", true)
            compare(titleOf(findChild(popup.contentItem, "shareTeamMenuButton")), "Select a team")
        }

        // Signed out, the sheet's heading says what is missing; nothing to
        // try again, the way out stays.
        function test_signed_out_the_sheet_is_headed_sign_in_required() {
            const host = createTemporaryObject(hostMaker, root)
            host.addTeam("Design")
            host.signOut()
            host.open(undefined, true)
            const popup = present(host)
            const view = findChild(popup.contentItem, "shareErrorView")
            tryCompare(view, "visible", true)
            compare(findChild(view, "errorHeading").text, "Sign In Required")
            verify(findChild(view, "errorMessage").text.indexOf("needs a Marblewick Cloud account") >= 0)
            verify(!findChild(view, "errorRetry").visible)
            verify(findChild(popup.contentItem, "shareErrorCancelButton").visible)
        }
        function test_another_failure_keeps_the_generic_heading() {
            const host = createTemporaryObject(hostMaker, root)
            host.failNext("fetch_teams", "offline")
            host.open(undefined, true)
            const popup = present(host)
            const view = findChild(popup.contentItem, "shareErrorView")
            tryCompare(view, "visible", true)
            compare(findChild(view, "errorHeading").text, "Something went wrong")
        }

        // The form's Cancel goes with the form; the error view keeps one.
        function test_a_failed_load_can_be_cancelled_by_mouse() {
            const host = createTemporaryObject(hostMaker, root)
            host.failNext("fetch_teams", "offline")
            host.open(undefined, true)
            const popup = present(host)
            tryCompare(findChild(popup.contentItem, "shareErrorView"), "visible", true)
            const cancel = findChild(popup.contentItem, "shareErrorCancelButton")
            tryCompare(cancel, "visible", true)
            mouseClick(cancel)
            compare(host.events, ["dismiss"])
        }
    }
}
