import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Teams

// The New Team and Edit Team sheets, opened by the window's state as the
// application opens them: a name of blanks creates nothing, by button or
// Return; typing makes one; Escape cancels. The edit writes into its own
// state, shows its failure, and waits out a save with its fields still
// open.
Item {
    id: root
    width: 480
    height: 560

    Component {
        id: stateMaker
        TeamsStateStandIn {}
    }
    Component {
        id: editMaker
        EditSheetStandIn {}
    }
    Component {
        id: viewMaker
        TeamsView {}
    }

    FontMetrics {
        id: bodyMetrics
        font: Typography.body
    }

    TestCase {
        name: "TeamSheets"
        when: windowShown

        function openView(fields) {
            const state = createTemporaryObject(stateMaker, root,
                                                Object.assign({ hasLoaded: true, teams: [] }, fields || {}))
            const view = createTemporaryObject(viewMaker, root, { state: state, width: root.width, height: root.height })
            verify(view !== null)
            view.forceActiveFocus()
            return view
        }
        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }
        function asked(view) { return view.state.calls.filter(call => call !== "load") }

        // The New Team sheet, open over a loaded window.
        function openCreate(name) {
            const view = openView({ newTeamName: name || "" })
            view.state.openCreateTeam()
            const sheet = item(view, "teamCreateSheet")
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.contentItem)
            return view
        }
        function createSheet(view) { return item(view, "teamCreateSheet") }
        function createPart(view, name) { return item(createSheet(view).contentItem, name) }

        // The Edit Team sheet over an edit of `fields`.
        function openEdit(fields) {
            const view = openView()
            const edit = createTemporaryObject(editMaker, root,
                                               Object.assign({ name: "Design", description: "Makes things" }, fields || {}))
            view.state.editSheet = edit
            view.state.showEditTeam = true
            const sheet = item(view, "teamEditSheet")
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.contentItem)
            return view
        }
        function editPart(view, name) { return item(item(view, "teamEditSheet").contentItem, name) }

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
                { tag: "new team", open: () => openCreate("Ops"),
                  order: ["createTeamCancelButton", "createTeamConfirmButton", "newTeamNameField"] },
                { tag: "edit team", open: () => openEdit(),
                  order: ["editTeamDescriptionField", "editTeamCancelButton", "editTeamSaveButton",
                          "editTeamNameField"] }
            ]
        }
        function test_tab_reaches_every_control_in_order(data) {
            data.open()
            compare(tabWalk(data.order.length), data.order)
        }

        function test_space_and_return_press_the_focused_cancel_data() {
            return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return } ]
        }
        function test_space_and_return_press_the_focused_cancel(data) {
            const view = openCreate("Ops")
            keyClick(Qt.Key_Tab)
            verify(createPart(view, "createTeamCancelButton").activeFocus)
            keyClick(data.key)
            compare(asked(view), ["openCreateTeam", "cancelNewTeam"])
        }

        function test_the_new_team_sheet_says_what_it_wants() {
            const view = openCreate()
            const sheet = createSheet(view)
            compare(sheet.width, 280)
            compare(createPart(view, "createTeamTitle").text, "New Team")
            const subtitle = createPart(view, "createTeamSubtitle")
            compare(subtitle.text, "Enter a name for your team")
            verify(Qt.colorEqual(subtitle.color, Theme.colors.textSecondary))
            const field = createPart(view, "newTeamNameField")
            compare(field.placeholderText, "Team name")
            verify(field.activeFocus)
            compare(createPart(view, "createTeamConfirmButton").text, "Create")
        }

        function test_a_name_of_blanks_creates_nothing_data() {
            return [
                { tag: "empty", name: "" },
                { tag: "spaces", name: "   " },
                { tag: "tabs", name: "\t\t" },
                { tag: "spaces and tabs", name: " \t \t" }
            ]
        }
        function test_a_name_of_blanks_creates_nothing(data) {
            const view = openCreate(data.name)
            compare(createPart(view, "newTeamNameField").text, data.name)
            const create = createPart(view, "createTeamConfirmButton")
            verify(!create.enabled)
            mouseClick(create)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(asked(view), ["openCreateTeam"])
            verify(createSheet(view).opened)
        }

        function test_typing_a_name_makes_it_and_return_creates() {
            const view = openCreate()
            const create = createPart(view, "createTeamConfirmButton")
            keyClick(Qt.Key_Space)
            compare(view.state.newTeamName, " ")
            verify(!create.enabled)
            for (const key of [Qt.Key_O, Qt.Key_P, Qt.Key_S]) keyClick(key)
            compare(view.state.newTeamName, " ops")
            verify(create.enabled)
            keyClick(Qt.Key_Return)
            compare(asked(view), ["openCreateTeam", "saveNewTeam: ops"])
            tryCompare(createSheet(view), "visible", false)
        }

        function test_create_button_creates_and_a_name_set_elsewhere_shows() {
            const view = openCreate()
            view.state.newTeamName = "Design"
            compare(createPart(view, "newTeamNameField").text, "Design")
            mouseClick(createPart(view, "createTeamConfirmButton"))
            compare(asked(view), ["openCreateTeam", "saveNewTeam:Design"])
            tryCompare(createSheet(view), "visible", false)
        }

        function test_escape_and_cancel_leave_the_new_team_sheet_data() {
            return [ { tag: "Escape", key: true }, { tag: "Cancel", key: false } ]
        }
        function test_escape_and_cancel_leave_the_new_team_sheet(data) {
            const view = openCreate("Design")
            if (data.key) keyClick(Qt.Key_Escape)
            else mouseClick(createPart(view, "createTeamCancelButton"))
            compare(asked(view), ["openCreateTeam", "cancelNewTeam"])
            tryCompare(createSheet(view), "visible", false)
        }

        function test_the_edit_sheet_shows_the_team_and_saves_what_was_typed() {
            const view = openEdit()
            const sheet = item(view, "teamEditSheet")
            compare(sheet.width, 320)
            compare(editPart(view, "editTeamTitle").text, "Edit Team")
            compare(editPart(view, "editTeamSubtitle").text, "Update the team's name and description.")
            const name = editPart(view, "editTeamNameField")
            const description = editPart(view, "editTeamDescriptionField")
            compare(name.text, "Design")
            compare(name.placeholderText, "Team name")
            compare(description.text, "Makes things")
            compare(description.placeholderText, "Team description")
            verify(!editPart(view, "editTeamError").visible)
            const save = editPart(view, "editTeamSaveButton")
            compare(save.text, "Save")
            verify(save.enabled)

            // Typed at the end of each field.
            verify(name.activeFocus)
            name.cursorPosition = name.text.length
            keyClick(Qt.Key_2)
            description.textArea.forceActiveFocus()
            description.textArea.cursorPosition = description.text.length
            keyClick(Qt.Key_Exclam, Qt.ShiftModifier)
            mouseClick(save)
            const edit = view.state.editSheet
            compare(edit.saved, [{ name: "Design2", description: "Makes things!" }])
        }

        function test_return_in_the_name_saves_and_in_the_description_breaks_the_line() {
            const view = openEdit({ description: "" })
            const edit = view.state.editSheet
            const description = editPart(view, "editTeamDescriptionField")
            description.textArea.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_B)
            compare(edit.description, "a\nb")
            compare(edit.saved, [])
            editPart(view, "editTeamNameField").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(edit.saved, [{ name: "Design", description: "a\nb" }])
        }

        function test_the_description_is_two_to_four_lines_tall() {
            const view = openEdit({ description: "" })
            const description = editPart(view, "editTeamDescriptionField")
            const line = bodyMetrics.lineSpacing
            // Room for two lines with no text, for four with more.
            verify(description.height >= 2 * line && description.height < 3 * line, String(description.height))
            view.state.editSheet.description = "1\n2\n3\n4\n5\n6\n7\n8"
            waitForRendering(description)
            verify(description.height >= 4 * line && description.height < 5 * line, String(description.height))
        }

        function test_a_failed_save_says_why_in_the_error_colour() {
            const view = openEdit({ errorMessage: "A team with that name already exists." })
            const error = editPart(view, "editTeamError")
            verify(error.visible)
            compare(error.text, "A team with that name already exists.")
            verify(Qt.colorEqual(error.color, Theme.colors.error))
            compare(error.textFormat, Text.PlainText)
            view.state.editSheet.errorMessage = ""
            verify(!error.visible)
        }

        function test_while_saving_only_the_fields_stay_open() {
            const view = openEdit({ isSaving: true })
            const edit = view.state.editSheet
            const cancel = editPart(view, "editTeamCancelButton")
            const save = editPart(view, "editTeamSaveButton")
            verify(!cancel.enabled)
            verify(!save.enabled)
            compare(save.text, "Saving...")
            mouseClick(cancel)
            mouseClick(save)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            compare(edit.cancels, 0)
            compare(edit.saved, [])

            const name = editPart(view, "editTeamNameField")
            verify(name.enabled && !name.readOnly)
            name.forceActiveFocus()
            name.cursorPosition = name.text.length
            keyClick(Qt.Key_X)
            compare(edit.name, "Designx")
            verify(!editPart(view, "editTeamDescriptionField").textArea.readOnly)

            edit.isSaving = false
            verify(cancel.enabled)
            verify(save.enabled)
        }

        function test_escape_and_cancel_leave_the_edit_and_the_state_closes_it_data() {
            return [ { tag: "Escape", key: true }, { tag: "Cancel", key: false } ]
        }
        function test_escape_and_cancel_leave_the_edit_and_the_state_closes_it(data) {
            const view = openEdit()
            const edit = view.state.editSheet
            if (data.key) keyClick(Qt.Key_Escape)
            else mouseClick(editPart(view, "editTeamCancelButton"))
            compare(edit.cancels, 1)
            compare(edit.saved, [])
            // Escape stayed with the sheet.
            compare(asked(view), [])
            view.state.showEditTeam = false
            view.state.editSheet = null
            tryCompare(item(view, "teamEditSheet"), "visible", false)
        }
    }
}
