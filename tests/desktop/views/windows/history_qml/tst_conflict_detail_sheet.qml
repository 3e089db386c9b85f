import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Conflicts

// The detail sheet: both sides with their versions and their lengths in
// user-perceived characters, when the conflict was found, and each button
// signalling only its own choice, Escape as Cancel.
Item {
    id: root
    width: 600
    height: 700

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
        ConflictDetailSheet {
            shown: true
            localVersion: 3
            remoteVersion: 5
            localContent: "hello"
            remoteContent: "hello world"
            detected: "Detected Mar 5, 2024, 10:20 AM"
        }
    }
    Component { id: signalSpy; SignalSpy {} }

    TestCase {
        name: "ConflictDetailSheet"
        when: windowShown

        function open(properties) {
            var sheet = createTemporaryObject(sheetView, root, properties)
            verify(sheet !== null)
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.contentItem)
            return sheet
        }
        function part(item, name) {
            var found = root.childNamed(item.contentItem ? item.contentItem : item, name)
            verify(found !== null, name)
            return found
        }
        function spiesOn(sheet) {
            var made = {}
            for (const signalName of ["keepLocalRequested", "keepRemoteRequested", "mergeRequested", "cancelRequested"])
                made[signalName] = createTemporaryObject(signalSpy, root, { target: sheet, signalName: signalName })
            return made
        }
        function counts(made) {
            var heard = {}
            for (const name in made) heard[name] = made[name].count
            return heard
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, and whether it shows so (a text field by its caret).
        function named(at) {
            while (at && at.objectName === "") at = at.parent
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

        function test_tab_reaches_the_four_buttons_in_order() {
            open({})
            compare(tabWalk(5), ["conflictDetailKeepLocal", "conflictDetailKeepRemote", "conflictDetailMerge",
                                 "conflictDetailCancel", "conflictDetailKeepLocal"])
        }

        // Each button as Tab reaches it, pressed by Space or Return.
        function test_each_focused_button_acts_on_space_and_return_data() {
            const rows = []
            const buttons = test_each_button_signals_only_its_choice_data()
            for (let i = 0; i < buttons.length; ++i) {
                for (const key of [{ name: "space", code: Qt.Key_Space }, { name: "return", code: Qt.Key_Return }])
                    rows.push({ tag: buttons[i].tag + ", " + key.name, tabs: i + 1, key: key.code,
                                heard: buttons[i].heard })
            }
            return rows
        }
        function test_each_focused_button_acts_on_space_and_return(data) {
            var sheet = open({})
            var heard = spiesOn(sheet)
            tabWalk(data.tabs)
            keyClick(data.key)
            compare(counts(heard), data.heard)
        }

        function test_shows_both_sides_with_their_versions_and_lengths() {
            var sheet = open({})
            compare(sheet.contentItem.width, 340)
            compare(part(sheet, "conflictDetailTitle").text, "Sync Conflict")
            compare(part(sheet, "conflictDetailSubtitle").text, "Choose which version to keep")
            verify(Qt.colorEqual(part(sheet, "conflictDetailSymbol").color, Theme.colors.warning))
            var local = part(sheet, "conflictDetailLocal")
            var remote = part(sheet, "conflictDetailRemote")
            compare(part(local, "conflictSideLabel").text, "Local")
            compare(part(local, "conflictSideVersion").text, "v3")
            compare(part(local, "conflictSideCount").text, "5 chars")
            compare(part(remote, "conflictSideLabel").text, "Remote")
            compare(part(remote, "conflictSideVersion").text, "v5")
            compare(part(remote, "conflictSideCount").text, "11 chars")
            compare(part(sheet, "conflictDetailVs").text, "vs")
            compare(part(sheet, "conflictDetailDetected").text, "Detected Mar 5, 2024, 10:20 AM")
        }

        function test_counts_characters_as_a_person_sees_them_data() {
            return [
                { tag: "thumbs up with skin tone", text: "\u{1F44D}\u{1F3FD}", count: "1 chars" },
                { tag: "accent", text: "e\u0301", count: "1 chars" },
                { tag: "empty", text: "", count: "0 chars" },
                { tag: "no grouping", text: "x".repeat(1500), count: "1500 chars" },
            ]
        }
        function test_counts_characters_as_a_person_sees_them(data) {
            var sheet = open({ localContent: data.text, remoteContent: data.text })
            compare(part(part(sheet, "conflictDetailLocal"), "conflictSideCount").text, data.count)
            compare(part(part(sheet, "conflictDetailRemote"), "conflictSideCount").text, data.count)
        }

        function test_each_button_signals_only_its_choice_data() {
            return [
                { tag: "keep local", button: "conflictDetailKeepLocal", text: "Keep Local Version",
                  heard: { keepLocalRequested: 1, keepRemoteRequested: 0, mergeRequested: 0, cancelRequested: 0 } },
                { tag: "keep remote", button: "conflictDetailKeepRemote", text: "Keep Remote Version",
                  heard: { keepLocalRequested: 0, keepRemoteRequested: 1, mergeRequested: 0, cancelRequested: 0 } },
                { tag: "merge", button: "conflictDetailMerge", text: "Merge Manually",
                  heard: { keepLocalRequested: 0, keepRemoteRequested: 0, mergeRequested: 1, cancelRequested: 0 } },
                { tag: "cancel", button: "conflictDetailCancel", text: "Cancel",
                  heard: { keepLocalRequested: 0, keepRemoteRequested: 0, mergeRequested: 0, cancelRequested: 1 } },
            ]
        }
        function test_each_button_signals_only_its_choice(data) {
            var sheet = open({})
            var heard = spiesOn(sheet)
            var button = part(sheet, data.button)
            compare(button.text, data.text)
            mouseClick(button)
            compare(counts(heard), data.heard)
        }

        function test_escape_cancels_and_the_owner_closes() {
            var sheet = open({})
            var heard = spiesOn(sheet)
            keyClick(Qt.Key_Escape)
            compare(counts(heard), { keepLocalRequested: 0, keepRemoteRequested: 0, mergeRequested: 0,
                                     cancelRequested: 1 })
            verify(sheet.opened)
            sheet.shown = false
            tryCompare(sheet, "visible", false)
        }
    }
}
