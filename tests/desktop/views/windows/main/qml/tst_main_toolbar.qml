import QtQuick
import QtTest
import Marblewick.MainWindow

// The toolbar over stand-ins of the window's, the toolbar's and the
// creation flows' objects (QtObjects with their property names): the fade
// in, the popovers' entries and what they ask for, and settings mode.
TestCase {
    id: testCase
    name: "MainToolbar"
    when: windowShown
    width: 900
    height: 500
    visible: true

    Component {
        id: viewComponent
        QtObject {
            property bool showSettings: false
            property bool initialized: false
            property string userEmail: ""
            property int selectedSettingsTab: 0
            property var openedTabs: []
            property bool signedOut: false
            function backToNotes() { showSettings = false }
            function openSettings(tab) { openedTabs = openedTabs.concat([tab]); showSettings = true; selectedSettingsTab = tab }
            function signOut() { signedOut = true }
        }
    }
    Component {
        id: toolbarComponent
        QtObject {
            property string workspaceTitle: "Workspaces"
            property string workspaceSymbol: "diamond"
            property string tagTitle: "Tags"
            property string tagSymbol: "tag"
            property string selectedWorkspaceId: ""
            property string selectedTagId: ""
            property bool canEditLabels: false
            property var workspaces: [
                { id: "w1", name: "Home", color: "#FCA5A5", isShared: false },
                { id: "w2", name: "Design Team", color: "#93C5FD", isShared: true }
            ]
            property var tags: [ { id: "t1", name: "urgent", color: "#FDE68A" } ]
            property bool showWorkspaceDropdown: false
            property bool showTagDropdown: false
            property bool showAddPopover: false
            property bool showFilesDropdown: false
            property var calls: []
            function record(name) { calls = calls.concat([name]) }
            function toggleWorkspaceDropdown() { showWorkspaceDropdown = !showWorkspaceDropdown }
            function toggleTagDropdown() { showTagDropdown = !showTagDropdown }
            function toggleAddPopover() { showAddPopover = !showAddPopover }
            function toggleFilesDropdown() { showFilesDropdown = !showFilesDropdown }
            function selectWorkspaceFilter(id) { showWorkspaceDropdown = false; record("workspace:" + id) }
            function selectTagFilter(id) { showTagDropdown = false; record("tag:" + id) }
            function tagDropdownShown() { record("tagsShown") }
            function editWorkspaces() { record("editWorkspaces") }
            function editTags() { record("editTags") }
            function trackFiles() { record("trackFiles") }
            function mirrorFiles() { record("mirrorFiles") }
            function createWorkspaceRequested() { record("createWorkspace") }
            function createTagRequested() { record("createTag") }
        }
    }
    Component {
        id: flowsComponent
        QtObject {
            property var calls: []
            function createNewNote() { calls = calls.concat(["note"]) }
            function createNewFolder() { calls = calls.concat(["folder"]) }
        }
    }
    Component {
        id: barComponent
        MainToolbar { width: testCase.width }
    }

    property var view: null
    property var filters: null
    property var flows: null
    property var bar: null

    function init() {
        view = createTemporaryObject(viewComponent, testCase)
        filters = createTemporaryObject(toolbarComponent, testCase)
        flows = createTemporaryObject(flowsComponent, testCase)
    }
    function cleanup() { AnimationTime.release() }

    // Moves the animations' clock between two frames, as the window ticks them.
    function advance(ms) {
        nextFrame()
        AnimationTime.advance(ms)
        nextFrame()
    }
    function nextFrame() {
        testCase.Window.window.update()
        waitForRendering(testCase)
    }

    function makeBar() {
        bar = createTemporaryObject(barComponent, testCase, { view: view, toolbar: filters, flows: flows })
        verify(bar)
        return bar
    }
    function child(name) { return findChild(bar, name) }
    // An entry a popover's list made, by its name.
    function listed(repeaterName, name) {
        const repeater = child(repeaterName)
        for (let i = 0; i < repeater.count; ++i) {
            if (repeater.itemAt(i).objectName === name) return repeater.itemAt(i)
        }
        return null
    }
    readonly property var fadingButtons: ["workspaceFilterButton", "tagFilterButton", "addButton", "filesButton",
                                          "accountMenuButton"]

    function test_buttons_transparent_until_initialized_then_fade_in() {
        AnimationTime.take()
        makeBar()
        for (const name of fadingButtons) {
            const button = child(name)
            verify(button, name)
            compare(button.visible, true, name)
            compare(button.opacity, 0, name)
        }
        view.initialized = true
        advance(100)
        for (const name of fadingButtons) {
            verify(child(name).opacity > 0 && child(name).opacity < 1, name + " fades")
        }
        advance(150)
        for (const name of fadingButtons) compare(child(name).opacity, 1, name)
    }

    function test_back_to_notes_alone_in_settings_mode() {
        view.initialized = true
        view.showSettings = true
        makeBar()
        compare(child("backToNotesButton").visible, true)
        compare(child("toolbarNotesButtons").visible, false)
        compare(child("accountMenuButton").visible, false)

        view.selectedSettingsTab = 4
        mouseClick(child("backToNotesButton"))
        compare(view.showSettings, false)
        compare(view.selectedSettingsTab, 4)
        compare(child("backToNotesButton").visible, false)
        compare(child("toolbarNotesButtons").visible, true)
        compare(child("accountMenuButton").visible, true)
    }

    function test_edit_entries_only_with_a_selected_note_data() {
        return [
            { tag: "workspaces", flag: "showWorkspaceDropdown", popover: "workspacePopover",
              dropdown: "workspaceDropdown", label: "Edit", call: "editWorkspaces" },
            { tag: "tags", flag: "showTagDropdown", popover: "tagPopover", dropdown: "tagDropdown",
              label: "Edit Tags", call: "editTags" }
        ]
    }
    function test_edit_entries_only_with_a_selected_note(data) {
        view.initialized = true
        makeBar()
        filters[data.flag] = true
        tryCompare(child(data.popover), "opened", true)
        const edit = findChild(child(data.dropdown), "dropdownEdit")
        compare(edit.visible, false)

        filters.canEditLabels = true
        compare(edit.visible, true)
        compare(edit.label, data.label)
        mouseClick(edit)
        compare(filters[data.flag], false)
        verify(filters.calls.indexOf(data.call) !== -1)
        tryCompare(child(data.popover), "visible", false)
    }

    function test_workspace_popover_lists_all_notes_and_each_workspace() {
        view.initialized = true
        makeBar()
        mouseClick(child("workspaceFilterButton"))
        compare(filters.showWorkspaceDropdown, true)
        tryCompare(child("workspacePopover"), "opened", true)
        const dropdown = child("workspaceDropdown")
        const row = name => findChild(dropdown, name)
        compare(row("dropdownAll").label, "All Notes")
        verify(row("dropdownAll").selected)
        compare(row("dropdownItem_w1").label, "Home")
        compare(row("dropdownItem_w1").icon, "diamond.fill")
        compare(row("dropdownItem_w2").label, "Design Team")
        compare(row("dropdownItem_w2").icon, "person.3.fill")
        compare(row("dropdownCreate").label, "New Workspace")

        mouseClick(row("dropdownItem_w2"))
        compare(filters.calls, ["workspace:w2"])
        tryCompare(child("workspacePopover"), "visible", false)

        // The all-notes row clears the workspace part.
        filters.selectedWorkspaceId = "w2"
        filters.showWorkspaceDropdown = true
        tryCompare(child("workspacePopover"), "opened", true)
        verify(!row("dropdownAll").selected)
        verify(row("dropdownItem_w2").selected)
        mouseClick(row("dropdownAll"))
        compare(filters.calls, ["workspace:w2", "workspace:"])
    }

    function test_tag_popover_asks_for_fresh_tags_each_time_it_opens() {
        view.initialized = true
        makeBar()
        for (let i = 1; i <= 2; ++i) {
            mouseClick(child("tagFilterButton"))
            tryCompare(child("tagPopover"), "opened", true)
            compare(filters.calls.filter(c => c === "tagsShown").length, i)
            mouseClick(child("tagFilterButton"))
            tryCompare(child("tagPopover"), "visible", false)
            compare(filters.showTagDropdown, false)
        }
    }

    function test_click_outside_closes_a_popover_and_clears_its_flag() {
        view.initialized = true
        makeBar()
        filters.showFilesDropdown = true
        tryCompare(child("filesPopover"), "opened", true)
        mouseClick(testCase, testCase.width / 2, testCase.height - 10)
        tryCompare(filters, "showFilesDropdown", false)
        tryCompare(child("filesPopover"), "visible", false)
    }

    function test_add_entries_close_the_popover_then_create() {
        view.initialized = true
        makeBar()
        filters.showAddPopover = true
        tryCompare(child("addPopover"), "opened", true)
        compare(child("newNoteEntry").Accessible.name, "Create new note")
        compare(child("newFolderEntry").Accessible.name, "Create new folder")
        mouseClick(child("newNoteEntry"))
        compare(filters.showAddPopover, false)
        compare(flows.calls, ["note"])

        filters.showAddPopover = true
        tryCompare(child("addPopover"), "opened", true)
        mouseClick(child("newFolderEntry"))
        compare(flows.calls, ["note", "folder"])
    }

    function test_a_button_keeps_its_tooltip_down_while_its_menu_is_open() {
        view.initialized = true
        makeBar()
        const button = child("addButton")
        const tip = findChild(button, "toolbarButtonTip")
        verify(tip !== null)
        // The offscreen platform turns hover effects off.
        button.hoverEnabled = true
        mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(button, "hovered", true)
        tryCompare(tip, "visible", true)
        filters.showAddPopover = true
        tryCompare(child("addPopover"), "opened", true)
        mouseMove(button, button.width / 2 + 1, button.height / 2)
        compare(tip.visible, false, "the tooltip stays beside the open menu")
        filters.showAddPopover = false
    }

    function test_the_account_control_opens_the_account_settings_data() {
        return [
            { tag: "signed out", email: "", shown: "accountSignInButton", hidden: "accountAvatarButton" },
            { tag: "signed in", email: "ada@example.com", shown: "accountAvatarButton", hidden: "accountSignInButton" }
        ]
    }
    function test_the_account_control_opens_the_account_settings(data) {
        view.initialized = true
        view.userEmail = data.email
        makeBar()
        const shown = child(data.shown)
        compare(shown.visible, true)
        compare(child(data.hidden).visible, false)
        mouseClick(shown)
        compare(view.openedTabs, [0], "the Account tab")
    }
}
