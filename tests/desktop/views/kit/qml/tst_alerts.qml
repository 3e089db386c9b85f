import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit

// The alerts by keys alone: which button has the keys as one opens, where
// Tab goes from there, and what Return and Space do; and an alert nobody
// asked for, which takes none of the keys typed under it until the user
// moves to it.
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

    // What the user was typing in when an alert came up by itself.
    TextField {
        id: typing
        objectName: "typing"
        width: 300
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
            // ---- an alert nobody asked for ----------------------------------

        // The field has the keys and `text` in it, its caret at the end.
        function typingIn(text) {
            typing.text = text
            typing.forceActiveFocus()
            typing.cursorPosition = typing.length
            verify(typing.activeFocus)
        }
        function typeKeys(keys) {
            for (const key of keys) keyClick(key)
        }
        // Every alert kind, unasked, and how to read what it answered.
        function unaskedRows() {
            return [
                { tag: "three-way alert", component: threeWayAlert, properties: { unasked: true },
                  answered: a => a.saves + a.removals + a.cancels, cancelled: a => a.cancels,
                  defaultName: "save", cancelName: "Cancel" },
                { tag: "message alert", component: messageAlert,
                  properties: { unasked: true, buttons: [
                      { name: "Reload", text: "Reload", role: "default" },
                      { name: "Keep", text: "Keep My Changes", role: "cancel" }] },
                  answered: a => a.pressedNames.length, cancelled: a => a.pressedNames.filter(n => n === "Keep").length,
                  defaultName: "Reload", cancelName: "Keep My Changes" },
            ]
        }
        // An alert of `data`'s kind, unasked, opened over the field;
        // `pressedNames` gathers a message alert's answers.
        function openedUnasked(data) {
            const alert = opened(data.component, data.properties)
            if (alert.buttons !== undefined) {
                alert.buttons = alert.buttons.map(b => ({ name: b.name, text: b.text, role: b.role,
                                                         action: function() { alert.pressedNames.push(b.name) } }))
                waitForRendering(root)
            }
            return alert
        }
        function named(alert, name) {
            return alert.buttonItem !== undefined ? alert.buttonItem(name) : footerButton(alert, name)
        }

        function test_anUnaskedAlertLeavesEveryTypedCharacterWithTheText_data() { return unaskedRows() }
        function test_anUnaskedAlertLeavesEveryTypedCharacterWithTheText(data) {
            typingIn("milk")
            const alert = openedUnasked(data)
            verify(!alert.holdsKeys, "the alert took no keys as it opened")
            verify(typing.activeFocus, "the field kept them")
            typeKeys([Qt.Key_Space, "e", "g", "g", "s", Qt.Key_Return, Qt.Key_Space, "x", Qt.Key_Enter, "y"])
            compare(typing.text, "milk eggs xy", "each character reached the field")
            verify(typing.activeFocus)
            verify(alert.opened, "no key pressed a button")
            compare(data.answered(alert), 0)
        }

        function test_tabMovesToAnUnaskedAlertsButtonsAndThenTheyAnswerTheKeys_data() { return unaskedRows() }
        function test_tabMovesToAnUnaskedAlertsButtonsAndThenTheyAnswerTheKeys(data) {
            typingIn("milk")
            const alert = openedUnasked(data)
            const hint = childNamed(alert.header, "alertDialogKeysHint")
            verify(hint.visible && hint.text.indexOf("Tab") >= 0, "the alert names Tab: " + hint.text)
            keyClick(Qt.Key_Tab)
            const first = named(alert, data.defaultName)
            verify(first.activeFocus, "Tab went to the button the alert opens on")
            verify(focusRing(first).visible)
            verify(alert.holdsKeys)
            verify(!hint.visible, "the hint goes once the keys are with the alert")
            compare(typing.text, "milk", "Tab put nothing into the text")
            keyClick(Qt.Key_Return)
            closedSpy.wait()
            compare(data.answered(alert), 1)
            compare(data.cancelled(alert), 0)
            compare(typing.text, "milk")
        }

        // Moved past the button it opens on, Return answers with the one
        // the user moved to, never the default.
        function test_returnAnswersTheButtonTheUserMovedTo() {
            typingIn("milk")
            const alert = openedUnasked(unaskedRows()[1])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            verify(alert.buttonItem("Keep").activeFocus, "Tab went on to Keep My Changes")
            keyClick(Qt.Key_Return)
            closedSpy.wait()
            compare(alert.pressedNames, ["Keep"])
            compare(typing.text, "milk")
        }

        function test_shiftTabMovesToTheLastButtonDrawn() {
            typingIn("milk")
            const alert = opened(threeWayAlert, { unasked: true })
            const drawn = drawnOrder([footerButton(alert, "cancel"), footerButton(alert, "remove"),
                                      footerButton(alert, "save")])
            keyClick(Qt.Key_Backtab)
            verify(drawn[drawn.length - 1].activeFocus, "Shift+Tab reached " + drawn[drawn.length - 1].objectName)
            compare(tabWalk(drawn, Qt.Key_Tab), drawn.map(b => b.objectName), "and Tab goes round from there")
        }

        function test_escapeAnswersAnUnaskedAlertsWayOutWhichItNames_data() { return unaskedRows() }
        function test_escapeAnswersAnUnaskedAlertsWayOutWhichItNames(data) {
            typingIn("milk")
            const alert = openedUnasked(data)
            const hint = childNamed(alert.header, "alertDialogKeysHint")
            verify(hint.text.indexOf("Esc: " + data.cancelName) >= 0, hint.text)
            typeKeys(["s"])
            keyClick(Qt.Key_Escape)
            closedSpy.wait()
            compare(data.cancelled(alert), 1)
            compare(data.answered(alert), 1)
            compare(typing.text, "milks")
            verify(typing.activeFocus, "the typing goes on")
        }

        function test_anUnaskedAlertWithoutAWayOutAnswersNoEscape() {
            typingIn("milk")
            const alert = openedUnasked({ component: messageAlert, properties: { unasked: true, buttons: [
                { name: "Save", text: "Save as New Note", role: "default" },
                { name: "Discard", text: "Discard", role: "" }] } })
            const hint = childNamed(alert.header, "alertDialogKeysHint")
            verify(hint.text.indexOf("Esc") < 0, "no Escape is named: " + hint.text)
            keyClick(Qt.Key_Escape)
            verify(alert.opened)
            compare(alert.pressedNames, [])
            verify(typing.activeFocus)
        }

        function test_aClickAnswersAnUnaskedAlertAtOnce() {
            typingIn("milk")
            const alert = opened(threeWayAlert, { unasked: true })
            mouseClick(footerButton(alert, "remove"))
            compare(alert.removals, 1)
            compare(typing.text, "milk")
        }

        // Two at once: Escape answers the one drawn on top, then the other.
        function test_escapeAnswersTheUnaskedAlertOnTopFirst() {
            typingIn("milk")
            const under = opened(threeWayAlert, { unasked: true })
            const over = opened(deleteAlert, { unasked: true })
            keyClick(Qt.Key_Escape)
            tryCompare(over, "opened", false)
            compare(over.cancels, 1)
            verify(under.opened)
            compare(under.cancels, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(under, "opened", false)
            compare(under.cancels, 1)
            compare(over.deletions, 0)
            compare(typing.text, "milk")
        }

        // Asked for (a confirmation), the alert has the keys as it opens.
        function test_anAskedAlertTakesTheKeysAsItOpens() {
            typingIn("milk")
            const alert = opened(deleteAlert)
            verify(alert.holdsKeys)
            verify(!typing.activeFocus)
            compare(childNamed(alert.header, "alertDialogKeysHint").visible, false)
            keyClick("x")
            compare(typing.text, "milk")
        }
    }
}
