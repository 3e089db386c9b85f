import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Import
import Marblewick.ImportTest

// The wizard as a person walks through it, over the real model and a
// scripted core: the vault's status, the file rows and their ticks, the
// options with in-place off, the question before the vault is rewritten,
// and the results with Back off and the reload warning.
Item {
    id: root
    width: 520
    height: 440

    Component {
        id: hostComponent
        ImportHost {}
    }
    Component {
        id: sheetComponent
        ObsidianImportSheet { anchors.fill: parent }
    }

    TestCase {
        name: "ObsidianImportSheet"
        when: windowShown

        property var host: null
        property var sheet: null

        function init() {
            host = createTemporaryObject(hostComponent, root)
            sheet = createTemporaryObject(sheetComponent, root, { wizard: host.wizard })
            sheet.forceActiveFocus()
        }

        function child(name) {
            const found = findChild(sheet, name)
            verify(found !== null, name + " is drawn")
            return found
        }
        function row(index) {
            const list = child("vaultFileList")
            tryVerify(() => findChild(list, "vaultFileRow_" + index) !== null, 2000, "row " + index + " is drawn")
            return findChild(list, "vaultFileRow_" + index)
        }
        function next() {
            tryCompare(child("rightButton"), "enabled", true)
            mouseClick(child("rightButton"))
        }
        function toOptions() {
            host.chooseVault("/vault")
            tryCompare(child("vaultStatusText"), "text", "12 files in 3 folders")
            next()
            tryCompare(host.wizard, "fileCount", 3)
            next()
            next()
            tryCompare(child("stepTitle"), "text", "Import Options")
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, and whether it shows so (a text field by its caret).
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            // A switch by the option it turns.
            if (at && at.objectName === "optionSwitch") return named(at.parent)
            return at ? at.objectName : ""
        }
        function showsFocus(at) {
            if (at.cursorPosition !== undefined) return at.cursorVisible
            const ring = findChild(at, "focusRing") || findChild(at, "dialogButtonFocusRing")
            return !!ring && ring.visible
        }
        function tabWalk(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "Tab " + (i + 1) + " left the keys nowhere")
                seen.push(named(at))
                verify(showsFocus(at), named(at) + " shows no focus")
            }
            return seen
        }

        function test_tab_reaches_the_vault_steps_buttons_in_order() {
            host.chooseVault("/vault")
            tryCompare(child("rightButton"), "enabled", true)
            compare(tabWalk(4), ["browseButton", "leftButton", "rightButton", "browseButton"])
        }

        // Browse... pressed from the keys, by Space or Return: once the
        // folder is picked, Return goes on with it and Escape goes back,
        // never to the folder window again.
        function test_after_browse_return_goes_on_with_the_vault_picked() {
            for (const key of [Qt.Key_Space, Qt.Key_Return]) {
                const asked = host.foldersAsked()
                host.pickNext("/vault")
                compare(tabWalk(1), ["browseButton"])
                keyClick(key)
                compare(host.foldersAsked(), asked + 1)
                tryCompare(child("vaultStatusText"), "text", "12 files in 3 folders")
                tryCompare(child("rightButton"), "enabled", true)
                keyClick(Qt.Key_Return)
                compare(host.foldersAsked(), asked + 1, "Return asked for a folder again")
                tryCompare(child("stepTitle"), "text", "Select Files")
                keyClick(Qt.Key_Escape)
                compare(child("stepTitle").text, "Select Obsidian Vault")
            }
        }

        function test_tab_reaches_each_option_and_space_and_return_turn_it() {
            toOptions()
            compare(tabWalk(5), ["convertWikiLinksOption", "preserveStructureOption", "inPlaceOption",
                                 "leftButton", "rightButton"])
            tabWalk(3)
            keyClick(Qt.Key_Space)
            compare(host.wizard.inPlace, true)
            keyClick(Qt.Key_Return)
            compare(host.wizard.inPlace, false, "Return turns the focused switch back")
            compare(child("stepTitle").text, "Import Options", "and goes to no other step")
        }

        function test_a_click_on_select_all_and_return_on_it_alike() {
            host.chooseVault("/vault")
            next()
            tryCompare(host.wizard, "fileCount", 3)
            compare(child("selectionText").text, "2 of 3 selected")
            const button = child("selectAllButton")
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(showsFocus(button))
            keyClick(Qt.Key_Return)
            compare(child("selectionText").text, "3 of 3 selected")
            compare(child("stepTitle").text, "Select Files", "Return pressed the button, not Next")
        }

        function test_the_vault_step_waits_for_a_checked_vault() {
            compare(child("stepTitle").text, "Select Obsidian Vault")
            compare(child("leftButton").text, "Cancel")
            compare(child("rightButton").enabled, false)
            compare(child("vaultPathField").placeholderText, "Select vault folder...")
            host.chooseVault("/vault")
            tryCompare(child("rightButton"), "enabled", true)
            compare(child("vaultPathField").text, "/vault")
            keyClick(Qt.Key_Escape)
            compare(host.closed, 1, "Escape on the first step is Cancel")
        }

        function test_the_rows_show_size_links_and_tracked_files_unticked() {
            host.chooseVault("/vault")
            next()
            tryCompare(host.wizard, "fileCount", 3)
            compare(child("selectionText").text, "2 of 3 selected")
            compare(findChild(row(0), "fileSize").text, "1 KB")
            compare(findChild(row(0), "fileLinkCount").text, "2")
            verify(findChild(row(1), "fileAlreadyTracked").visible)
            compare(findChild(row(1), "fileMark").symbol, "circle", "a tracked file starts unticked")
            compare(findChild(row(2), "fileLinkCount").text, "0", "embeds alone still show the mark")
            verify(findChild(row(2), "fileLinkCount").parent.visible)
            mouseClick(row(1))
            compare(child("selectionText").text, "3 of 3 selected")
            compare(child("selectAllButton").contentItem.text, "Deselect All")
            keyClick(Qt.Key_Escape)
            compare(child("stepTitle").text, "Select Obsidian Vault", "Escape goes back one step")
        }

        function test_in_place_starts_off_and_asks_before_rewriting() {
            toOptions()
            const inPlace = findChild(child("inPlaceOption"), "optionSwitch")
            compare(inPlace.checked, false)
            compare(findChild(child("convertWikiLinksOption"), "optionSwitch").checked, true)
            mouseClick(inPlace)
            compare(host.wizard.inPlace, true)
            next()
            const alert = child("inPlaceAlert")
            tryCompare(alert, "opened", true)
            compare(alert.message, "These files in the vault will be changed:\nWelcome.md\nb/Plan.md")
            compare(host.imports, 0)
            mouseClick(alert.buttonItem("modify"))
            tryCompare(child("stepTitle"), "text", "Import Complete")
            verify(host.lastImportInPlace())
        }

        function test_the_results_keep_back_off_and_warn_of_a_failed_reload() {
            host.failReload("tree unreadable")
            toOptions()
            next()
            tryCompare(child("stepTitle"), "text", "Import Complete")
            compare(child("successRow").text, "2 files imported")
            compare(child("warningsRow").text, "1 warning")
            compare(child("failedRow").visible, false)
            compare(child("conversionText").text, "2 links, 0 embeds converted")
            tryVerify(() => child("reloadWarning").visible, 2000)
            verify(child("reloadWarning").text.indexOf("tree unreadable") >= 0, child("reloadWarning").text)
            compare(child("importErrorAlert").opened, false, "the import did not fail")
            compare(child("leftButton").enabled, false)
            compare(child("rightButton").text, "Done")
            keyClick(Qt.Key_Escape)
            compare(child("stepTitle").text, "Import Complete")
            keyClick(Qt.Key_Return)
            compare(host.closed, 1)
        }
    }
}
