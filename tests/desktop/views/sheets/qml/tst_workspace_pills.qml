import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The workspace pills: "All Notes" first, which pill is lit for which
// selection, what a tap signals (again when already selected), and the
// colour a pill is lit in.
Item {
    id: root
    width: 600
    height: 200

    Component { id: pillsView; WorkspacePills { x: 0; y: 20; width: 600 } }
    Component { id: signalSpy; SignalSpy {} }

    readonly property var sampleWorkspaces: [
        { id: "w1", name: "Launch", color: "#6EE7B7", icon: "star.fill" },
        { id: "w2", name: "Plain", color: "", icon: "" },
    ]

    TestCase {
        name: "WorkspacePills"
        when: windowShown

        function open(properties) {
            var view = createTemporaryObject(pillsView, root, properties)
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function part(view, name) {
            var found = findChild(view, name)
            verify(found !== null, name)
            return found
        }
        // The pills, left to right, by object name.
        function pillNames(view) {
            var row = part(view, "workspacePillAll").parent
            var pills = []
            for (var i = 0; i < row.children.length; ++i) {
                var child = row.children[i]
                if (child.visible && child.objectName.indexOf("workspacePill") === 0) pills.push(child)
            }
            pills.sort(function (a, b) { return a.x - b.x })
            return pills.map(function (pill) { return pill.objectName })
        }
        function spyOn(view) {
            return createTemporaryObject(signalSpy, root, { target: view, signalName: "selected" })
        }

        function test_no_workspaces_leaves_all_notes_alone() {
            var view = open({ workspaces: [] })
            compare(pillNames(view), ["workspacePillAll"])
            var all = part(view, "workspacePillAll")
            compare(all.Accessible.name, "All Notes")
            compare(part(all, "workspacePillName").text, "All Notes")
            compare(part(all, "workspacePillIcon").symbol, "doc.text")
            verify(all.selected)
            verify(all.Accessible.selected)
            verify(all.height >= 44)
        }

        function test_pills_follow_all_notes_in_order() {
            var view = open({ workspaces: root.sampleWorkspaces })
            compare(pillNames(view), ["workspacePillAll", "workspacePill_w1", "workspacePill_w2"])
            var launch = part(view, "workspacePill_w1")
            compare(launch.Accessible.name, "Workspace: Launch")
            compare(part(launch, "workspacePillIcon").symbol, "star.fill")
            // No icon, no symbol.
            verify(!part(part(view, "workspacePill_w2"), "workspacePillIcon").visible)
            // 12 of padding before the first, 8 between.
            compare(part(view, "workspacePillAll").mapToItem(view, 0, 0).x, 12)
            var all = part(view, "workspacePillAll")
            compare(launch.x, all.x + all.width + 8)
        }

        function test_the_lit_pill_follows_the_selection_data() {
            return [
                { tag: "null", selectedId: null, lit: "workspacePillAll" },
                { tag: "undefined", selectedId: undefined, lit: "workspacePillAll" },
                { tag: "a workspace", selectedId: "w2", lit: "workspacePill_w2" },
                { tag: "an id no workspace has", selectedId: "w9", lit: "" },
                { tag: "an empty id", selectedId: "", lit: "" },
            ]
        }
        function test_the_lit_pill_follows_the_selection(data) {
            var view = open({ workspaces: root.sampleWorkspaces, selectedId: data.selectedId })
            for (const name of pillNames(view)) {
                var pill = part(view, name)
                compare(pill.selected, name === data.lit, name)
                compare(part(pill, "workspacePillName").font.weight,
                        (name === data.lit ? Typography.captionMedium : Typography.caption).weight, name)
            }
            compare(part(view, "workspacePillAll").Accessible.selected, data.lit === "workspacePillAll")
        }

        function test_a_tap_signals_its_workspace_even_when_selected() {
            var view = open({ workspaces: root.sampleWorkspaces, selectedId: "w1" })
            var heard = spyOn(view)
            var launch = part(view, "workspacePill_w1")
            mouseClick(launch)
            mouseClick(launch)
            compare(heard.count, 2)
            compare(heard.signalArguments[0][0].id, "w1")
            compare(heard.signalArguments[1][0].name, "Launch")
        }

        function test_all_notes_signals_null() {
            var view = open({ workspaces: root.sampleWorkspaces, selectedId: "w2" })
            var heard = spyOn(view)
            mouseClick(part(view, "workspacePillAll"))
            compare(heard.count, 1)
            compare(heard.signalArguments[0][0], null)
        }

        function test_a_selected_pill_is_lit_in_its_colour_data() {
            return [
                { tag: "coloured", selectedId: "w1", pill: "workspacePill_w1", color: HexColors.fromHex("#6EE7B7") },
                { tag: "colourless", selectedId: "w2", pill: "workspacePill_w2", color: Theme.colors.primary },
                { tag: "all notes", selectedId: null, pill: "workspacePillAll", color: Theme.colors.primary },
            ]
        }
        function test_a_selected_pill_is_lit_in_its_colour(data) {
            var view = open({ workspaces: root.sampleWorkspaces, selectedId: data.selectedId })
            var pill = part(view, data.pill)
            var capsule = part(pill, "workspacePillCapsule")
            verify(Qt.colorEqual(part(pill, "workspacePillName").color, data.color))
            verify(Qt.colorEqual(capsule.border.color, data.color))
            compare(capsule.border.width, 1.5)
            fuzzyCompare(capsule.color.a, 0.15, 0.01)
            verify(Qt.colorEqual(part(pill, "workspacePillIcon").color, Theme.colors.primary) || !part(pill, "workspacePillIcon").visible)
            // An unselected one is not.
            var other = part(view, data.pill === "workspacePill_w1" ? "workspacePill_w2" : "workspacePill_w1")
            verify(Qt.colorEqual(part(other, "workspacePillName").color, Theme.colors.textSecondary))
            compare(part(other, "workspacePillCapsule").border.width, 0.5)
        }
    }
}
