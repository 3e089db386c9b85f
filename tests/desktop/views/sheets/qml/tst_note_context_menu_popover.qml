import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The More Options popover as the user meets it, with the real pointer:
// the rows a note's pin, sync flag and origin give, what a click on each
// reports (once, and nothing for the loading row), the hover on exactly
// the row under the pointer, the whole row clickable, and the rows and
// colours following the inputs and the theme.
Item {
    id: root
    width: 400
    height: 600

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        return null
    }

    Component {
        id: popoverView
        NoteContextMenuPopover {}
    }

    SignalSpy {
        id: chosen
        signalName: "actionChosen"
    }

    TestCase {
        name: "NoteContextMenuPopover"
        when: windowShown

        property string savedTheme: ""

        function initTestCase() { savedTheme = Theme.currentThemeId }
        function cleanup() {
            Theme.currentThemeId = savedTheme
            chosen.clear()
            chosen.target = null
        }

        function note(fields) {
            var made = { id: "note-1", name: "Plan.md", alias: "", displayName: "Plan.md", isPinned: false,
                         origin: "created" }
            for (var key in fields) made[key] = fields[key]
            return made
        }
        function open(properties) {
            var view = createTemporaryObject(popoverView, root, properties)
            verify(view !== null)
            view.width = view.implicitWidth
            view.height = view.implicitHeight
            chosen.target = view
            waitForRendering(view)
            return view
        }
        // The rows top to bottom: {kind, item}, kind "action", "unavailable"
        // or "divider".
        function rowsOf(view) {
            var repeater = childNamed(view, "noteMenuRows")
            var rows = []
            for (var i = 0; i < repeater.count; ++i) {
                var loader = repeater.itemAt(i)
                verify(loader.item !== null, "row " + i + " is built")
                rows.push({ kind: loader.rowKind, item: loader.item })
            }
            return rows
        }
        function actionRow(view, action) {
            var found = childNamed(view, "noteMenuRow_" + action)
            verify(found !== null, action)
            return found
        }
        function label(row) { return childNamed(row, "noteMenuRowLabel") }
        function icon(row) { return childNamed(row, "noteMenuRowIcon") }
        function hoverFill(row) { return row.background.color }
        function hoverColor() {
            var p = Theme.colors.primary
            return Qt.rgba(p.r, p.g, p.b, 0.1)
        }
        function compareFont(font, expected) {
            compare(font.family, expected.family)
            compare(font.pixelSize, expected.pixelSize)
            compare(font.pointSize, expected.pointSize)
            compare(font.weight, expected.weight)
        }
        function chosenActions() {
            var seen = []
            for (var i = 0; i < chosen.count; ++i) seen.push([chosen.signalArguments[i][0], chosen.signalArguments[i][1]])
            return seen
        }

        function test_pin_row_follows_the_pin_data() {
            return [
                { tag: "pinned", isPinned: true, text: "Unpin", symbol: "pin.slash.fill" },
                { tag: "unpinned", isPinned: false, text: "Pin to Top", symbol: "pin.fill" },
            ]
        }
        function test_pin_row_follows_the_pin(data) {
            var view = open({ note: note({ isPinned: data.isPinned }), isSyncEnabled: false,
                              isSyncGloballyEnabled: true })
            var first = rowsOf(view)[0]
            compare(first.kind, "action")
            compare(first.item, actionRow(view, "togglePin"))
            compare(label(first.item).text, data.text)
            compare(first.item.Accessible.name, data.text)
            compare(icon(first.item).symbol, data.symbol)
            compare(label(first.item).color, Theme.colors.text)
            compare(icon(first.item).color, Theme.colors.text)
            mouseClick(first.item)
            compare(chosenActions(), [["togglePin", false]])
        }

        function test_loading_sync_row_is_greyed_announced_unavailable_and_ignores_clicks_data() {
            return [
                { tag: "null, sync on", isSyncEnabled: null, global: true },
                { tag: "null, sync off", isSyncEnabled: null, global: false },
                { tag: "undefined, sync on", isSyncEnabled: undefined, global: true },
                { tag: "undefined, sync off", isSyncEnabled: undefined, global: false },
            ]
        }
        function test_loading_sync_row_is_greyed_announced_unavailable_and_ignores_clicks(data) {
            var view = open({ note: note({}), isSyncEnabled: data.isSyncEnabled, isSyncGloballyEnabled: data.global })
            var rows = rowsOf(view)
            compare(rows[1].kind, "unavailable")
            compare(rows[2].kind, "divider")
            var row = rows[1].item
            compare(label(row).text, "Sync (loading...)")
            compare(icon(row).symbol, "icloud")
            compare(label(row).color, Theme.colors.textTertiary)
            compare(icon(row).color, Theme.colors.textTertiary)
            compareFont(label(row).font, Typography.footnote)
            compare(row.Accessible.name, "Sync (loading...), unavailable")
            verify(childNamed(view, "noteMenuRow_toggleSync") === null)

            mouseMove(row, row.width / 2, row.height / 2)
            mouseClick(row)
            mouseClick(row, row.width - 2, row.height / 2)
            compare(chosen.count, 0)
            // Nothing lights up under the pointer.
            var all = rowsOf(view)
            for (var i = 0; i < all.length; ++i) {
                if (all[i].kind === "action") compare(hoverFill(all[i].item), Qt.rgba(0, 0, 0, 0), i)
            }
        }

        function test_known_sync_row_reports_the_state_it_shows_data() {
            return [
                { tag: "synced", isSyncEnabled: true, text: "Keep Local", symbol: "icloud.slash" },
                { tag: "local", isSyncEnabled: false, text: "Sync", symbol: "icloud" },
            ]
        }
        function test_known_sync_row_reports_the_state_it_shows(data) {
            var view = open({ note: note({}), isSyncEnabled: data.isSyncEnabled, isSyncGloballyEnabled: true })
            var rows = rowsOf(view)
            compare(rows[1].kind, "action")
            var row = rows[1].item
            compare(row, actionRow(view, "toggleSync"))
            compare(label(row).text, data.text)
            compare(icon(row).symbol, data.symbol)
            compare(label(row).color, Theme.colors.text)
            compare(row.Accessible.name, data.text)
            mouseClick(row)
            compare(chosenActions(), [["toggleSync", data.isSyncEnabled]])
        }

        function test_without_global_sync_ten_rows_each_report_their_action_data() {
            return [
                { tag: "synced", isSyncEnabled: true },
                { tag: "local", isSyncEnabled: false },
            ]
        }
        function test_without_global_sync_ten_rows_each_report_their_action(data) {
            var view = open({ note: note({}), isSyncEnabled: data.isSyncEnabled, isSyncGloballyEnabled: false })
            var rows = rowsOf(view)
            compare(rows.map(function (r) { return r.kind === "divider" ? "-" : label(r.item).text }),
                    ["Pin to Top", "-", "Tags", "Workspaces", "Share to Team", "-", "Version History", "Info", "-",
                     "Rename", "Edit Alias", "Move to...", "-", "Delete"])
            compare(rows.map(function (r) { return r.kind === "divider" ? "-" : icon(r.item).symbol }),
                    ["pin.fill", "-", "tag", "rectangle.stack", "person.3.fill", "-", "clock.arrow.circlepath",
                     "info.circle", "-", "pencil.line", "textformat", "folder", "-", "trash"])
            var clicked = 0
            for (var i = 0; i < rows.length; ++i) {
                if (rows[i].kind === "divider") continue
                compare(rows[i].kind, "action")
                mouseClick(rows[i].item)
                ++clicked
            }
            compare(clicked, 10)
            compare(chosenActions(), [["togglePin", false], ["tags", false], ["workspaces", false],
                                      ["shareToTeam", false], ["versionHistory", false], ["info", false],
                                      ["rename", false], ["editAlias", false], ["moveTo", false],
                                      ["delete", false]])
        }

        function test_last_row_is_worded_by_origin_and_always_deletes_data() {
            return [
                { tag: "created", origin: "created", text: "Delete" },
                { tag: "discovered", origin: "discovered", text: "Remove Tracking" },
                { tag: "tomlConfig", origin: "tomlConfig", text: "Remove Tracking" },
            ]
        }
        function test_last_row_is_worded_by_origin_and_always_deletes(data) {
            var view = open({ note: note({ origin: data.origin }), isSyncEnabled: true, isSyncGloballyEnabled: true })
            var rows = rowsOf(view)
            var last = rows[rows.length - 1]
            compare(rows[rows.length - 2].kind, "divider")
            compare(last.item, actionRow(view, "delete"))
            compare(label(last.item).text, data.text)
            compare(icon(last.item).symbol, "trash")
            compare(label(last.item).color, Theme.colors.error)
            compare(icon(last.item).color, Theme.colors.error)
            // The others stay in the text colour.
            compare(label(actionRow(view, "moveTo")).color, Theme.colors.text)
            mouseClick(last.item)
            compare(chosenActions(), [["delete", false]])
        }

        function test_hover_lights_exactly_the_row_under_the_pointer() {
            var view = open({ note: note({}), isSyncEnabled: true, isSyncGloballyEnabled: true })
            var rows = rowsOf(view).filter(function (r) { return r.kind === "action" })
            verify(rows.length === 11)
            for (var i = 0; i < rows.length; ++i) {
                // Near the right edge, past the text.
                mouseMove(rows[i].item, rows[i].item.width - 3, rows[i].item.height / 2)
                for (var j = 0; j < rows.length; ++j) {
                    compare(hoverFill(rows[j].item), j === i ? hoverColor() : Qt.rgba(0, 0, 0, 0),
                            "pointer on " + i + ", row " + j)
                }
            }
            compare(rows[0].item.background.radius, 4)
            // Off the menu, nothing stays lit.
            mouseMove(root, root.width - 2, root.height - 2)
            for (var k = 0; k < rows.length; ++k) compare(hoverFill(rows[k].item), Qt.rgba(0, 0, 0, 0), k)
            compare(chosen.count, 0)
        }

        function test_a_pressed_row_looks_as_when_hovered() {
            var view = open({ note: note({}), isSyncEnabled: true, isSyncGloballyEnabled: true })
            var row = actionRow(view, "info")
            mouseMove(row, row.width / 2, row.height / 2)
            mousePress(row, row.width / 2, row.height / 2)
            compare(hoverFill(row), hoverColor())
            compare(chosen.count, 0)
            mouseRelease(row, row.width / 2, row.height / 2)
            compare(chosenActions(), [["info", false]])
        }

        function test_the_empty_part_right_of_the_text_chooses_the_row() {
            var view = open({ note: note({}), isSyncEnabled: true, isSyncGloballyEnabled: true })
            var row = actionRow(view, "info")
            var text = label(row)
            var pastText = text.mapToItem(row, text.contentWidth, 0).x + 10
            verify(pastText < row.width - 2, "the row is wider than its text")
            mouseClick(row, row.width - 2, row.height / 2)
            compare(chosenActions(), [["info", false]])
            mouseClick(row, pastText, row.height / 2)
            compare(chosenActions(), [["info", false], ["info", false]])
        }

        function test_one_click_reports_once_and_the_popover_stays() {
            var view = open({ note: note({}), isSyncEnabled: false, isSyncGloballyEnabled: true })
            mouseClick(actionRow(view, "rename"))
            compare(chosenActions(), [["rename", false]])
            verify(view.visible)
            verify(actionRow(view, "rename").visible)
        }

        function test_rows_follow_changed_inputs() {
            var view = open({ note: note({}), isSyncEnabled: null, isSyncGloballyEnabled: false })
            compare(rowsOf(view)[1].kind, "unavailable")
            view.isSyncEnabled = true
            compare(rowsOf(view)[1].kind, "divider")
            view.isSyncGloballyEnabled = true
            compare(label(rowsOf(view)[1].item).text, "Keep Local")
            view.isSyncEnabled = false
            compare(label(rowsOf(view)[1].item).text, "Sync")
            view.note = note({ isPinned: true, origin: "discovered" })
            var rows = rowsOf(view)
            compare(label(rows[0].item).text, "Unpin")
            compare(label(rows[rows.length - 1].item).text, "Remove Tracking")
            waitForRendering(view)
            mouseClick(actionRow(view, "toggleSync"))
            compare(chosenActions(), [["toggleSync", false]])
        }

        function test_layout_margins_width_and_dividers() {
            var view = open({ note: note({}), isSyncEnabled: true, isSyncGloballyEnabled: true })
            verify(view.implicitWidth >= 180, "at least 180 wide")
            var rows = rowsOf(view)
            var top = rows[0].item.mapToItem(view, 0, 0)
            compare(top.x, 4)
            compare(top.y, 4)
            var bottom = rows[rows.length - 1].item.mapToItem(view, 0, rows[rows.length - 1].item.height)
            compare(bottom.y, view.height - 4)
            for (var i = 0; i < rows.length; ++i) {
                compare(rows[i].item.width, view.width - 8, i)
                if (i > 0) {
                    // No space between rows.
                    var above = rows[i - 1].item.mapToItem(view, 0, rows[i - 1].item.height).y
                    compare(rows[i].item.mapToItem(view, 0, 0).y, above, i)
                }
                if (rows[i].kind === "divider") {
                    compare(rows[i].item.height, 1)
                    compare(rows[i].item.color, Theme.colors.border)
                }
            }
            var row = actionRow(view, "tags")
            var text = label(row)
            compareFont(text.font, Typography.footnote)
            compare(icon(row).mapToItem(row, 0, 0).x, 8)
            verify(icon(row).size >= 14 && icon(row).size <= 16)
            verify(text.mapToItem(row, 0, 0).x > icon(row).mapToItem(row, icon(row).width, 0).x, "the text after the icon")
            compare(row.height, Math.max(text.implicitHeight, icon(row).height) + 8)

            // A wider popup widens the rows, not the margins.
            view.width = 300
            compare(row.width, 292)
            var background = childNamed(view, "noteMenuBackground")
            compare(background.radius, 8)
            compare(background.border.color, Theme.colors.border)
            verify(background.color.a < 1 && background.color.a > 0.5, "translucent")
        }

        function test_a_theme_change_recolours_the_rows() {
            Theme.currentThemeId = "dark"
            var view = open({ note: note({}), isSyncEnabled: null, isSyncGloballyEnabled: true })
            var dark = Theme.colorsFor("dark")
            var forest = Theme.colorsFor("forest")
            verify(!Qt.colorEqual(dark.text, forest.text) && !Qt.colorEqual(dark.error, forest.error)
                   && !Qt.colorEqual(dark.textTertiary, forest.textTertiary), "the themes differ")
            Theme.currentThemeId = "forest"
            compare(label(actionRow(view, "tags")).color, forest.text)
            compare(label(actionRow(view, "delete")).color, forest.error)
            compare(label(rowsOf(view)[1].item).color, forest.textTertiary)
            var row = actionRow(view, "tags")
            mouseMove(row, row.width / 2, row.height / 2)
            compare(hoverFill(row), Qt.rgba(forest.primary.r, forest.primary.g, forest.primary.b, 0.1))
        }
    }
}
