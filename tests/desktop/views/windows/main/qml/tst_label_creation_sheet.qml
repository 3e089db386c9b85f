import QtQuick
import QtTest
import Marblewick.MainWindow

// The workspace and tag creation sheet over a stand-in of the creation
// flows object (a QtObject with its property names).
TestCase {
    id: testCase
    name: "LabelCreationSheet"
    when: windowShown
    width: 640
    height: 480
    visible: true

    Component {
        id: flowsComponent
        QtObject {
            property bool showCreateWorkspaceSheet: false
            property string newWorkspaceName: ""
            property string newWorkspaceColor: "#6EE7B7"
            property bool savingWorkspace: false
            property bool showCreateTagSheet: false
            property string newTagName: ""
            property string newTagColor: "#6EE7B7"
            property bool savingTag: false
            property var palette: [
                { name: "Red", hex: "#FCA5A5" }, { name: "Orange", hex: "#FDBA74" },
                { name: "Yellow", hex: "#FDE68A" }, { name: "Green", hex: "#6EE7B7" },
                { name: "Teal", hex: "#5EEAD4" }, { name: "Blue", hex: "#93C5FD" },
                { name: "Indigo", hex: "#A5B4FC" }, { name: "Purple", hex: "#C4B5FD" },
                { name: "Pink", hex: "#F9A8D4" }, { name: "Gray", hex: "#D1D5DB" }
            ]
            property var calls: []
            function saveWorkspace() { calls = calls.concat(["saveWorkspace"]) }
            function cancelWorkspace() {
                calls = calls.concat(["cancelWorkspace"])
                showCreateWorkspaceSheet = false
                newWorkspaceName = ""
                newWorkspaceColor = "#6EE7B7"
            }
            function saveTag() { calls = calls.concat(["saveTag"]) }
            function cancelTag() {
                calls = calls.concat(["cancelTag"])
                showCreateTagSheet = false
                newTagName = ""
                newTagColor = "#6EE7B7"
            }
        }
    }
    Component {
        id: sheetComponent
        LabelCreationSheet {}
    }

    property var flows: null

    function init() { flows = createTemporaryObject(flowsComponent, testCase) }

    // The two uses of the sheet and the names of their state.
    function kinds() {
        return [
            { tag: "workspace", kind: "workspace", title: "New Workspace", shown: "showCreateWorkspaceSheet",
              name: "newWorkspaceName", color: "newWorkspaceColor", saving: "savingWorkspace",
              save: "saveWorkspace", cancel: "cancelWorkspace" },
            { tag: "tag", kind: "tag", title: "New Tag", shown: "showCreateTagSheet", name: "newTagName",
              color: "newTagColor", saving: "savingTag", save: "saveTag", cancel: "cancelTag" }
        ]
    }
    function openSheet(data) {
        const sheet = createTemporaryObject(sheetComponent, testCase, { flows: flows, kind: data.kind })
        verify(sheet)
        flows[data.shown] = true
        tryCompare(sheet, "opened", true)
        return sheet
    }

    function test_create_needs_a_name_and_no_save_running_data() { return kinds() }
    function test_create_needs_a_name_and_no_save_running(data) {
        const sheet = openSheet(data)
        compare(findChild(sheet, "labelEditorTitle").text, data.title)
        const create = findChild(sheet, "labelEditorConfirm")
        compare(create.enabled, false)

        flows[data.name] = "   "
        compare(create.enabled, false)
        flows[data.name] = "\t \u00a0"
        compare(create.enabled, false)
        flows[data.name] = "  Work  "
        compare(create.enabled, true)

        flows[data.saving] = true
        compare(create.enabled, false)
        mouseClick(create)
        keyClick(Qt.Key_Return)
        compare(flows.calls, [])

        flows[data.saving] = false
        compare(create.enabled, true)
        mouseClick(create)
        compare(flows.calls, [data.save])
    }

    function test_typing_fills_the_name_data() { return kinds() }
    function test_typing_fills_the_name(data) {
        const sheet = openSheet(data)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(flows[data.name], "ab")
        keyClick(Qt.Key_Return)
        compare(flows.calls, [data.save])
    }

    function test_swatches_show_the_palette_and_mark_the_choice_data() { return kinds() }
    function test_swatches_show_the_palette_and_mark_the_choice(data) {
        const sheet = openSheet(data)
        const swatch = i => findChild(sheet.contentItem, "labelEditorSwatch" + i)
        verify(swatch(9))
        verify(!swatch(10))
        compare(swatch(5).color, "#93c5fd")
        verify(swatch(3).marked)
        verify(!swatch(5).marked)

        mouseClick(swatch(5))
        compare(flows[data.color], "#93C5FD")
        verify(swatch(5).marked)
        verify(!swatch(3).marked)
    }

    function test_cancel_and_escape_cancel_data() { return kinds() }
    function test_cancel_and_escape_cancel(data) {
        const sheet = openSheet(data)
        flows[data.name] = "Work"
        keyClick(Qt.Key_Escape)
        compare(flows.calls, [data.cancel])
        tryCompare(sheet, "visible", false)

        flows[data.shown] = true
        tryCompare(sheet, "opened", true)
        mouseClick(findChild(sheet, "labelEditorCancel"))
        compare(flows.calls, [data.cancel, data.cancel])
        tryCompare(sheet, "visible", false)
    }
}
