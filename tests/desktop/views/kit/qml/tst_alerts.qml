import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit

// The alerts by keys alone: which button has the keys as one opens, where
// Tab goes from there, and what Return and Space do; a notice nobody asked
// for, which takes none of the keys typed while it shows and answers a
// click.
Item {
    id: root
    width: 700
    height: 500

    // Declared in the order the editor's alert declares them, which is not
    // the order the button box draws them in.
    Component {
        id: threeWayAlert
        AlertDialog {
            id: alert
            property int saves: 0
            property int removals: 0
            property int cancels: 0
            title: "File Deleted"
            onRejected: ++cancels
            SafeText { text: "The note's file was deleted by another program." }
            footer: DialogButtonBox {
                background: null
                DialogButton {
                    objectName: "cancel"
                    text: "Cancel"
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                DialogButton {
                    objectName: "remove"
                    text: "Remove Note"
                    DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                    onClicked: ++alert.removals
                }
                DialogButton {
                    objectName: "save"
                    text: "Save as New File"
                    variant: "primary"
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
            }
            onAccepted: ++saves
        }
    }
    Component {
        id: deleteAlert
        AlertDialog {
            id: alert
            property int deletions: 0
            property int cancels: 0
            title: "Delete Note?"
            onRejected: ++cancels
            SafeText { text: "This cannot be undone." }
            footer: DialogButtonBox {
                background: null
                DialogButton {
                    objectName: "cancel"
                    text: "Cancel"
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                DialogButton {
                    objectName: "delete"
                    text: "Delete"
                    DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                    onClicked: { ++alert.deletions; alert.close() }
                }
            }
        }
    }
    Component {
        id: messageAlert
        MessageAlert {
            title: "Alert"
            message: "Something to answer."
            // The names of the buttons pressed, where a test gathers them.
            property var pressedNames: []
        }
    }

    // What the user was typing in when a notice came up by itself, another
    // field beside it, and the notice below them.
    Column {
        width: root.width
        TextArea {
            id: notes
            objectName: "notes"
            width: 300
            height: 120
        }
        TextField {
            id: typing
            objectName: "typing"
            width: 300
        }
        NoticeBanner {
            id: banner
            objectName: "banner"
            width: root.width
            title: "File Deleted"
            message: "Another program deleted Groceries.md."
            property var pressedNames: []
        }
    }

    SignalSpy { id: openedSpy; signalName: "opened" }
    SignalSpy { id: closedSpy; signalName: "closed" }

    TestCase {
        name: "alerts"
        when: windowShown

        function init() {
            Theme.setTheme("dark")
            openedSpy.clear()
            closedSpy.clear()
        }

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
        function footerButton(alert, name) { return childNamed(alert.footer, name) }
        function focusRing(button) { return childNamed(button.background, "dialogButtonFocusRing") }

        function opened(component, properties) {
            var alert = createTemporaryObject(component, root, properties || {})
            verify(alert)
            openedSpy.target = alert
            closedSpy.target = alert
            alert.open()
            openedSpy.wait()
            waitForRendering(root)
            return alert
        }
        // The alert's buttons left to right, as they are drawn.
        function drawnOrder(buttons) {
            return buttons.slice().sort(function(a, b) {
                return a.mapToItem(root, 0, 0).x - b.mapToItem(root, 0, 0).x
            })
        }
        // Where the keys go, starting from the focused button, for as many
        // presses as there are buttons.
        function tabWalk(buttons, key, modifiers) {
            var seen = []
            for (var i = 0; i < buttons.length; ++i) {
                keyClick(key, modifiers)
                var at = buttons.filter(function(b) { return b.activeFocus })
                seen.push(at.length !== 1 ? "nothing" : at[0].entryName !== undefined ? at[0].entryName
                                                                                       : at[0].objectName)
            }
            return seen
        }

        function test_theDefaultActionHasTheKeysAsAnAlertOpens() {
            var alert = opened(threeWayAlert)
            var save = footerButton(alert, "save")
            verify(save.activeFocus, "Save as New File has the keys")
            verify(focusRing(save).visible, "and shows it")
            keyClick(Qt.Key_Return)
            closedSpy.wait()
            compare(alert.saves, 1)
            compare(alert.removals, 0)
        }

        function test_spaceAndReturnPressTheFocusedButton_data() {
            return [{ tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return },
                    { tag: "enter", key: Qt.Key_Enter }]
        }
        function test_spaceAndReturnPressTheFocusedButton(data) {
            var alert = opened(threeWayAlert)
            var remove = footerButton(alert, "remove")
            for (var i = 0; i < 3 && !remove.activeFocus; ++i) keyClick(Qt.Key_Tab)
            verify(remove.activeFocus, "Tab reaches Remove Note")
            keyClick(data.key)
            compare(alert.removals, 1)
            compare(alert.saves, 0)
            compare(alert.cancels, 0)
        }

        function test_tabFollowsTheDrawnOrder() {
            var alert = opened(threeWayAlert)
            var drawn = drawnOrder([footerButton(alert, "cancel"), footerButton(alert, "remove"),
                                    footerButton(alert, "save")])
            var names = drawn.map(function(b) { return b.objectName })
            var start = names.indexOf("save")
            var forward = [], backward = []
            for (var i = 1; i <= names.length; ++i) {
                forward.push(names[(start + i) % names.length])
                backward.push(names[(start - i + 2 * names.length) % names.length])
            }
            compare(tabWalk(drawn, Qt.Key_Tab), forward, "Tab goes left to right, round to the first")
            compare(tabWalk(drawn, Qt.Key_Backtab), backward, "Shift+Tab goes back")
            verify(alert.opened, "the keys stay in the alert")
        }

        function test_returnNeverConfirmsADeletion_data() {
            return [{ tag: "return", key: Qt.Key_Return }, { tag: "space", key: Qt.Key_Space },
                    { tag: "escape", key: Qt.Key_Escape }]
        }
        function test_returnNeverConfirmsADeletion(data) {
            var alert = opened(deleteAlert)
            var cancel = footerButton(alert, "cancel")
            verify(cancel.activeFocus, "Cancel has the keys")
            verify(focusRing(cancel).visible)
            keyClick(data.key)
            closedSpy.wait()
            compare(alert.deletions, 0)
        }

        function test_aDeletionIsConfirmedOnlyByGoingToItsButton() {
            var alert = opened(deleteAlert)
            var remove = footerButton(alert, "delete")
            keyClick(Qt.Key_Tab)
            verify(remove.activeFocus)
            verify(focusRing(remove).visible)
            keyClick(Qt.Key_Return)
            closedSpy.wait()
            compare(alert.deletions, 1)
            compare(alert.cancels, 0)
        }

        function test_aMessageAlertOpensOnTheButtonReturnWouldAnswer_data() {
            return [
                { tag: "default and cancel", focused: "Reload", buttons: [
                    { name: "Reload", text: "Reload", role: "default" },
                    { name: "Keep", text: "Keep My Changes", role: "cancel" }] },
                { tag: "destructive", focused: "Cancel", buttons: [
                    { name: "Cancel", text: "Cancel", role: "cancel" },
                    { name: "Reset", text: "Reset", role: "destructive" }] },
                { tag: "plain confirmation", focused: "Cancel", buttons: [
                    { name: "Cancel", text: "Cancel", role: "cancel" },
                    { name: "Restore", text: "Restore", role: "" }] },
                { tag: "only OK", focused: "OK", buttons: [{ name: "OK", text: "OK", role: "cancel" }] },
                { tag: "no role", focused: "Go", buttons: [{ name: "Go", text: "Go", role: "" }] },
            ]
        }
        function test_aMessageAlertOpensOnTheButtonReturnWouldAnswer(data) {
            var pressed = []
            var buttons = data.buttons.map(function(entry) {
                return { name: entry.name, text: entry.text, role: entry.role,
                         action: function() { pressed.push(entry.name) } }
            })
            var alert = opened(messageAlert, { buttons: buttons })
            var focused = alert.buttonItem(data.focused)
            verify(focused.activeFocus, data.focused + " has the keys")
            verify(focusRing(focused).visible)
            keyClick(Qt.Key_Return)
            closedSpy.wait()
            compare(pressed, [data.focused])
        }

        function test_aMessageAlertTabsLeftToRight() {
            var alert = opened(messageAlert, { buttons: [
                { name: "Cancel", text: "Cancel", role: "cancel" },
                { name: "Disconnect", text: "Disconnect", role: "destructive" },
                { name: "Other", text: "Other", role: "" }] })
            var drawn = drawnOrder([alert.buttonItem("Cancel"), alert.buttonItem("Disconnect"),
                                    alert.buttonItem("Other")])
            compare(drawn.map(function(b) { return b.entryName }), ["Cancel", "Disconnect", "Other"])
            compare(tabWalk(drawn, Qt.Key_Tab), ["Disconnect", "Other", "Cancel"])
            compare(tabWalk(drawn, Qt.Key_Backtab), ["Other", "Disconnect", "Cancel"])
        }
        // ---- a notice nobody asked for --------------------------------

        // The text area has the keys and `text` in it, its caret at the end.
        function typingIn(text) {
            notes.text = text
            notes.forceActiveFocus()
            notes.cursorPosition = notes.length
            verify(notes.activeFocus)
        }
        function shownBanner() {
            banner.pressedNames = []
            banner.buttons = [
                { name: "Save", text: "Save as New File", role: "default",
                  action: function() { banner.pressedNames.push("Save") } },
                { name: "Later", text: "Not Now", role: "cancel",
                  action: function() { banner.pressedNames.push("Later") } }]
            banner.shown = true
            waitForRendering(root)
            verify(banner.visible)
            return banner
        }

        // What the user is doing as the notice shows: every key goes into
        // the text, none to the notice, which waits.
        function test_aNoticeTakesNoTypedKey_data() {
            return [
                { tag: "letters", keys: ["e", "g", "g", "s"], typed: "eggs" },
                { tag: "Return and space", keys: [Qt.Key_Return, Qt.Key_Space, "x", Qt.Key_Enter, "y"],
                  typed: "\n x\ny" },
                { tag: "Tab in a list", keys: [Qt.Key_Return, "-", Qt.Key_Space, "a", Qt.Key_Return, Qt.Key_Tab,
                                               "-", Qt.Key_Space, "b"], typed: "\n- a\n\t- b" },
                { tag: "Escape", keys: [Qt.Key_Escape, "z"], typed: "z" },
            ]
        }
        function test_aNoticeTakesNoTypedKey(data) {
            typingIn("milk")
            shownBanner()
            verify(notes.activeFocus, "the text kept the keys as the notice showed")
            for (const key of data.keys) keyClick(key)
            compare(notes.text, "milk" + data.typed, "each key reached the text")
            verify(notes.activeFocus)
            verify(banner.visible, "the notice waits")
            compare(banner.pressedNames, [], "no key answered it")
        }

        // A click on its button answers it at once, and the keys stay with
        // the text: the next letter goes on into it.
        function test_aClickOnANoticesButtonAnswersItAndLeavesTheKeysWithTheText() {
            typingIn("milk")
            shownBanner()
            const later = banner.buttonItem("Later")
            verify(later)
            mouseClick(later)
            compare(banner.pressedNames, ["Later"])
            verify(notes.activeFocus, "the keys stayed in the text")
            keyClick("s")
            compare(notes.text, "milks")
        }

        // A click meant for another field reaches it, the notice showing.
        function test_aClickIntoAnotherFieldReachesItWhileANoticeShows() {
            typingIn("milk")
            shownBanner()
            mouseClick(typing)
            verify(typing.activeFocus, "the click went where it was aimed")
            keyClick("q")
            compare(typing.text, "q")
            compare(notes.text, "milk")
            verify(banner.visible)
            compare(banner.pressedNames, [])
            typing.text = ""
        }

        // Asked for (a confirmation), the alert has the keys as it opens.
        function test_anAskedAlertTakesTheKeysAsItOpens() {
            typingIn("milk")
            const alert = opened(deleteAlert)
            verify(alert.holdsKeys)
            verify(!notes.activeFocus)
            keyClick("x")
            compare(notes.text, "milk")
        }
    }
}
