import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Teams
import Marblewick.TeamsTest

// The New Workspace sheet over its real controller and the in-memory
// backend: it starts on Mint and the folder, sends the name without its
// edge blanks and the picks exactly as listed, keeps everything through a
// failure, and is off while a creation runs.
Item {
    id: root
    width: 480
    height: 600

    Component {
        id: hostMaker
        CreateWorkspaceSheetHost {}
    }
    Component {
        id: sheetMaker
        CreateSharedWorkspaceSheet {}
    }

    TestCase {
        name: "CreateSharedWorkspaceSheet"
        when: windowShown

        // The host with its sheet open, and the popup over it.
        function openSheet() {
            const host = createTemporaryObject(hostMaker, root)
            host.open()
            const popup = createTemporaryObject(sheetMaker, root)
            popup.sheet = Qt.binding(function () { return host.sheet })
            popup.shown = Qt.binding(function () { return host.shown })
            tryCompare(popup, "opened", true)
            waitForRendering(popup.contentItem)
            return { host: host, popup: popup }
        }
        function part(opened, name) {
            const found = findChild(opened.popup.contentItem, name)
            verify(found !== null, name)
            return found
        }
        function swatch(opened, index) { return part(opened, "createWorkspaceSwatch" + index) }
        function tile(opened, index) { return part(opened, "createWorkspaceIcon" + index) }
        function checkOf(item) { return findChild(item, "createWorkspaceSwatchCheck") }
        function markedSwatches(opened) {
            const marked = []
            for (let i = 0; i < 10; ++i) {
                if (checkOf(swatch(opened, i)).visible) marked.push(i)
            }
            return marked
        }
        function markedTiles(opened) {
            const marked = []
            for (let i = 0; i < 10; ++i) {
                if (tile(opened, i).Accessible.selected) marked.push(i)
            }
            return marked
        }
        function typeName(opened, text) {
            const field = part(opened, "createWorkspaceNameField")
            field.forceActiveFocus()
            for (const c of text) keyClick(c)
        }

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
            typeName(opened, "Plans")
            const order = []
            for (let i = 0; i < 10; ++i) order.push("createWorkspaceSwatch" + i)
            for (let i = 0; i < 10; ++i) order.push("createWorkspaceIcon" + i)
            order.push("createWorkspaceCancel", "createWorkspaceCreate", "createWorkspaceNameField")
            compare(tabWalk(order.length), order)
        }

        function test_space_and_return_choose_the_focused_colour_and_icon_data() {
            return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return } ]
        }
        function test_space_and_return_choose_the_focused_colour_and_icon(data) {
            const opened = openSheet()
            tabWalk(3)
            verify(swatch(opened, 2).activeFocus)
            keyClick(data.key)
            compare(markedSwatches(opened), [2])
            tabWalk(11)
            verify(tile(opened, 3).activeFocus)
            keyClick(data.key)
            compare(markedTiles(opened), [3])
            verify(opened.popup.opened, "choosing leaves the sheet open")
        }

        function test_a_click_on_a_colour_leaves_the_keys_in_the_name() {
            const opened = openSheet()
            const field = part(opened, "createWorkspaceNameField")
            tryVerify(() => field.activeFocus)
            mouseClick(swatch(opened, 4))
            mouseClick(tile(opened, 1))
            verify(field.activeFocus)
        }

        function test_a_fresh_sheet_starts_on_mint_and_the_folder() {
            const opened = openSheet()
            compare(opened.popup.width, 280)
            compare(part(opened, "createWorkspaceTitle").text, "New Workspace")
            compare(part(opened, "createWorkspaceSubtitle").text, "Enter a name and pick a color")
            const field = part(opened, "createWorkspaceNameField")
            compare(field.placeholderText, "Workspace name")
            compare(field.text, "")
            verify(field.activeFocus)

            compare(markedSwatches(opened), [4])
            const mint = swatch(opened, 4)
            compare(mint.Accessible.name, "Mint")
            verify(mint.Accessible.selected)
            compare(mint.width, 28)
            compare(swatch(opened, 0).Accessible.name, "Rose")
            compare(swatch(opened, 9).Accessible.name, "Gray")
            verify(!swatch(opened, 0).Accessible.selected)

            compare(markedTiles(opened), [0])
            const folder = findChild(tile(opened, 0), "createWorkspaceIconSymbol")
            compare(folder.symbol, "folder.fill")
            verify(Qt.colorEqual(folder.color, Theme.colors.primary))
            verify(Qt.colorEqual(findChild(tile(opened, 1), "createWorkspaceIconSymbol").color,
                                 Theme.colors.textSecondary))

            verify(!part(opened, "createWorkspaceError").visible)
            const create = part(opened, "createWorkspaceCreate")
            compare(create.text, "Create")
            verify(!create.enabled)
            verify(part(opened, "createWorkspaceCancel").enabled)
        }

        function test_every_symbol_tile_is_named_for_its_symbol() {
            const opened = openSheet()
            const symbols = ["folder.fill", "doc.fill", "book.fill", "star.fill", "heart.fill",
                             "flag.fill", "tag.fill", "bookmark.fill", "tray.fill", "archivebox.fill"]
            for (let i = 0; i < symbols.length; ++i) compare(tile(opened, i).Accessible.name, "Icon " + symbols[i])
            compare(tile(opened, 3).Accessible.name, "Icon star.fill")
            mouseClick(tile(opened, 3))
            compare(markedTiles(opened), [3])
            compare(opened.host.sheet.selectedIcon, "star.fill")
        }

        function test_a_name_of_blanks_creates_nothing() {
            const opened = openSheet()
            typeName(opened, "   ")
            opened.host.sheet.name = " \t "
            const create = part(opened, "createWorkspaceCreate")
            verify(!create.enabled)
            mouseClick(create)
            keyClick(Qt.Key_Return)
            compare(opened.host.creations().length, 0)
            verify(opened.popup.opened)
        }

        function test_the_name_goes_without_its_edge_blanks() {
            const opened = openSheet()
            typeName(opened, "  a b")
            // A tab cannot be typed into the field: it moves the focus.
            opened.host.sheet.name = opened.host.sheet.name + "\t"
            compare(part(opened, "createWorkspaceNameField").text, "  a b\t")
            const create = part(opened, "createWorkspaceCreate")
            verify(create.enabled)
            mouseClick(create)

            const sent = opened.host.creations()
            compare(sent.length, 1)
            compare(sent[0].name, "a b")
            compare(sent[0].teamId, opened.host.teamId)
            compare(sent[0].hasDescription, false)
            compare(opened.host.events, ["save:a b", "dismiss"])
            tryCompare(opened.popup, "visible", false)
        }

        function test_the_picks_go_exactly_as_listed() {
            const opened = openSheet()
            typeName(opened, "Roadmap")
            mouseClick(swatch(opened, 0))
            compare(markedSwatches(opened), [0])
            mouseClick(swatch(opened, 6))
            compare(markedSwatches(opened), [6], "Sky alone is marked")
            verify(swatch(opened, 6).Accessible.selected)
            verify(!swatch(opened, 0).Accessible.selected)
            mouseClick(tile(opened, 4))
            compare(markedTiles(opened), [4])
            // Return in the field creates.
            keyClick(Qt.Key_Return)

            const sent = opened.host.creations()
            compare(sent.length, 1)
            compare(sent[0].color, "#7DD3FC")
            compare(sent[0].icon, "heart.fill")
            compare(opened.host.storedNames(), ["Roadmap"])
            tryCompare(opened.popup, "visible", false)
        }

        function test_a_failure_shows_its_text_and_keeps_the_picks() {
            const opened = openSheet()
            const shown = opened.host.failNext("create_shared_workspace", "offline")
            typeName(opened, "Roadmap")
            mouseClick(swatch(opened, 8))
            mouseClick(tile(opened, 7))
            mouseClick(part(opened, "createWorkspaceCreate"))

            const error = part(opened, "createWorkspaceError")
            tryCompare(error, "visible", true)
            compare(error.text, shown)
            verify(Qt.colorEqual(error.color, Theme.colors.error))
            verify(opened.popup.opened)
            compare(opened.host.events, [])
            compare(part(opened, "createWorkspaceNameField").text, "Roadmap")
            compare(markedSwatches(opened), [8])
            compare(markedTiles(opened), [7])
            verify(part(opened, "createWorkspaceCreate").enabled)
            verify(part(opened, "createWorkspaceCancel").enabled)

            // Create again: the text goes as it starts, and this one goes through.
            mouseClick(part(opened, "createWorkspaceCreate"))
            verify(!error.visible)
            const sent = opened.host.creations()
            compare(sent.length, 2)
            compare(sent[1].color, "#F0ABFC")
            compare(sent[1].icon, "bookmark.fill")
            compare(opened.host.events, ["save:Roadmap", "dismiss"])
        }

        function test_while_creating_create_says_so_and_escape_does_nothing() {
            const opened = openSheet()
            opened.host.hold("create_shared_workspace")
            typeName(opened, "Roadmap")
            keyClick(Qt.Key_Return)
            const create = part(opened, "createWorkspaceCreate")
            compare(create.text, "Creating...")
            verify(!create.enabled)
            verify(!part(opened, "createWorkspaceCancel").enabled)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            mouseClick(create)
            compare(opened.host.events, [])
            compare(opened.host.waiting("create_shared_workspace"), 1)
            verify(opened.popup.opened)
            // The grids stay live meanwhile.
            verify(part(opened, "createWorkspaceNameField").enabled)
            verify(swatch(opened, 2).enabled)

            opened.host.release("create_shared_workspace")
            compare(opened.host.events, ["save:Roadmap", "dismiss"])
            compare(opened.host.creations().length, 1)
            tryCompare(opened.popup, "visible", false)
        }

        function test_escape_and_cancel_dismiss_a_sheet_at_rest_data() {
            return [ { tag: "Escape", key: true }, { tag: "Cancel", key: false } ]
        }
        function test_escape_and_cancel_dismiss_a_sheet_at_rest(data) {
            const opened = openSheet()
            typeName(opened, "Roadmap")
            if (data.key) {
                keyClick(Qt.Key_Escape)
            } else {
                mouseClick(part(opened, "createWorkspaceCancel"))
            }
            compare(opened.host.events, ["dismiss"])
            compare(opened.host.creations().length, 0)
            tryCompare(opened.popup, "visible", false)
        }
    }
}
