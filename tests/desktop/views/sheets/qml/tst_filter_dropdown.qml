import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The toolbar's tag and workspace filter menus: which rows show in which
// order, which one is checked, what each click signals, and how a label's
// colour and icon are drawn.
Item {
    id: root
    width: 400
    height: 600

    Component { id: menuView; FilterDropdown { x: 20; y: 20 } }
    Component { id: signalSpy; SignalSpy {} }

    readonly property var sampleTags: [
        { id: "t1", name: "Work", color: "#C4B5FD", icon: "", isShared: false },
        { id: "t2", name: "Home", color: "", icon: "star.fill", isShared: false },
    ]
    readonly property var sampleWorkspaces: [
        { id: "w1", name: "Launch", color: "#6EE7B7", icon: "🚀", isShared: false },
        { id: "w2", name: "Team", color: "", icon: "star.fill", isShared: true },
        { id: "w3", name: "Odd", color: "#zz", icon: "no.such.symbol", isShared: false },
        { id: "w4", name: "Bare", color: "", icon: "", isShared: false },
    ]

    TestCase {
        name: "FilterDropdown"
        when: windowShown

        function open(properties) {
            var view = createTemporaryObject(menuView, root, properties)
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function part(view, name) {
            var found = findChild(view, name)
            verify(found !== null, name)
            return found
        }
        // The shown rows and dividers, top to bottom, by object name.
        function shownRows(view) {
            var column = part(view, "dropdownAll").parent
            var shown = []
            for (var i = 0; i < column.children.length; ++i) {
                var child = column.children[i]
                if (child.visible && child.objectName !== "") shown.push({ y: child.y, name: child.objectName })
            }
            shown.sort(function (a, b) { return a.y - b.y })
            return shown.map(function (entry) { return entry.name })
        }
        function spiesOn(view) {
            var made = {}
            for (const signalName of ["chosen", "createRequested", "editRequested"])
                made[signalName] = createTemporaryObject(signalSpy, root, { target: view, signalName: signalName })
            return made
        }
        function checked(view, name) {
            var row = part(view, name)
            // Only a row with a check mark column draws the mark.
            if (row.showCheckmarkSpace) compare(part(row, "dropdownCheckmark").visible, row.selected)
            return row.selected
        }

        function test_an_empty_menu_has_one_divider_and_the_actions_data() {
            return [
                { tag: "tags", kind: "tag", hasEdit: false,
                  rows: ["dropdownAll", "dropdownActionsDivider", "dropdownCreate"],
                  texts: ["All Tags", "New Tag"] },
                { tag: "tags with edit", kind: "tag", hasEdit: true,
                  rows: ["dropdownAll", "dropdownActionsDivider", "dropdownEdit", "dropdownCreate"],
                  texts: ["All Tags", "Edit Tags", "New Tag"] },
                { tag: "workspaces", kind: "workspace", hasEdit: false,
                  rows: ["dropdownAll", "dropdownActionsDivider", "dropdownCreate"],
                  texts: ["All Notes", "New Workspace"] },
                { tag: "workspaces with edit", kind: "workspace", hasEdit: true,
                  rows: ["dropdownAll", "dropdownActionsDivider", "dropdownEdit", "dropdownCreate"],
                  texts: ["All Notes", "Edit", "New Workspace"] },
            ]
        }
        function test_an_empty_menu_has_one_divider_and_the_actions(data) {
            var view = open({ kind: data.kind, items: [], hasEdit: data.hasEdit })
            var rows = shownRows(view)
            compare(rows, data.rows)
            var texts = rows.filter(function (name) { return name.indexOf("Divider") < 0 })
                            .map(function (name) { return part(part(view, name), "dropdownLabel").text })
            compare(texts, data.texts)
            compare(view.width, 140)
        }

        function test_labels_follow_the_all_row_between_two_dividers() {
            var view = open({ kind: "tag", items: root.sampleTags, hasEdit: true })
            compare(shownRows(view), ["dropdownAll", "dropdownItemsDivider", "dropdownItem_t1", "dropdownItem_t2",
                                      "dropdownActionsDivider", "dropdownEdit", "dropdownCreate"])
            compare(part(part(view, "dropdownItem_t1"), "dropdownLabel").text, "Work")
            compare(part(view, "dropdownItem_t1").Accessible.name, "Work")
            // Only the all-items row keeps a check mark column.
            verify(part(part(view, "dropdownAll"), "dropdownCheckmarkSpace").visible)
            verify(!part(part(view, "dropdownItem_t1"), "dropdownCheckmarkSpace").visible)
        }

        function test_the_checked_row_follows_the_filter_data() {
            return [
                { tag: "no filter", selectedId: null, checked: "dropdownAll" },
                { tag: "undefined", selectedId: undefined, checked: "dropdownAll" },
                { tag: "empty id", selectedId: "", checked: "dropdownAll" },
                { tag: "a tag", selectedId: "t2", checked: "dropdownItem_t2" },
                { tag: "an id no tag has", selectedId: "t9", checked: "" },
            ]
        }
        function test_the_checked_row_follows_the_filter(data) {
            var view = open({ kind: "tag", items: root.sampleTags, selectedId: data.selectedId })
            for (const name of ["dropdownAll", "dropdownItem_t1", "dropdownItem_t2"]) {
                compare(checked(view, name), name === data.checked, name)
                compare(part(view, name).Accessible.checked, name === data.checked, name)
            }
        }

        function test_each_click_signals_only_its_own_row_data() {
            return [
                { tag: "all items", row: "dropdownAll", signalName: "chosen", argument: null },
                { tag: "a tag", row: "dropdownItem_t2", signalName: "chosen", argument: "t2" },
                { tag: "edit", row: "dropdownEdit", signalName: "editRequested" },
                { tag: "create", row: "dropdownCreate", signalName: "createRequested" },
            ]
        }
        function test_each_click_signals_only_its_own_row(data) {
            var view = open({ kind: "tag", items: root.sampleTags, selectedId: "t1", hasEdit: true })
            var spies = spiesOn(view)
            mouseClick(part(view, data.row))
            for (const signalName in spies)
                compare(spies[signalName].count, signalName === data.signalName ? 1 : 0, signalName)
            if (data.signalName === "chosen") compare(spies.chosen.signalArguments[0][0], data.argument)
        }

        function test_tag_rows_draw_their_symbol_in_their_colour_data() {
            return [
                { tag: "coloured, own symbol none", id: "t1", selectedId: null, symbol: "tag.fill",
                  color: HexColors.fromHex("#C4B5FD") },
                { tag: "colourless with a symbol", id: "t2", selectedId: null, symbol: "star.fill",
                  color: Theme.colors.primary },
                { tag: "selected", id: "t1", selectedId: "t1", symbol: "tag.fill", color: Theme.colors.primary },
            ]
        }
        function test_tag_rows_draw_their_symbol_in_their_colour(data) {
            var view = open({ kind: "tag", items: root.sampleTags, selectedId: data.selectedId })
            var icon = part(part(view, "dropdownItem_" + data.id), "dropdownIcon")
            compare(icon.symbol, data.symbol)
            verify(Qt.colorEqual(icon.color, data.color), "colour " + icon.color)
        }

        function test_workspace_rows_show_their_kind_and_their_own_icon_data() {
            return [
                { tag: "emoji", id: "w1", symbol: "diamond.fill", emojiText: "🚀", emojiSymbol: "" },
                { tag: "shared, a symbol name", id: "w2", symbol: "person.3.fill", emojiText: "",
                  emojiSymbol: "star.fill", known: true },
                { tag: "an unknown symbol name", id: "w3", symbol: "diamond.fill", emojiText: "",
                  emojiSymbol: "no.such.symbol", known: false },
                { tag: "no icon", id: "w4", symbol: "diamond.fill", emojiText: "", emojiSymbol: "" },
            ]
        }
        function test_workspace_rows_show_their_kind_and_their_own_icon(data) {
            var view = open({ kind: "workspace", items: root.sampleWorkspaces })
            var row = part(view, "dropdownItem_" + data.id)
            compare(part(row, "dropdownIcon").symbol, data.symbol)
            var text = part(row, "dropdownEmoji")
            var symbol = part(row, "dropdownEmojiSymbol")
            compare(text.visible, data.emojiText !== "")
            if (data.emojiText !== "") compare(text.text, data.emojiText)
            compare(symbol.visible, data.emojiSymbol !== "")
            if (data.emojiSymbol !== "") {
                compare(symbol.symbol, data.emojiSymbol)
                // Drawn by the kit: its own image, or its neutral glyph.
                verify(String(symbol.source).indexOf("image://icons/") === 0, String(symbol.source))
                compare(Icons.has(symbol.symbol), data.known)
            }
        }

        function test_a_workspace_colour_tints_its_symbols() {
            var view = open({ kind: "workspace", items: root.sampleWorkspaces })
            verify(Qt.colorEqual(part(part(view, "dropdownItem_w1"), "dropdownIcon").color, HexColors.fromHex("#6EE7B7")))
            verify(Qt.colorEqual(part(part(view, "dropdownItem_w2"), "dropdownIcon").color, Theme.colors.primary))
            verify(Qt.colorEqual(part(part(view, "dropdownItem_w2"), "dropdownEmojiSymbol").color, Theme.colors.primary))
            // An unreadable colour is black.
            verify(Qt.colorEqual(part(part(view, "dropdownItem_w3"), "dropdownIcon").color, "black"))
        }

        function test_only_the_row_under_the_pointer_is_lit() {
            var view = open({ kind: "tag", items: root.sampleTags })
            var first = part(view, "dropdownItem_t1")
            var second = part(view, "dropdownCreate")
            mouseMove(first, first.width / 2, first.height / 2)
            tryCompare(first, "hovered", true)
            fuzzyCompare(part(first, "dropdownRowFill").color.a, 0.1, 0.01)
            compare(part(second, "dropdownRowFill").color.a, 0)
            mouseMove(root, root.width - 5, root.height - 5)
            tryCompare(first, "hovered", false)
            compare(part(first, "dropdownRowFill").color.a, 0)
        }
    }
}
