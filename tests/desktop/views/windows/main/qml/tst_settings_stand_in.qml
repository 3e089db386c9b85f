import QtQuick
import QtTest
import Marblewick.MainWindow

// Settings mode's parts over a stand-in of the window's object (a QtObject
// with its property names): the tab list and the stand-in pane.
TestCase {
    id: testCase
    name: "MainSettingsStandIns"
    when: windowShown
    width: 640
    height: 480
    visible: true

    readonly property var titles: ["Account", "General", "Appearance", "Security", "Dictation", "Mirrors", "Sync",
                                   "Teams", "About"]

    Component {
        id: viewComponent
        QtObject {
            property string searchText: ""
            property int selectedSettingsTab: 0
            readonly property string settingsTitle: testCase.titles[selectedSettingsTab]
            property bool showConflictResolution: false
        }
    }
    Component {
        id: listComponent
        MainSettingsTabList { width: 200; height: 400 }
    }
    Component {
        id: paneComponent
        SettingsStandIn { width: 400; height: 400; message: "A line of its own." }
    }
    Component {
        id: stackComponent
        SettingsPaneStack { width: 500; height: 400; panes: null; pingSettings: null }
    }

    property var view: null

    function init() { view = createTemporaryObject(viewComponent, testCase) }

    function shownTitles(list) {
        const shown = []
        for (let i = 0; i < list.count; ++i) shown.push(list.model[i].title)
        return shown
    }

    function test_tab_list_in_order_narrowed_by_the_search() {
        const list = createTemporaryObject(listComponent, testCase, { view: view })
        compare(shownTitles(list), titles)
        view.searchText = "SEC"
        compare(shownTitles(list), ["Security"])
        // A keyword finds a tab its title does not name.
        view.searchText = "mic"
        compare(shownTitles(list), ["Dictation"])
        view.searchText = "file"
        compare(shownTitles(list), ["Account", "Mirrors"])
        verify(!findChild(list, "settingsNoMatch").visible)
        view.searchText = "zzz"
        compare(list.count, 0)
        const none = findChild(list, "settingsNoMatch")
        verify(none.visible)
        compare(none.text, "No settings match \"zzz\"")
        // Nothing is trimmed: a space finds nothing.
        view.searchText = " "
        compare(list.count, 0)
        view.searchText = ""
        compare(shownTitles(list), titles)
        verify(!findChild(list, "settingsNoMatch").visible)
    }

    function test_a_tab_filtered_out_stays_selected() {
        const list = createTemporaryObject(listComponent, testCase, { view: view })
        view.selectedSettingsTab = 8
        view.searchText = "mirr"
        compare(view.selectedSettingsTab, 8)
        view.searchText = ""
        tryVerify(() => findChild(list, "settingsTab_About") !== null)
        verify(findChild(list, "settingsTab_About").selected)
    }

    function test_a_click_selects_the_tab() {
        const list = createTemporaryObject(listComponent, testCase, { view: view })
        view.searchText = "mirr"
        tryVerify(() => findChild(list, "settingsTab_Mirrors") !== null)
        mouseClick(findChild(list, "settingsTab_Mirrors"))
        compare(view.selectedSettingsTab, 5)
    }

    function test_a_stand_in_shows_its_tabs_title_and_its_line_data() {
        return [0, 4, 5, 6, 7].map(tab => ({ tag: titles[tab], tab: tab }))
    }
    function test_a_stand_in_shows_its_tabs_title_and_its_line(data) {
        const pane = createTemporaryObject(paneComponent, testCase, { tab: data.tab })
        compare(findChild(pane, "settingsPaneTitle").text, titles[data.tab])
        const line = findChild(pane, "settingsPaneNotAvailable")
        compare(line.visible, true)
        compare(line.text, "A line of its own.")
    }

    function test_the_stack_shows_only_the_chosen_pane() {
        const stack = createTemporaryObject(stackComponent, testCase, { view: view })
        const named = { 1: "generalSettingsPane", 2: "appearanceSettingsPane", 3: "securitySettingsPane",
                        4: "dictationSettingsPane", 8: "aboutSettingsPane" }
        for (let tab = 0; tab < titles.length; ++tab) {
            view.selectedSettingsTab = tab
            let shown = 0
            for (let i = 0; i < stack.children.length; ++i) {
                const slot = stack.children[i]
                if (slot.slotTab === undefined) continue
                compare(slot.visible, slot.slotTab === tab, titles[tab] + ": slot " + slot.slotTab)
                compare(slot.enabled, slot.slotTab === tab)
                compare(slot.Accessible.ignored, slot.slotTab !== tab)
                if (slot.visible) ++shown
            }
            compare(shown, 1, titles[tab])
            if (named[tab] !== undefined) verify(findChild(stack, named[tab]) !== null, named[tab])
        }
        // Without the ping settings object the General pane shows alone.
        compare(findChild(stack, "pingSettingsLoader").active, false)
    }
}
