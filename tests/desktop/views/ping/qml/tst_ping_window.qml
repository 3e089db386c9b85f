import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Ping

// The ping notifications window as the user meets it, over an in-memory
// ping provider: the two tabs and their rows, answering a picked ping,
// dismissing one from its row, adding and removing auto-responses, and the
// error alert of a failed first load.
Item {
    id: root
    width: 420
    height: 380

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
        id: windowView
        PingWindowView { width: 400; height: 350 }
    }

    TestCase {
        name: "PingWindow"
        when: windowShown

        function init() { WindowPings.reset() }

        // The window over what the test seeded, drawn and loaded.
        function open() {
            var window = WindowPings.makeWindow()
            var view = createTemporaryObject(windowView, root, { window: window })
            verify(view !== null)
            view.forceActiveFocus()
            tryCompare(window, "hasLoaded", true)
            waitForRendering(view)
            return view
        }
        function item(parent, name) {
            var found = childNamed(parent, name)
            verify(found !== null, name)
            return found
        }
        // A list's row, once the list has drawn its rows for the current
        // model.
        function listRow(view, list, prefix, index) {
            var rows = item(view, list)
            tryVerify(function() { return childNamed(rows, prefix + index) !== null }, 5000, prefix + index)
            return childNamed(rows, prefix + index)
        }
        function pendingRow(view, index) { return listRow(view, "pendingList", "pendingRow", index) }
        function queueRow(view, index) { return listRow(view, "queueList", "queueRow", index) }
        // The messages a list shows, after a reload has replaced its rows.
        function shownMessages(view, list, prefix, textName) {
            var rows = item(view, list)
            var messages = []
            for (var i = 0; i < rows.count; ++i) {
                var row = childNamed(rows, prefix + i)
                messages.push(row === null ? null : item(row, textName).text)
            }
            return messages
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i) keyClick(text[i])
        }
        function showQueue(view) {
            mouseClick(item(view, "queueTab"))
            compare(view.window.selectedTab, "Queue")
            waitForRendering(view)
        }

        // Where each Tab press leaves the keys: the named control that has
        // them, and whether it shows so (a text field by its caret).
        function named(at) {
            while (at && at.objectName === "") at = at.parent
            return at ? at.objectName : ""
        }
        // A text field shows it by its caret, anything else by its own ring
        // (not one of a control inside it).
        function showsFocus(at) {
            if (at.cursorPosition !== undefined) return at.cursorVisible
            const rings = []
            const collect = (item) => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if ((child.objectName === "focusRing" && child.target === at)
                        || (child.objectName === "dialogButtonFocusRing" && item.parent === at)) rings.push(child)
                    collect(child)
                }
            }
            collect(at)
            return rings.some(ring => ring.visible)
        }
        function tabWalk(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const at = root.Window.activeFocusItem
                verify(at !== null, "Tab " + (i + 1) + " left the keys nowhere")
                seen.push(named(at))
                verify(showsFocus(at), named(at) + " shows no focus, after " + seen.join(", "))
            }
            return seen
        }

        function test_tab_goes_from_the_field_to_cancel_and_add_and_back() {
            var view = open()
            showQueue(view)
            mouseClick(item(view, "addQueueButton"))
            var overlay = item(view, "addOverlay")
            var field = item(overlay, "messageField")
            tryVerify(function() { return field.activeFocus })
            typeText("Later")
            compare(tabWalk(3), ["cancelButton", "addResponseButton", "messageField"])
            compare(field.text, "Later", "Tab typed nothing into the answer")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            verify(!overlay.visible)
            compare(WindowPings.queuedMessages, [], "Space on Cancel adds nothing")
        }

        // By the keys alone: Tab walks Done, the two tabs and each ping with
        // its cross, each with a ring; Return on a ping opens its sheet, whose
        // Tab stays in the sheet, and Escape gives the keys back to the ping.
        // Space on Queue shows it, where Tab reaches plus and each trash.
        function test_tab_walks_the_window_with_a_ring_and_the_keys_press() {
            WindowPings.addPing({ id: "a", message: "Deploy now?", inputType: "confirmation" })
            WindowPings.addPing({ id: "b", message: "Rename the branch?" })
            WindowPings.addQueued("q1", "Use staging", 1800)
            var view = open()
            pendingRow(view, 1)
            compare(tabWalk(8), ["doneButton", "pendingTab", "queueTab", "pendingRow0", "rowDismissButton",
                                 "pendingRow1", "rowDismissButton", "doneButton"])
            for (var i = 0; i < 3; ++i) keyClick(Qt.Key_Tab)
            var first = pendingRow(view, 0)
            verify(first.activeFocus)
            keyClick(Qt.Key_Return)
            var overlay = item(view, "answerOverlay")
            verify(overlay.visible)
            compare(view.window.selectedNotificationId, "a")
            tryVerify(function() { return item(overlay, "answerSheet").view !== null })
            compare(tabWalk(3), ["noButton", "yesButton", "noButton"])
            keyClick(Qt.Key_Escape)
            tryCompare(overlay, "visible", false)
            tryVerify(function() { return first.activeFocus }, 2000, "the keys are back on the ping")
            compare(WindowPings.responses, [])

            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            compare(WindowPings.dismissed, ["a"])
            tryCompare(view.window, "isLoading", false)

            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            while (named(root.Window.activeFocusItem) !== "queueTab") keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            keyClick(Qt.Key_Space)
            compare(view.window.selectedTab, "Queue")
            queueRow(view, 0)
            compare(tabWalk(5), ["removeButton", "doneButton", "addQueueButton", "pendingTab", "queueTab"])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            compare(WindowPings.deleted, ["q1"])
        }

        function test_pending_tab_lists_each_ping_with_its_time() {
            WindowPings.addPing({ id: "a", message: "Deploy now?", ageSeconds: 150 })
            WindowPings.addPing({ id: "b", message: "Rename the branch?", expired: true })
            var view = open()
            compare(view.window.selectedTab, "Pending")
            verify(item(view, "pendingPane").visible)
            verify(!item(view, "queuePane").visible)
            verify(!item(view, "addQueueButton").visible, "the plus button belongs to the queue tab")

            var fresh = pendingRow(view, 0)
            compare(item(fresh, "rowMessage").text, "Deploy now?")
            compare(item(fresh, "rowTime").text, "2m ago")
            verify(fresh.enabled)
            compare(fresh.opacity, 1.0)
            compare(fresh.Accessible.name, "Notification: Deploy now?, 2m ago")

            var old = pendingRow(view, 1)
            compare(item(old, "rowMessage").text, "Rename the branch?")
            compare(item(old, "rowTime").text, "Expired")
            compare(item(old, "rowTime").color, Theme.colors.error)
            verify(!old.enabled)
            verify(!item(old, "rowDismissButton").enabled, "an expired row cannot be dismissed either")
            compare(old.opacity, 0.6)
            compare(old.Accessible.description, "Expired")
        }

        function test_row_time_counts_whole_units_data() {
            return [
                { tag: "59 s", age: 59, text: "Just now" },
                { tag: "60 s", age: 60, text: "1m ago" },
                { tag: "3599 s", age: 3599, text: "59m ago" },
                { tag: "3600 s", age: 3600, text: "1h ago" },
                { tag: "86400 s", age: 86400, text: "1d ago" },
            ]
        }
        function test_row_time_counts_whole_units(data) {
            WindowPings.addPing({ id: "a", message: "Deploy now?", ageSeconds: data.age })
            var view = open()
            compare(item(pendingRow(view, 0), "rowTime").text, data.text)
        }

        function test_queue_tab_lists_each_auto_response() {
            WindowPings.addPing({ id: "a", message: "Deploy now?" })
            WindowPings.addQueued("q1", "Use staging", 1800)
            WindowPings.addQueued("q2", "Ship it", undefined)
            var view = open()
            showQueue(view)
            verify(item(view, "queuePane").visible)
            verify(!item(view, "pendingPane").visible)
            verify(item(view, "addQueueButton").visible)
            compare(item(view, "addQueueButton").Accessible.name, "Add auto-response")

            var first = queueRow(view, 0)
            compare(item(first, "queueMessage").text, "Use staging")
            var expiry = item(first, "queueExpiry")
            verify(expiry.visible)
            compare(expiry.text, "Expires in 30m")
            compare(expiry.color, Theme.colors.textSecondary)
            compare(first.Accessible.name, "Queued response: Use staging")
            compare(item(first, "removeButton").Accessible.name, "Remove response")

            var second = queueRow(view, 1)
            compare(item(second, "queueMessage").text, "Ship it")
            verify(!item(second, "queueExpiry").visible, "no expiry, only the message")

            mouseClick(item(view, "pendingTab"))
            compare(view.window.selectedTab, "Pending")
            verify(item(view, "pendingPane").visible)
            verify(!item(view, "addQueueButton").visible)
        }

        function test_queue_expiry_moves_on_with_the_minute_timer() {
            WindowPings.addQueued("q1", "Use staging", 90)
            var view = open()
            showQueue(view)
            var expiry = item(queueRow(view, 0), "queueExpiry")
            compare(expiry.text, "Expires in 1m")
            WindowPings.advance(60)
            WindowPings.tickQueueRows()
            compare(expiry.text, "Expires in 0m")
            compare(expiry.color, Theme.colors.textSecondary)
            WindowPings.advance(60)
            WindowPings.tickQueueRows()
            compare(expiry.text, "Expired")
            compare(expiry.color, Theme.colors.error)
        }

        function test_loading_then_empty_states_show_the_windows_texts() {
            WindowPings.holdPending = true
            var window = WindowPings.makeWindow()
            var view = createTemporaryObject(windowView, root, { window: window })
            verify(view !== null)
            waitForRendering(view)
            verify(!window.hasLoaded)
            compare(item(view, "tabContent").opacity, 0, "nothing shows before the first load ends")
            var loading = item(view, "pendingLoading")
            verify(loading.visible)
            compare(item(loading, "loadingMessage").text, "Loading notifications...")
            tryCompare(item(view, "pendingEmpty"), "visible", false)
            showQueue(view)
            compare(item(item(view, "queueLoading"), "loadingMessage").text, "Loading queue...")

            WindowPings.releasePending()
            tryCompare(window, "hasLoaded", true)
            tryCompare(item(view, "tabContent"), "opacity", 1)
            var queueEmpty = item(view, "queueEmpty")
            tryCompare(queueEmpty, "visible", true)
            compare(item(queueEmpty, "emptyTitle").text, "No Queued Responses")
            compare(item(queueEmpty, "emptyDescription").text, "Add a message to auto-reply to your next ping.")
            verify(!item(view, "queueList").visible)

            mouseClick(item(view, "pendingTab"))
            var pendingEmpty = item(view, "pendingEmpty")
            tryCompare(pendingEmpty, "visible", true)
            compare(item(pendingEmpty, "emptyTitle").text, "No Pending Notifications")
            compare(item(pendingEmpty, "emptyDescription").text, "You're all caught up!")
            verify(!item(view, "pendingList").visible)
        }

        function test_clicking_a_row_opens_its_sheet_and_yes_answers_it() {
            WindowPings.addPing({ id: "a", message: "Deploy now?", inputType: "confirmation" })
            WindowPings.addPing({ id: "b", message: "Rename the branch?" })
            var view = open()
            var overlay = item(view, "answerOverlay")
            verify(!overlay.visible)

            mouseClick(pendingRow(view, 0))
            verify(overlay.visible)
            compare(view.window.selectedNotificationId, "a")
            var sheet = item(overlay, "answerSheet")
            tryVerify(function() { return sheet.view !== null })
            compare(item(sheet, "confirmMessage").text, "Deploy now?")
            // The sheet is over the list: the rows take no click meanwhile.
            mouseClick(pendingRow(view, 1))
            compare(view.window.selectedNotificationId, "a")

            mouseClick(item(sheet, "yesButton"))
            compare(WindowPings.respondedIds, ["a"])
            compare(WindowPings.responses, ["yes"])
            tryCompare(overlay, "visible", false)
            // Reloaded: the answered ping has left the list.
            tryCompare(view.window, "isLoading", false)
            tryVerify(function() {
                return String(shownMessages(view, "pendingList", "pendingRow", "rowMessage")) === "Rename the branch?"
            })
            compare(WindowPings.dismissed, [])
        }

        function test_a_refused_answer_keeps_the_sheet_under_the_alert() {
            WindowPings.addPing({ id: "a", message: "Deploy now?", inputType: "confirmation" })
            WindowPings.failRespond = true
            var view = open()
            mouseClick(pendingRow(view, 0))
            var sheet = item(item(view, "answerOverlay"), "answerSheet")
            tryVerify(function() { return sheet.view !== null })
            mouseClick(item(sheet, "noButton"))
            compare(WindowPings.responses, ["no"])
            var alert = item(view, "alertOverlay")
            verify(alert.visible)
            verify(item(alert, "errorMessage").text.indexOf("already been responded to") >= 0,
                   item(alert, "errorMessage").text)
            verify(item(view, "answerOverlay").visible, "the sheet stays open on its ping")
            // The alert's Escape closes only the alert; the sheet takes the
            // keyboard back and the ping can be answered again.
            keyClick(Qt.Key_Escape)
            verify(!alert.visible)
            verify(item(view, "answerOverlay").visible)
            compare(view.window.selectedNotificationId, "a")
            WindowPings.failRespond = false
            var yes = item(sheet, "yesButton")
            tryVerify(function() { return yes.enabled })
            mouseClick(yes)
            compare(WindowPings.responses, ["no", "yes"])
            tryCompare(item(view, "answerOverlay"), "visible", false)
            keyClick(Qt.Key_Escape)
            compare(WindowPings.closes, 1)
        }

        function test_pulling_the_list_down_loads_again() {
            WindowPings.addPing({ id: "a", message: "Deploy now?" })
            var view = open()
            WindowPings.addPing({ id: "b", message: "Rename the branch?" })
            var asked = WindowPings.pendingRequests
            var list = item(view, "pendingList")
            mouseDrag(list, list.width / 2, 20, 0, 200)
            tryCompare(WindowPings, "pendingRequests", asked + 1)
            tryCompare(list, "count", 2)
        }

        function test_the_sheets_escape_closes_it_and_leaves_the_window_open() {
            WindowPings.addPing({ id: "a", message: "Deploy now?", inputType: "confirmation" })
            var view = open()
            mouseClick(pendingRow(view, 0))
            var overlay = item(view, "answerOverlay")
            verify(overlay.visible)
            tryVerify(function() { return item(overlay, "answerSheet").view !== null })
            // Plain Return never answers the card.
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Escape)
            tryCompare(overlay, "visible", false)
            compare(WindowPings.responses, [])
            compare(WindowPings.dismissed, [], "closing the sheet leaves the ping pending")
            compare(WindowPings.closes, 0)
            // Nothing open any more: Escape is "Done".
            keyClick(Qt.Key_Escape)
            compare(WindowPings.closes, 1)
        }

        function test_an_expired_row_opens_nothing() {
            WindowPings.addPing({ id: "a", message: "Deploy now?", inputType: "confirmation", expired: true })
            var view = open()
            mouseClick(pendingRow(view, 0))
            verify(!item(view, "answerOverlay").visible)
            compare(view.window.hasSelectedNotification, false)
        }

        function test_a_rows_cross_dismisses_its_ping() {
            WindowPings.addPing({ id: "a", message: "Deploy now?" })
            WindowPings.addPing({ id: "b", message: "Rename the branch?" })
            var view = open()
            var dismiss = item(pendingRow(view, 1), "rowDismissButton")
            compare(dismiss.Accessible.name, "Dismiss notification")
            mouseClick(dismiss)
            compare(WindowPings.dismissed, ["b"])
            verify(!item(view, "answerOverlay").visible, "the cross opens no sheet")
            tryCompare(view.window, "isLoading", false)
            tryVerify(function() {
                return String(shownMessages(view, "pendingList", "pendingRow", "rowMessage")) === "Deploy now?"
            })
            compare(WindowPings.responses, [])
        }

        function test_an_auto_response_is_added_through_the_sheet() {
            var view = open()
            showQueue(view)
            mouseClick(item(view, "addQueueButton"))
            var overlay = item(view, "addOverlay")
            verify(overlay.visible)
            var sheet = item(overlay, "queueAddSheet")
            compare(item(sheet, "addSheetTitle").text, "Add Response")
            compare(item(sheet, "addSheetWarning").text, view.window.addSheet.warningText)
            verify(item(sheet, "addSheetWarning").text.indexOf("whatever it asks") >= 0)
            var field = item(sheet, "messageField")
            tryVerify(function() { return field.activeFocus }, 5000, "typing starts at once")
            var add = item(sheet, "addResponseButton")
            compare(add.text, "Add")
            verify(!add.enabled)

            // Blanks add nothing, by click or by Return.
            typeText("   ")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            typeText("  ")
            verify(!add.enabled)
            mouseClick(add)
            keyClick(Qt.Key_Return)
            compare(WindowPings.queuedMessages, [])
            verify(overlay.visible)

            mouseClick(field)
            verify(field.activeFocus)
            typeText("Use staging")
            verify(add.enabled)
            mouseClick(add)
            compare(WindowPings.queuedMessages, ["Use staging"])
            compare(WindowPings.queuedLifetimes.length, 1)
            compare(WindowPings.queuedLifetimes[0], 3600, "a new entry expires an hour ahead")
            tryCompare(overlay, "visible", false)
            tryCompare(view.window, "isLoading", false)
            tryVerify(function() {
                return String(shownMessages(view, "queueList", "queueRow", "queueMessage")) === "Use staging"
            })
            compare(item(queueRow(view, 0), "queueExpiry").text, "Expires in 1h")

            // Each opening starts from an empty field.
            mouseClick(item(view, "addQueueButton"))
            verify(overlay.visible)
            compare(field.text, "")
        }

        function test_return_adds_and_escape_cancels_the_sheet() {
            var view = open()
            showQueue(view)
            var overlay = item(view, "addOverlay")
            var field = item(overlay, "messageField")

            mouseClick(item(view, "addQueueButton"))
            tryVerify(function() { return field.activeFocus })
            typeText("Later")
            keyClick(Qt.Key_Escape)
            verify(!overlay.visible)
            compare(WindowPings.queuedMessages, [])
            compare(WindowPings.closes, 0, "Escape closed the sheet, not the window")

            mouseClick(item(view, "addQueueButton"))
            tryVerify(function() { return field.activeFocus })
            compare(field.text, "")
            typeText("Ship it")
            mouseClick(item(overlay, "cancelButton"))
            verify(!overlay.visible)
            compare(WindowPings.queuedMessages, [])

            mouseClick(item(view, "addQueueButton"))
            tryVerify(function() { return field.activeFocus })
            typeText("Ship it")
            keyClick(Qt.Key_Return)
            compare(WindowPings.queuedMessages, ["Ship it"])
            tryCompare(overlay, "visible", false)
        }

        function test_a_rows_trash_removes_its_auto_response() {
            WindowPings.addQueued("q1", "Keep this", 1800)
            WindowPings.addQueued("q2", "Remove this", 1800)
            var view = open()
            showQueue(view)
            mouseClick(item(queueRow(view, 1), "removeButton"))
            compare(WindowPings.deleted, ["q2"])
            tryCompare(view.window, "isLoading", false)
            tryVerify(function() {
                return String(shownMessages(view, "queueList", "queueRow", "queueMessage")) === "Keep this"
            })
        }

        function test_a_failed_first_load_raises_the_alert_data() {
            return [
                { tag: "Retry", button: "retryButton", reloads: true },
                { tag: "Dismiss", button: "alertDismissButton", reloads: false },
                { tag: "Return", keys: [Qt.Key_Return], reloads: true },
                { tag: "Tab and Space", keys: [Qt.Key_Tab, Qt.Key_Space], reloads: false },
            ]
        }
        function test_a_failed_first_load_raises_the_alert(data) {
            WindowPings.addPing({ id: "a", message: "Deploy now?" })
            WindowPings.failPending = true
            var view = open()
            var overlay = item(view, "alertOverlay")
            verify(overlay.visible)
            compare(item(overlay, "errorTitle").text, "Error")
            verify(item(overlay, "errorMessage").text.indexOf("the server is down") >= 0,
                   item(overlay, "errorMessage").text)
            compare(item(overlay, "retryButton").text, "Retry")
            compare(item(overlay, "alertDismissButton").text, "Dismiss")
            // The failed list shows its empty state under the alert.
            verify(item(view, "pendingEmpty").visible)

            WindowPings.failPending = false
            var asked = WindowPings.pendingRequests
            if (data.keys) {
                verify(item(overlay, "retryButton").activeFocus, "the alert opens on Retry")
                for (var i = 0; i < data.keys.length; ++i) keyClick(data.keys[i])
            } else {
                mouseClick(item(overlay, data.button))
            }
            verify(!overlay.visible)
            tryCompare(view.window, "isLoading", false)
            compare(WindowPings.pendingRequests, data.reloads ? asked + 1 : asked)
            compare(item(view, "pendingList").count, data.reloads ? 1 : 0)
            compare(WindowPings.closes, 0)
        }

        function test_a_failed_reload_raises_no_alert() {
            WindowPings.addPing({ id: "a", message: "Deploy now?" })
            var view = open()
            WindowPings.failPending = true
            view.window.reload()
            tryCompare(view.window, "isLoading", false)
            verify(view.window.hasError)
            verify(!item(view, "alertOverlay").visible)
            compare(item(pendingRow(view, 0), "rowMessage").text, "Deploy now?", "the list stays as it was")
        }

        function test_done_closes_the_window() {
            var view = open()
            mouseClick(item(view, "doneButton"))
            compare(WindowPings.closes, 1)
            compare(item(view, "windowTitle").text, "Pings")
        }
    }
}
