import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// The tag and workspace editor over a presenter that only records: its
// texts by kind and by whether it edits, the palette in rows of five, the
// colour the presenter holds marked exactly, and what a click, Return and
// Escape signal. The sheet never changes its name or colour itself.
Item {
    id: root
    width: 500
    height: 600

    readonly property var samplePalette: [
        { name: "Rose", hex: "#FDA4AF" }, { name: "Peach", hex: "#FDBA74" }, { name: "Butter", hex: "#FDE68A" },
        { name: "Mint", hex: "#6EE7B7" }, { name: "Sky", hex: "#7DD3FC" }, { name: "Periwinkle", hex: "#A5B4FC" },
        { name: "Lavender", hex: "#C4B5FD" }, { name: "Orchid", hex: "#F0ABFC" }, { name: "Stone", hex: "#D6D3D1" },
        { name: "Slate", hex: "#94A3B8" },
    ]

    function childNamed(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: sheetView
        LabelEditorSheet { colorPalette: root.samplePalette; shown: true }
    }
    Component { id: signalSpy; SignalSpy {} }

    TestCase {
        name: "LabelEditorSheet"
        when: windowShown

        function open(properties) {
            var view = createTemporaryObject(sheetView, root, properties)
            verify(view !== null)
            tryCompare(view, "opened", true)
            waitForRendering(view.contentItem)
            return view
        }
        function part(view, name) {
            var found = root.childNamed(view.contentItem ? view.contentItem : view, name)
            verify(found !== null, name)
            return found
        }
        function spiesOn(view) {
            var made = {}
            for (const signalName of ["nameEdited", "colorChosen", "saveRequested", "cancelRequested"])
                made[signalName] = createTemporaryObject(signalSpy, root, { target: view, signalName: signalName })
            return made
        }
        function counts(made) {
            var heard = {}
            for (const name in made) heard[name] = made[name].count
            return heard
        }
        function marked(view) {
            var found = []
            for (var i = 0; i < root.samplePalette.length; ++i) {
                if (part(part(view, "labelEditorSwatch" + i), "labelEditorSwatchCheck").visible) found.push(i)
            }
            return found
        }

        function test_texts_follow_the_kind_and_whether_it_edits_data() {
            return [
                { tag: "new tag", kind: "tag", editing: false, title: "New Tag", confirm: "Create",
                  placeholder: "Tag name", description: "Enter a name for the tag" },
                { tag: "edited tag", kind: "tag", editing: true, title: "Edit Tag", confirm: "Save",
                  placeholder: "Tag name", description: "Enter a name for the tag" },
                { tag: "new workspace", kind: "workspace", editing: false, title: "New Workspace", confirm: "Create",
                  placeholder: "Workspace name", description: "Enter a name for the workspace" },
                { tag: "edited workspace", kind: "workspace", editing: true, title: "Edit Workspace", confirm: "Save",
                  placeholder: "Workspace name", description: "Enter a name for the workspace" },
            ]
        }
        function test_texts_follow_the_kind_and_whether_it_edits(data) {
            var view = open({ kind: data.kind, editing: data.editing, name: "Work" })
            var title = part(view, "labelEditorTitle")
            compare(title.text, data.title)
            fuzzyCompare(title.mapToItem(view.contentItem, title.width / 2, 0).x, 140, 1)
            compare(part(view, "labelEditorSubtitle").text, "Enter a name")
            compare(part(view, "labelEditorConfirm").text, data.confirm)
            compare(part(view, "labelEditorCancel").text, "Cancel")
            var field = part(view, "labelEditorName")
            compare(field.placeholderText, data.placeholder)
            compare(field.Accessible.description, data.description)
            compare(field.text, "Work")
            verify(field.inputMethodHints & Qt.ImhNoPredictiveText)
            compare(view.contentItem.width, 280)
        }

        function test_the_palette_shows_in_two_rows_of_five_in_its_order() {
            var view = open({})
            var first = part(view, "labelEditorSwatch0")
            for (var i = 0; i < root.samplePalette.length; ++i) {
                var swatch = part(view, "labelEditorSwatch" + i)
                compare(swatch.width, 28)
                compare(swatch.height, 28)
                compare(swatch.Accessible.name, root.samplePalette[i].name)
                verify(Qt.colorEqual(swatch.color, root.samplePalette[i].hex))
                compare(swatch.x, first.x + (i % 5) * 36)
                compare(swatch.y, first.y + Math.floor(i / 5) * 36)
            }
        }

        function test_a_swatch_click_signals_its_colour_and_marks_nothing_itself() {
            var view = open({ selectedColor: "#FDA4AF" })
            var heard = spiesOn(view)
            mouseClick(part(view, "labelEditorSwatch6"))
            compare(counts(heard), { nameEdited: 0, colorChosen: 1, saveRequested: 0, cancelRequested: 0 })
            compare(heard.colorChosen.signalArguments[0][0], "#C4B5FD")
            // The presenter decides what is marked.
            compare(view.selectedColor, "#FDA4AF")
            compare(marked(view), [0])
            view.selectedColor = "#C4B5FD"
            compare(marked(view), [6])
        }

        function test_only_the_exact_colour_is_marked_data() {
            return [
                { tag: "exact", selectedColor: "#6EE7B7", marked: [3] },
                { tag: "lower case", selectedColor: "#6ee7b7", marked: [] },
                { tag: "none", selectedColor: "", marked: [] },
                { tag: "not in the palette", selectedColor: "#123456", marked: [] },
            ]
        }
        function test_only_the_exact_colour_is_marked(data) {
            var view = open({ selectedColor: data.selectedColor })
            compare(marked(view), data.marked)
            for (var i = 0; i < root.samplePalette.length; ++i)
                compare(part(view, "labelEditorSwatch" + i).Accessible.checked, data.marked.indexOf(i) >= 0)
            if (data.marked.length > 0) {
                var check = part(part(view, "labelEditorSwatch" + data.marked[0]), "labelEditorSwatchCheck")
                verify(Qt.colorEqual(check.color, Theme.colors.textOnPrimary))
            }
        }

        function test_confirm_is_offered_only_for_a_name_and_no_save_data() {
            return [
                { tag: "a name", name: "Work", busy: false, enabled: true, saves: 1 },
                { tag: "no name", name: "", busy: false, enabled: false, saves: 0 },
                { tag: "a save runs", name: "Work", busy: true, enabled: false, saves: 0 },
            ]
        }
        function test_confirm_is_offered_only_for_a_name_and_no_save(data) {
            var view = open({ name: data.name, busy: data.busy })
            var heard = spiesOn(view)
            var confirm = part(view, "labelEditorConfirm")
            compare(confirm.enabled, data.enabled)
            tryVerify(function () { return part(view, "labelEditorName").activeFocus })
            keyClick(Qt.Key_Return)
            mouseClick(confirm)
            compare(counts(heard), { nameEdited: 0, colorChosen: 0, saveRequested: data.saves * 2,
                                     cancelRequested: 0 })
        }

        function test_a_presenter_may_decide_when_to_confirm() {
            var view = open({ name: "", canConfirm: true })
            var heard = spiesOn(view)
            verify(part(view, "labelEditorConfirm").enabled)
            tryVerify(function () { return part(view, "labelEditorName").activeFocus })
            keyClick(Qt.Key_Enter)
            compare(heard.saveRequested.count, 1)
        }

        function test_escape_and_cancel_signal_only_cancel_data() {
            return [ { tag: "escape", key: true }, { tag: "cancel button", key: false } ]
        }
        function test_escape_and_cancel_signal_only_cancel(data) {
            var view = open({ name: "Work" })
            var heard = spiesOn(view)
            tryVerify(function () { return part(view, "labelEditorName").activeFocus })
            if (data.key) keyClick(Qt.Key_Escape)
            else mouseClick(part(view, "labelEditorCancel"))
            compare(counts(heard), { nameEdited: 0, colorChosen: 0, saveRequested: 0, cancelRequested: 1 })
            // It stays open until its presenter closes it.
            verify(view.opened)
            view.shown = false
            tryCompare(view, "visible", false)
        }

        function test_typing_signals_each_edit_and_leaves_the_name_to_the_presenter() {
            var view = open({ name: "" })
            var heard = spiesOn(view)
            tryVerify(function () { return part(view, "labelEditorName").activeFocus })
            keyClick("a")
            keyClick("b")
            compare(heard.nameEdited.count, 2)
            compare(heard.nameEdited.signalArguments[1][0], "ab")
            compare(view.name, "")
            // The presenter's text is what the field shows.
            view.name = "Plans"
            compare(part(view, "labelEditorName").text, "Plans")
        }
    }
}
