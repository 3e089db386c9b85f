import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Editor

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: toolbarComponent
        EditorToolbar {
            // Where the screen puts it: bottom centre, room above for menus.
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
        }
    }

    SignalSpy { id: actionSpy; signalName: "action" }
    SignalSpy { id: menuActionSpy; signalName: "menuAction" }

    readonly property var sampleNote: ({ id: "note-1", name: "Groceries", alias: "", displayName: "Groceries",
                                         isPinned: false, origin: "created" })

    TestCase {
        name: "EditorToolbar"
        when: windowShown

        // Items, the popups they own, and what those popups show.
        function findNamed(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            const lists = []
            if (item.data) lists.push(item.data)
            else if (item.children) lists.push(item.children)
            if (item.contentItem && item.contentItem !== item) lists.push([item.contentItem])
            for (const list of lists) {
                for (let i = 0; i < list.length; ++i) {
                    const found = findNamed(list[i], name)
                    if (found) return found
                }
            }
            return null
        }
        function named(toolbar, name) {
            const found = findNamed(toolbar, name)
            verify(found, "no item named " + name)
            return found
        }

        function makeToolbar(properties) {
            const settings = Object.assign({ note: root.sampleNote, isSyncEnabled: true,
                                             isSyncGloballyEnabled: true, canUndo: true, canRedo: true,
                                             formattingState: ({}) }, properties || {})
            const toolbar = createTemporaryObject(toolbarComponent, root, settings)
            verify(toolbar)
            actionSpy.clear()
            actionSpy.target = toolbar
            menuActionSpy.clear()
            menuActionSpy.target = toolbar
            // The pointer starts away from every control.
            mouseMove(root, 5, 5)
            return toolbar
        }

        function tinted(colour, alpha) { return Qt.rgba(colour.r, colour.g, colour.b, alpha) }
        function sameColour(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
        }
        function isClear(colour) { return colour.a === 0 }
        function circleOf(control) { return findNamed(control, "toolbarGlyphCircle") }
        function iconOf(control) { return findNamed(control, "toolbarGlyphIcon") }
        function centre(control) { mouseMove(control, control.width / 2, control.height / 2) }
        function click(control) { mouseClick(control, control.width / 2, control.height / 2) }
        // Somewhere on the window no control covers.
        function clickOutside() { mouseClick(root, 10, 10) }
        function visibleCheck(row) {
            return findNamed(row, "menuRowCheck").visible || findNamed(row, "menuRowTrailingCheck").visible
        }

        function test_the_thirteen_items_stand_in_order() {
            const toolbar = makeToolbar()
            const names = ["undo", "redo", "bold", "italic", "strikethrough", "heading", "list", "checkbox",
                           "blockquote", "link", "modeSwitch", "versionHistory", "moreOptions"]
            let lastX = -1
            for (const name of names) {
                const control = named(toolbar, "toolbar_" + name)
                const x = control.mapToItem(root, 0, 0).x
                verify(x > lastX, name + " stands after the one before it")
                lastX = x
                compare(control.width, 28)
                compare(control.height, 28)
            }
            const expected = [
                ["undo", "Undo", "Reverts the last change", "arrow.uturn.backward"],
                ["redo", "Redo", "Restores the last undone change", "arrow.uturn.forward"],
                ["bold", "Bold", "Makes selected text bold", "bold"],
                ["italic", "Italic", "Makes selected text italic", "italic"],
                ["strikethrough", "Strikethrough", "Adds strikethrough to selected text", "strikethrough"],
                ["checkbox", "Checkbox", "Inserts a checkbox item", "checklist"],
                ["blockquote", "Blockquote", "Formats text as a blockquote", "text.quote"],
                ["link", "Link", "Inserts a hyperlink", "link"],
                ["versionHistory", "Version History", "Shows previous versions of this note", "clock.arrow.circlepath"],
                ["moreOptions", "More Options", "", "ellipsis.circle"],
            ]
            for (const [name, label, hint, icon] of expected) {
                const control = named(toolbar, "toolbar_" + name)
                compare(control.Accessible.name, label, name)
                compare(control.Accessible.description, hint, name)
                compare(control.toolTip.text, label, name)
                compare(iconOf(control).symbol, icon, name)
            }
            compare(named(toolbar, "toolbar_heading").Accessible.name, "Heading")
            compare(iconOf(named(toolbar, "toolbar_heading")).symbol, "textformat.size")
            compare(named(toolbar, "toolbar_list").Accessible.name, "List")
            compare(iconOf(named(toolbar, "toolbar_list")).symbol, "list.bullet")
        }

        function test_each_button_emits_its_action_once() {
            const toolbar = makeToolbar()
            const table = [["undo", "undo"], ["redo", "redo"], ["bold", "bold"], ["italic", "italic"],
                           ["strikethrough", "strikethrough"], ["checkbox", "checkbox"],
                           ["blockquote", "blockquote"], ["link", "link"], ["modeSwitch", "togglePreview"],
                           ["versionHistory", "versionHistory"]]
            for (const [name, emitted] of table) {
                actionSpy.clear()
                click(named(toolbar, "toolbar_" + name))
                compare(actionSpy.count, 1, name)
                compare(actionSpy.signalArguments[0][0], emitted)
                compare(actionSpy.signalArguments[0][1], 0)
            }
            compare(menuActionSpy.count, 0)
            // The click area is the circle: the square's corner takes nothing.
            actionSpy.clear()
            const bold = named(toolbar, "toolbar_bold")
            mouseClick(bold, 1, 1)
            mouseClick(bold, bold.width - 1, bold.height - 1)
            compare(actionSpy.count, 0)
        }

        function test_a_disabled_undo_is_grey_takes_no_highlight_and_no_clicks() {
            const toolbar = makeToolbar({ canUndo: false, canRedo: false })
            for (const name of ["undo", "redo"]) {
                const button = named(toolbar, "toolbar_" + name)
                sameColour(iconOf(button).color, Theme.colors.textTertiary, name + " glyph")
                verify(isClear(button.backgroundColor), name + " has no background")
                centre(button)
                verify(button.isHovering)
                verify(isClear(button.backgroundColor), name + " takes no hover background")
                verify(isClear(circleOf(button).color))
                click(button)
                compare(actionSpy.count, 0, name + " ignores clicks")
            }
            // Disabled and active together: still grey and clear.
            const undo = named(toolbar, "toolbar_undo")
            undo.isActive = true
            sameColour(iconOf(undo).color, Theme.colors.textTertiary, "disabled and active")
            verify(isClear(undo.backgroundColor))
            compare(undo.toolTip.text, "Remove Undo")
            // Enabled again, the same button works.
            toolbar.canUndo = true
            undo.isActive = false
            sameColour(iconOf(undo).color, Theme.colors.text, "enabled glyph")
            click(undo)
            compare(actionSpy.count, 1)
        }

        function test_hover_highlights_an_idle_button_but_not_an_active_one() {
            const toolbar = makeToolbar({ formattingState: { isBold: true } })
            const italic = named(toolbar, "toolbar_italic")
            verify(isClear(italic.backgroundColor))
            centre(italic)
            verify(italic.isHovering)
            sameColour(italic.backgroundColor, tinted(Theme.colors.text, 0.1), "hover background")
            sameColour(iconOf(italic).color, Theme.colors.text, "hover glyph")
            // The drawn circle eases to the hover colour.
            tryVerify(() => Qt.colorEqual(circleOf(italic).color, tinted(Theme.colors.text, 0.1)))

            const bold = named(toolbar, "toolbar_bold")
            sameColour(bold.backgroundColor, tinted(Theme.colors.primary, 0.2), "active background")
            sameColour(iconOf(bold).color, Theme.colors.primary, "active glyph")
            centre(bold)
            verify(bold.isHovering)
            sameColour(bold.backgroundColor, tinted(Theme.colors.primary, 0.2), "active and hovered")
            verify(!italic.isHovering)
            verify(isClear(italic.backgroundColor))

            // The same for a menu button.
            const heading = named(toolbar, "toolbar_heading")
            centre(heading)
            sameColour(heading.backgroundColor, tinted(Theme.colors.text, 0.1), "menu hover")
            toolbar.formattingState = { headingLevel: 2 }
            sameColour(heading.backgroundColor, tinted(Theme.colors.primary, 0.2), "active menu hovered")
            sameColour(iconOf(heading).color, Theme.colors.primary)

            // More Options: text glyph, text at 10 % while hovered.
            const more = named(toolbar, "toolbar_moreOptions")
            verify(isClear(more.backgroundColor))
            centre(more)
            verify(toolbar.isMoreOptionsHovering)
            sameColour(more.backgroundColor, tinted(Theme.colors.text, 0.1), "More Options hover")
            sameColour(iconOf(more).color, Theme.colors.text)
        }

        function test_bold_at_the_cursor_offers_to_remove_it_and_still_emits_bold() {
            const toolbar = makeToolbar({ formattingState: { isBold: true } })
            const bold = named(toolbar, "toolbar_bold")
            compare(bold.toolTip.text, "Remove Bold")
            compare(bold.Accessible.name, "Remove Bold")
            compare(bold.Accessible.description, "Makes selected text bold")
            centre(bold)
            tryVerify(() => bold.toolTip.visible)
            click(bold)
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "bold")
            // Off again: the plain name.
            toolbar.formattingState = { isBold: false }
            compare(bold.toolTip.text, "Bold")
            verify(isClear(bold.backgroundColor) || bold.isHovering)
        }

        function test_the_active_flags_light_their_buttons() {
            const table = [["isItalic", "italic"], ["isStrikethrough", "strikethrough"],
                           ["isCheckbox", "checkbox"], ["isBlockquote", "blockquote"]]
            for (const [flag, name] of table) {
                const state = {}
                state[flag] = true
                const toolbar = makeToolbar({ formattingState: state })
                const button = named(toolbar, "toolbar_" + name)
                verify(button.isActive, name)
                sameColour(iconOf(button).color, Theme.colors.primary, name)
                verify(button.Accessible.name.startsWith("Remove "), name)
                for (const other of ["bold", "italic", "strikethrough", "checkbox", "blockquote", "link"]) {
                    if (other !== name) verify(!named(toolbar, "toolbar_" + other).isActive, other + " with " + flag)
                }
            }
        }

        function test_heading_check_marks_follow_the_level() {
            // level, button label, active, checked row (0: none)
            const table = [[0, "Heading", false, 0], [3, "Heading 3", true, 3], [7, "Heading 7", true, 0],
                           [1, "Heading 1", true, 1], [6, "Heading 6", true, 6]]
            for (const [level, label, active, checked] of table) {
                const toolbar = makeToolbar({ formattingState: { headingLevel: level } })
                const heading = named(toolbar, "toolbar_heading")
                compare(heading.Accessible.name, label, "level " + level)
                compare(heading.toolTip.text, label, "level " + level)
                compare(heading.isActive, active, "level " + level)
                click(heading)
                verify(heading.popup.opened)
                for (let row = 1; row <= 6; ++row) {
                    const item = named(toolbar, "headingRow_" + row)
                    compare(item.text, "Heading " + row)
                    compare(visibleCheck(item), row === checked, "level " + level + ", row " + row)
                }
                verify(!visibleCheck(named(toolbar, "headingRow_paragraph")), "Paragraph never checked")
            }
        }

        function test_both_list_flags_show_numbers_and_check_both_rows() {
            const table = [
                [{}, "list.bullet", "List", false, false],
                [{ isBulletList: true }, "list.bullet", "Remove List", true, false],
                [{ isNumberedList: true }, "list.number", "Remove List", false, true],
                [{ isBulletList: true, isNumberedList: true }, "list.number", "Remove List", true, true],
            ]
            for (const [state, icon, label, bullet, numbered] of table) {
                const toolbar = makeToolbar({ formattingState: state })
                const list = named(toolbar, "toolbar_list")
                compare(iconOf(list).symbol, icon, label)
                compare(list.Accessible.name, label)
                compare(list.toolTip.text, label)
                compare(list.isActive, bullet || numbered)
                click(list)
                verify(list.popup.opened)
                const bulletRow = named(toolbar, "listRow_bullet")
                const numberedRow = named(toolbar, "listRow_numbered")
                compare(bulletRow.text, "Bullet List")
                compare(findNamed(bulletRow, "menuRowIcon").symbol, "list.bullet")
                compare(numberedRow.text, "Numbered List")
                compare(findNamed(numberedRow, "menuRowIcon").symbol, "list.number")
                compare(findNamed(bulletRow, "menuRowTrailingCheck").visible, bullet)
                compare(findNamed(numberedRow, "menuRowTrailingCheck").visible, numbered)
            }
        }

        function test_list_rows_emit_their_commands() {
            const toolbar = makeToolbar()
            for (const [row, emitted] of [["listRow_bullet", "bulletList"], ["listRow_numbered", "numberedList"]]) {
                actionSpy.clear()
                click(named(toolbar, "toolbar_list"))
                click(named(toolbar, row))
                compare(actionSpy.count, 1, row)
                compare(actionSpy.signalArguments[0][0], emitted)
                ViewClock.advance(50)
                verify(!named(toolbar, "toolbar_list").popup.opened)
            }
        }

        function test_the_mode_switch_names_the_other_mode() {
            const table = [[true, "eye", "WYSIWYG", "Switches to styled editing mode"],
                           [false, "eye.fill", "Source", "Switches to raw markdown mode"]]
            for (const [raw, icon, label, hint] of table) {
                const toolbar = makeToolbar({ isRawSourceMode: raw })
                const toggle = named(toolbar, "toolbar_modeSwitch")
                compare(iconOf(toggle).symbol, icon)
                compare(toggle.Accessible.name, label)
                compare(toggle.toolTip.text, label)
                compare(toggle.Accessible.description, hint)
                verify(!toggle.isActive)
                // The formatting buttons are the same in both modes.
                verify(named(toolbar, "toolbar_bold").visible)
                verify(named(toolbar, "toolbar_heading").visible)
            }
        }

        function test_a_heading_row_emits_once_and_the_menu_closes_50_ms_later() {
            const toolbar = makeToolbar()
            const heading = named(toolbar, "toolbar_heading")
            click(heading)
            verify(heading.showMenu)
            verify(heading.popup.opened)
            const row = named(toolbar, "headingRow_3")
            click(row)
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "heading")
            compare(actionSpy.signalArguments[0][1], 3)
            verify(heading.popup.opened, "still open right after the click")
            ViewClock.advance(49)
            verify(heading.popup.opened, "still open at 49 ms")
            ViewClock.advance(1)
            verify(!heading.showMenu)
            verify(!heading.popup.opened)
            compare(actionSpy.count, 1, "the close reports nothing")
            compare(ViewClock.pending(), 0)
        }

        function test_paragraph_emits_level_0_and_row_6_level_6() {
            const toolbar = makeToolbar({ formattingState: { headingLevel: 2 } })
            const heading = named(toolbar, "toolbar_heading")
            for (const [row, level] of [["headingRow_paragraph", 0], ["headingRow_6", 6], ["headingRow_1", 1]]) {
                actionSpy.clear()
                click(heading)
                verify(heading.popup.opened)
                click(named(toolbar, row))
                ViewClock.advance(50)
                compare(actionSpy.count, 1, row)
                compare(actionSpy.signalArguments[0][0], "heading")
                compare(actionSpy.signalArguments[0][1], level, row)
                verify(!heading.popup.opened)
            }
        }

        function test_a_pressed_row_is_tinted_and_a_press_dragged_away_still_closes() {
            const toolbar = makeToolbar()
            const heading = named(toolbar, "toolbar_heading")
            click(heading)
            const row = named(toolbar, "headingRow_2")
            const background = findNamed(row, "menuRowBackground")
            verify(isClear(background.color))
            mousePress(row, row.width / 2, row.height / 2)
            sameColour(background.color, tinted(Theme.colors.primary, 0.1), "pressed row")
            compare(background.radius, 4)
            // Released away from the row: no command, but the menu still goes.
            mouseMove(row, row.width / 2, -200, -1, Qt.LeftButton)
            mouseRelease(row, row.width / 2, -200)
            verify(isClear(background.color))
            compare(actionSpy.count, 0)
            ViewClock.advance(50)
            verify(!heading.popup.opened)
        }

        function test_the_close_runs_out_even_when_the_menu_closed_otherwise() {
            const toolbar = makeToolbar()
            const heading = named(toolbar, "toolbar_heading")
            click(heading)
            click(named(toolbar, "headingRow_4"))
            // The user closes it first, then opens the list menu.
            click(heading)
            verify(!heading.popup.opened)
            const list = named(toolbar, "toolbar_list")
            click(list)
            verify(list.popup.opened)
            ViewClock.advance(50)
            verify(!heading.showMenu, "the closed menu stays closed")
            verify(list.popup.opened, "another menu is left alone")
            compare(actionSpy.count, 1)
        }

        function test_a_click_outside_an_open_menu_closes_it_and_reports_nothing() {
            const toolbar = makeToolbar()
            for (const name of ["toolbar_heading", "toolbar_list"]) {
                const menu = named(toolbar, name)
                click(menu)
                verify(menu.popup.opened, name)
                clickOutside()
                verify(!menu.popup.opened, name)
                verify(!menu.showMenu, name)
                ViewClock.advance(50)
            }
            compare(actionSpy.count, 0)
            compare(menuActionSpy.count, 0)
        }

        function test_a_click_on_another_button_closes_the_menu_and_runs_that_button() {
            const toolbar = makeToolbar()
            const heading = named(toolbar, "toolbar_heading")
            click(heading)
            verify(heading.popup.opened)
            click(named(toolbar, "toolbar_italic"))
            verify(!heading.popup.opened)
            compare(actionSpy.count, 1)
            compare(actionSpy.signalArguments[0][0], "italic")
            // From one menu straight to the other.
            const list = named(toolbar, "toolbar_list")
            click(heading)
            click(list)
            verify(!heading.popup.opened)
            verify(list.popup.opened)
        }

        function test_the_menu_button_toggles_its_menu() {
            const toolbar = makeToolbar()
            const heading = named(toolbar, "toolbar_heading")
            click(heading)
            verify(heading.popup.opened)
            click(heading)
            verify(!heading.popup.opened)
            verify(!heading.showMenu)
            click(heading)
            verify(heading.popup.opened)
            // The menu sits above its button, 140 wide.
            const menuBox = heading.popup.contentItem.mapToItem(root, 0, 0)
            verify(menuBox.y + heading.popup.contentItem.height <= heading.mapToItem(root, 0, 0).y)
            compare(heading.popup.width, 140)
            compare(actionSpy.count, 0)
        }

        function test_choosing_a_more_options_item_closes_the_popup_before_reporting() {
            const toolbar = makeToolbar({ note: Object.assign({}, root.sampleNote, { isPinned: false }) })
            const more = named(toolbar, "toolbar_moreOptions")
            click(more)
            verify(toolbar.showMoreOptions)
            verify(toolbar.moreOptionsPopup.opened)
            const popover = named(toolbar, "toolbar_noteMenu")
            compare(popover.note.name, "Groceries")
            // The popup sits above the button.
            verify(popover.mapToItem(root, 0, 0).y + popover.height <= more.mapToItem(root, 0, 0).y)

            let seen = null
            const handler = function(chosen, currentlyEnabled) {
                seen = { chosen: chosen, currentlyEnabled: currentlyEnabled, shown: toolbar.showMoreOptions,
                         opened: toolbar.moreOptionsPopup.opened, visible: toolbar.moreOptionsPopup.visible }
            }
            toolbar.menuAction.connect(handler)
            click(named(toolbar, "noteMenuRow_togglePin"))
            toolbar.menuAction.disconnect(handler)
            verify(seen)
            compare(seen.chosen, "togglePin")
            compare(seen.shown, false)
            compare(seen.opened, false)
            compare(seen.visible, false)
            compare(menuActionSpy.count, 1)
            compare(actionSpy.count, 0)

            // The sync row's shown state is handed on unchanged.
            click(more)
            click(named(toolbar, "noteMenuRow_toggleSync"))
            compare(menuActionSpy.count, 2)
            compare(menuActionSpy.signalArguments[1][0], "toggleSync")
            compare(menuActionSpy.signalArguments[1][1], true)
            verify(!toolbar.moreOptionsPopup.opened)
        }

        function test_a_click_outside_more_options_reports_nothing() {
            const toolbar = makeToolbar()
            click(named(toolbar, "toolbar_moreOptions"))
            verify(toolbar.moreOptionsPopup.opened)
            clickOutside()
            verify(!toolbar.moreOptionsPopup.opened)
            verify(!toolbar.showMoreOptions)
            compare(menuActionSpy.count, 0)
            compare(actionSpy.count, 0)
            // It opens again on the next click.
            click(named(toolbar, "toolbar_moreOptions"))
            verify(toolbar.moreOptionsPopup.opened)
        }

        function test_a_loading_sync_flag_reaches_the_note_menu_unchanged() {
            const toolbar = makeToolbar({ isSyncEnabled: null })
            click(named(toolbar, "toolbar_moreOptions"))
            const popover = named(toolbar, "toolbar_noteMenu")
            compare(popover.isSyncEnabled, null)
            const loading = named(toolbar, "noteMenuUnavailableRow")
            compare(findNamed(loading, "noteMenuRowLabel").text, "Sync (loading...)")
            click(loading)
            compare(menuActionSpy.count, 0)
            verify(toolbar.moreOptionsPopup.opened)
        }

        function test_the_container_is_a_padded_capsule() {
            const toolbar = makeToolbar()
            const capsule = named(toolbar, "editorToolbarBackground")
            compare(capsule.radius, capsule.height / 2)
            compare(capsule.border.width, 1)
            sameColour(capsule.border.color, Theme.colors.border)
            compare(capsule.x, 12)
            compare(toolbar.width - capsule.x - capsule.width, 12)
            compare(toolbar.height - capsule.height, 8)
            // 28 px controls with 4 px above and below.
            compare(capsule.height, 36)
        }

        // `item` as drawn, saved under `name`.
        function saveShot(item, name) {
            waitForRendering(item)
            let saved = null
            verify(item.grabToImage(function(result) {
                saved = result.saveToFile(EditorShots.folder + "/" + name)
            }))
            tryVerify(() => saved !== null)
            verify(saved, name)
        }

        // Pictures of the toolbar in every theme and of the open note menu,
        // under the build tree's screenshots/.
        function test_screenshots() {
            const before = Theme.currentThemeId
            for (const theme of Theme.themes) {
                Theme.currentThemeId = theme.id
                const toolbar = makeToolbar({ formattingState: { isBold: true, headingLevel: 2 }, canRedo: false })
                saveShot(toolbar, "editor_toolbar_" + theme.id + ".png")
                if (theme.id === before) {
                    click(named(toolbar, "toolbar_moreOptions"))
                    saveShot(named(toolbar, "toolbar_noteMenu"), "note_context_popover.png")
                }
            }
            Theme.currentThemeId = before
        }
    }
}
