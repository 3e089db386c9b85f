import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The Appearance pane's view over a stand-in controller: the three themes
// in order with their own swatches, the pane's pick marked rather than the
// manager's, a click handed to the controller, and the file-name switch.
Item {
    id: root
    width: 480
    height: 600

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: standInComponent
        QtObject {
            property string selectedTheme: "dark"
            property bool showFileName: false
            property string accentColorError: ""
            property var picked: []
            function selectTheme(raw) { picked.push(raw); selectedTheme = raw }
        }
    }
    Component {
        id: paneComponent
        AppearanceSettingsPane { anchors.fill: parent }
    }

    TestCase {
        name: "AppearanceSettingsPane"
        when: windowShown

        property var controller: null
        property var pane: null

        function init() {
            Theme.setTheme("dark")
            controller = createTemporaryObject(standInComponent, root)
            pane = createTemporaryObject(paneComponent, root, { controller: controller })
            verify(pane !== null)
            waitForRendering(pane)
        }
        function cleanup() { Theme.setTheme("dark") }

        function item(name) {
            var found = childNamed(pane, name)
            verify(found !== null, name)
            return found
        }

        function test_theThreeThemesInOrderEachInItsOwnPrimary() {
            var expected = [["dark", "Dark"], ["midnight", "Midnight"], ["forest", "Forest"]]
            var rows = item("themeRows")
            compare(rows.count, 3)
            for (var i = 0; i < expected.length; ++i) {
                var row = rows.itemAt(i)
                compare(row.themeId, expected[i][0])
                compare(childNamed(row, "themeLabel").text, expected[i][1])
                compare(row.own.primary, Theme.colorsFor(expected[i][0]).primary)
                compare(childNamed(row, "themeLabel").color, Theme.colors.text)
            }
        }

        function test_aClickGoesToTheControllerAndTheMarkFollowsItsPick() {
            var forest = item("themeRow_forest")
            verify(item("themeRow_dark").isSelected)
            mouseClick(forest)
            compare(controller.picked, ["forest"])
            verify(forest.isSelected)
            verify(!item("themeRow_dark").isSelected)
        }

        function test_aThemeSetElsewhereDoesNotMoveThePanesMark() {
            Theme.setTheme("midnight")
            verify(item("themeRow_dark").isSelected)
            verify(!item("themeRow_midnight").isSelected)
            // The names take the theme in force.
            compare(childNamed(item("themeRow_dark"), "themeLabel").color, Theme.colorsFor("midnight").text)
        }

        function test_aRefusedAccentColourIsSaidUnderTheThemes() {
            verify(!item("accentColorError").visible)
            controller.accentColorError = "The ping dialogs' accent color was not saved: not UTF-8"
            verify(item("accentColorError").visible)
            compare(item("accentColorError").text, "The ping dialogs' accent color was not saved: not UTF-8")
            controller.accentColorError = ""
            verify(!item("accentColorError").visible)
        }

        function test_theFileNameSwitchSetsTheControllerAndShowsItsCaption() {
            var toggle = item("displayFileNameSwitch")
            verify(!toggle.checked)
            compare(item("displayFileNameCaption").text, "Show file names instead of display names in the tree.")
            mouseClick(toggle)
            verify(controller.showFileName)
            controller.showFileName = false
            verify(!toggle.checked)
        }
    }
}
