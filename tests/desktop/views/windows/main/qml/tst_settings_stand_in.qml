import QtQuick
import QtTest
import Marblewick.MainWindow

// Settings mode's parts over a stand-in of the window's object (a QtObject
// with its property names): the tab list, the panes not built yet, and the
// conflict screen's stand-in.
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
        SettingsStandIn { width: 400; height: 400; pingSettings: null }
    }
    Component {
        id: conflictComponent
        ConflictSheetStandIn {}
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
        view.searchText = "a"
        compare(shownTitles(list), ["Account", "General", "Appearance", "Dictation", "Teams", "About"])
        view.searchText = "zzz"
        compare(list.count, 0)
    }

    function test_a_click_selects_the_tab() {
        const list = createTemporaryObject(listComponent, testCase, { view: view })
        view.searchText = "mirr"
        tryVerify(() => findChild(list, "settingsTab_Mirrors") !== null)
        mouseClick(findChild(list, "settingsTab_Mirrors"))
        compare(view.selectedSettingsTab, 5)
    }

    function test_panes_not_built_say_so_data() {
        return [2, 3, 4, 5, 6, 7, 8, 0].map(tab => ({ tag: titles[tab], tab: tab }))
    }
    function test_panes_not_built_say_so(data) {
        view.selectedSettingsTab = data.tab
        const pane = createTemporaryObject(paneComponent, testCase, { view: view })
        compare(findChild(pane, "settingsPaneTitle").text, titles[data.tab])
        const line = findChild(pane, "settingsPaneNotAvailable")
        compare(line.visible, true)
        compare(line.text, "The " + titles[data.tab] + " settings are not available yet.")
        compare(findChild(pane, "pingSettingsLoader").active, false)
    }

    function test_general_shows_the_ping_settings() {
        view.selectedSettingsTab = 1
        const pane = createTemporaryObject(paneComponent, testCase, { view: view })
        compare(findChild(pane, "settingsPaneTitle").text, "General")
        compare(findChild(pane, "settingsPaneNotAvailable").visible, false)
        const loader = findChild(pane, "pingSettingsLoader")
        compare(loader.active, true)
        verify(loader.item !== null)
    }

    function test_conflict_stand_in_says_plainly_and_closes() {
        const sheet = createTemporaryObject(conflictComponent, testCase, { view: view })
        compare(sheet.opened, false)
        view.showConflictResolution = true
        tryCompare(sheet, "opened", true)
        compare(findChild(sheet, "conflictStandInText").text, "Resolving conflicts is not available yet.")
        mouseClick(findChild(sheet, "conflictStandInClose"))
        compare(view.showConflictResolution, false)
        tryCompare(sheet, "visible", false)

        view.showConflictResolution = true
        tryCompare(sheet, "opened", true)
        keyClick(Qt.Key_Escape)
        compare(view.showConflictResolution, false)
    }
}
