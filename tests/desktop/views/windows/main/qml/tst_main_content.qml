import QtQuick
import QtTest
import Marblewick.MainWindow

// The main content's frame over a stand-in of the window's object (a
// QtObject with its property names): the start-up asked for when it
// appears and cancelled when it goes, the search field shared by both
// modes, and the fading switch to settings mode.
TestCase {
    id: testCase
    name: "MainContent"
    when: windowShown
    width: 900
    height: 600
    visible: true

    Component {
        id: viewComponent
        QtObject {
            property string searchText: ""
            property bool showSettings: false
            property int selectedSettingsTab: 0
            readonly property string settingsTitle: ["Account", "General", "Appearance", "Security", "Dictation",
                                                     "Mirrors", "Sync", "Teams", "About"][selectedSettingsTab]
            property bool initialized: false
            property bool loading: false
            property string userEmail: ""
            property bool showConflictResolution: false
            property var calls: []
            function contentShown() { calls = calls.concat(["shown"]) }
            function contentHidden() { calls = calls.concat(["hidden"]) }
            function backToNotes() { showSettings = false }
            function openSettings(tab) { showSettings = true; selectedSettingsTab = tab }
        }
    }
    Component {
        id: contentComponent
        MainContent { anchors.fill: parent }
    }

    property var view: null

    // The window's object outlives every content made over it: it goes
    // only when the next test starts, its content gone by then.
    function init() {
        if (view) view.destroy()
        view = viewComponent.createObject(testCase)
    }
    function cleanup() { AnimationTime.release() }

    function advance(ms) {
        nextFrame()
        AnimationTime.advance(ms)
        nextFrame()
    }
    function nextFrame() {
        testCase.Window.window.update()
        waitForRendering(testCase)
    }

    function test_appearing_starts_and_going_away_cancels_the_start_up() {
        const content = contentComponent.createObject(testCase, { view: view })
        verify(content)
        compare(view.calls, ["shown"])
        content.destroy()
        tryVerify(() => view.calls.length === 2)
        compare(view.calls, ["shown", "hidden"])
    }

    function test_search_text_goes_both_ways_and_stays_across_modes() {
        const content = createTemporaryObject(contentComponent, testCase, { view: view })
        const field = findChild(content, "searchField")
        compare(field.placeholderText, "Search notes")
        nextFrame()
        mouseClick(field)
        keyClick(Qt.Key_S)
        keyClick(Qt.Key_E)
        compare(view.searchText, "se")

        view.showSettings = true
        compare(field.text, "se")
        // In settings it searches the settings, and says so.
        compare(field.placeholderText, "Search settings")
        view.searchText = "about"
        compare(field.text, "about")
        view.showSettings = false
        compare(field.text, "about")
        compare(field.placeholderText, "Search notes")
    }

    function test_settings_mode_fades_the_tab_list_and_the_pane_in() {
        AnimationTime.take()
        const content = createTemporaryObject(contentComponent, testCase, { view: view })
        const tabs = findChild(content, "settingsTabList")
        const pane = findChild(content, "settingsPaneLoader")
        compare(tabs.visible, false)
        compare(pane.active, false)

        view.selectedSettingsTab = 4
        view.showSettings = true
        advance(100)
        verify(tabs.opacity > 0 && tabs.opacity < 1)
        advance(150)
        compare(tabs.opacity, 1)
        compare(pane.opacity, 1)
        compare(pane.item.tab, 4)
        let shown = null
        for (let i = 0; i < pane.item.children.length; ++i) {
            const slot = pane.item.children[i]
            if (slot.visible) shown = slot
        }
        verify(shown !== null && shown.slotTab === 4, "only the Dictation pane shows")
        verify(findChild(shown, "dictationSettingsPane") !== null, "the Dictation pane itself")

        view.showSettings = false
        advance(250)
        compare(tabs.visible, false)
        compare(pane.active, false)
    }

    function test_every_pane_is_made_once_per_entry_into_settings() {
        AnimationTime.take()
        settingsPanes.reset()
        const content = createTemporaryObject(contentComponent, testCase, { view: view })
        const made = () => [settingsPanes.generalMade, settingsPanes.appearanceMade, settingsPanes.securityMade,
                            settingsPanes.aboutMade, settingsPanes.mirrorsMade, settingsPanes.syncMade,
                            settingsPanes.teamsMade, settingsPanes.dictationMade]
        compare(made(), [0, 0, 0, 0, 0, 0, 0, 0], "none before settings mode")

        view.selectedSettingsTab = 8
        view.showSettings = true
        advance(250)
        compare(made(), [1, 1, 1, 1, 1, 1, 1, 1], "all of them as the mode begins, whatever tab shows")
        // Switching tabs keeps the panes as they are.
        for (const tab of [1, 2, 3, 0, 8]) view.selectedSettingsTab = tab
        advance(50)
        compare(made(), [1, 1, 1, 1, 1, 1, 1, 1])

        view.showSettings = false
        advance(250)
        compare(findChild(content, "settingsPaneLoader").active, false, "gone with the mode")
        view.showSettings = true
        advance(250)
        compare(made(), [2, 2, 2, 2, 2, 2, 2, 2], "afresh at the next entry")
    }

    function test_a_sign_in_while_the_settings_show_refreshes_the_other_panes() {
        AnimationTime.take()
        settingsPanes.reset()
        view.userEmail = ""
        const content = createTemporaryObject(contentComponent, testCase, { view: view })
        view.selectedSettingsTab = 0
        view.showSettings = true
        advance(250)
        compare(settingsPanes.teamsController.appeared, 1, "as the mode begins")
        view.userEmail = "ada@example.com"
        advance(50)
        compare(settingsPanes.teamsController.appeared, 2, "the Teams pane reads the new account")
        view.userEmail = ""
        advance(50)
        compare(settingsPanes.teamsController.appeared, 3, "and again once signed out")
        view.showSettings = false
        advance(250)
    }

    function test_the_account_slot_follows_who_is_signed_in() {
        AnimationTime.take()
        settingsPanes.reset()
        view.userEmail = ""
        const content = createTemporaryObject(contentComponent, testCase, { view: view })
        view.selectedSettingsTab = 0
        view.showSettings = true
        advance(250)
        const slot = findChild(content, "accountSlot")
        compare(settingsPanes.accountMade, 0, "nobody signed in: no account pane")
        compare(findChild(slot, "settingsPaneNotAvailable").text,
                "Signing in needs Marblewick Cloud, which this copy of Marblewick is not set up to reach.",
                "without the cloud there is nothing to sign in to")
        // The Teams pane says the same, not "Sign In".
        view.selectedSettingsTab = 7
        advance(50)
        const teams = findChild(content, "teamsSettingsPane")
        compare(findChild(teams, "teamsCloudSyncTitle").text, "Marblewick Cloud Not Configured")
        compare(findChild(teams, "teamsCloudSyncMessage").text,
                "Signing in needs Marblewick Cloud, which this copy of Marblewick is not set up to reach.")
        view.selectedSettingsTab = 0
        advance(50)

        view.userEmail = "ada@example.com"
        advance(50)
        compare(settingsPanes.accountMade, 1)
        verify(findChild(slot, "accountSettingsPane") !== null)

        view.userEmail = ""
        advance(50)
        compare(findChild(slot, "accountSettingsPane"), null, "signed out: the pane goes")
        view.userEmail = "bob@example.com"
        advance(50)
        compare(settingsPanes.accountMade, 2, "a pane of its own for the next account")

        view.showSettings = false
        view.userEmail = ""
        advance(250)
    }
}
