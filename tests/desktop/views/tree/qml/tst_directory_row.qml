import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Tree

// The folder row: its accessible names, its two symbols by expansion, the
// 28 by 28 target that only toggles, the rest of the row that only taps,
// and the selection over the hover.
Item {
    id: root
    width: 400
    height: 120

    function allNamed(item, name, found) {
        if (item.objectName === name) found.push(item)
        for (var i = 0; i < item.children.length; ++i) allNamed(item.children[i], name, found)
        return found
    }

    Component {
        id: rowView
        DirectoryRow { width: 300 }
    }

    SignalSpy { id: taps; signalName: "tap" }
    SignalSpy { id: toggles; signalName: "toggleExpand" }

    TestCase {
        name: "DirectoryRow"
        when: windowShown

        function cleanup() { AnimationTime.release() }

        // Moves the animations' clock between two frames, as the window
        // ticks them.
        function advance(ms) {
            nextFrame()
            AnimationTime.advance(ms)
            nextFrame()
        }
        function nextFrame() {
            root.Window.window.update()
            waitForRendering(root)
        }

        function open(properties) {
            var row = createTemporaryObject(rowView, root, properties)
            verify(row !== null)
            waitForRendering(row)
            taps.clear()
            toggles.clear()
            taps.target = row
            toggles.target = row
            return row
        }
        function item(within, name) {
            var found = allNamed(within, name, [])
            verify(found.length === 1, name + ": " + found.length)
            return found[0]
        }
        function primaryAt(alpha) {
            var p = Theme.colors.primary
            return Qt.rgba(p.r, p.g, p.b, alpha)
        }
        function compareColor(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
        }

        function test_names_and_symbols_by_expansion_data() {
            return [
                { tag: "collapsed", expanded: false, folder: "folder", chevron: "chevron.right",
                  target: "Expand Projects" },
                { tag: "expanded", expanded: true, folder: "folder.fill", chevron: "chevron.down",
                  target: "Collapse Projects" },
            ]
        }
        function test_names_and_symbols_by_expansion(data) {
            var row = open({ directory: { id: "d1", name: "Projects" }, isExpanded: data.expanded })
            compare(row.Accessible.name, "Folder: Projects")
            compare(row.Accessible.role, Accessible.Button)
            compare(item(row, "directoryRowName").text, "Projects")
            compare(item(row, "directoryRowName").textFormat, Text.PlainText)
            compare(item(row, "directoryRowIcon").symbol, data.folder)
            compare(item(row, "directoryRowChevron").symbol, data.chevron)
            var target = item(row, "directoryRowToggle")
            compare(target.Accessible.name, data.target)
            compare(target.Accessible.role, Accessible.Button)
            verify(!row.Accessible.selected)
            row.isSelected = true
            verify(row.Accessible.selected)
            // The row changes nothing itself.
            mouseClick(target)
            compare(row.isExpanded, data.expanded)
        }

        function test_the_target_over_the_chevron_only_toggles() {
            var row = open({ directory: { id: "d1", name: "Projects" } })
            var target = item(row, "directoryRowToggle")
            compare(target.width, 28)
            compare(target.height, 28)
            compare(target.x + target.width, row.width - 4)
            var chevron = item(row, "directoryRowChevron")
            var centre = chevron.mapToItem(target, chevron.width / 2, chevron.height / 2)
            verify(target.contains(centre), "the target lies over the chevron")
            // Anywhere in the square, its corners too.
            var points = [[14, 14], [1, 1], [27, 27]]
            for (var i = 0; i < points.length; ++i) {
                mouseClick(target, points[i][0], points[i][1])
                compare(toggles.count, i + 1)
                compare(taps.count, 0)
            }
        }

        function test_the_rest_of_the_row_only_taps() {
            var row = open({ directory: { id: "d1", name: "Projects" } })
            mouseClick(item(row, "directoryRowIcon"))
            mouseClick(item(row, "directoryRowName"))
            // The empty space between the name and the chevron.
            mouseClick(row, row.width - 60, row.height / 2)
            compare(taps.count, 3)
            compare(toggles.count, 0)
            verify(!row.isSelected)
            verify(!row.activeFocus)
        }

        function test_selection_wins_over_the_hover() {
            AnimationTime.take()
            var row = open({ directory: { id: "d1", name: "Projects" }, isSelected: true })
            var background = item(row, "directoryRowBackground")
            compareColor(background.color, primaryAt(0.15), "selected")
            compareColor(item(row, "directoryRowName").color, Theme.colors.primary, "selected name")
            compareColor(item(row, "directoryRowChevron").color, Theme.colors.primary, "selected chevron")
            mouseMove(row, 40, row.height / 2)
            verify(row.isHovered)
            advance(250)
            compareColor(background.color, primaryAt(0.15), "selected and hovered")
            mouseMove(root, root.width - 2, root.height - 2)
            advance(250)
            compareColor(background.color, primaryAt(0.15), "selected, pointer gone")
            row.isSelected = false
            compareColor(background.color, primaryAt(0), "neither")
            compareColor(item(row, "directoryRowName").color, Theme.colors.text, "name")
            compareColor(item(row, "directoryRowIcon").color, Theme.colors.textSecondary, "icon")
            mouseMove(row, 40, row.height / 2)
            advance(250)
            compareColor(background.color, primaryAt(0.08), "hovered")
        }

        function test_a_long_name_keeps_the_chevron() {
            var row = open({ directory: { id: "d1", name: "A folder with a name far too long for one line of the row" } })
            var name = item(row, "directoryRowName")
            verify(name.truncated)
            compare(name.lineCount, 1)
            var chevron = item(row, "directoryRowChevron")
            var end = chevron.mapToItem(row, chevron.width, 0).x
            verify(end <= row.width - 8 + 0.5 && end > row.width - 12, "chevron ends at " + end)
        }

        function test_an_empty_name() {
            var row = open({ directory: { id: "d1", name: "" } })
            verify(row.height >= 28)
            compare(row.Accessible.name, "Folder: ")
            compare(item(row, "directoryRowToggle").Accessible.name, "Expand ")
        }
    }
}
