import QtQuick
import QtTest
import Marblewick.MainWindow

// The alerts over the real MainWindowAlerts of a testing application
// state (AlertsFixture): closing clears what showed them, the buttons offered,
// the messages, and which alert answers the keys: none until the user moves
// to it, but for the Escape it names.
TestCase {
    id: testCase
    name: "MainWindowAlerts"
    when: windowShown
    width: 640
    height: 480
    visible: true

    Component {
        id: alertsComponent
        MainWindowAlerts { source: AlertsFixture.alerts }
    }

    Component {
        id: sheetComponent
        LabelCreationSheet {}
    }
    Component {
        id: flowsComponent
        QtObject {
            property bool showCreateWorkspaceSheet: true
            property string newWorkspaceName: "Work"
            property string newWorkspaceColor: "#6EE7B7"
            property bool savingWorkspace: false
            property var palette: []
            property bool cancelled: false
            function saveWorkspace() {}
            function cancelWorkspace() { cancelled = true; showCreateWorkspaceSheet = false }
        }
    }

    property var alerts: null

    function init() {
        AlertsFixture.reset()
        alerts = createTemporaryObject(alertsComponent, testCase)
        verify(alerts)
    }
    function cleanup() { AlertsFixture.reset() }

    // A button where it is drawn: a frame rendered first, so that its row
    // is laid out.
    function button(alert, name) {
        testCase.Window.window.update()
        waitForRendering(testCase)
        return alert.buttonItem(name)
    }
    function messageOf(alert) { return findChild(alert, alert.objectName + "Message") }

    // Each alert, how to raise it and whether it still shows in the state.
    function alertRows() {
        return [
            { tag: "Error", alert: () => alerts.errorAlert,
              raise: () => AlertsFixture.setError("Failed to move note: gone"),
              stillSet: () => AlertsFixture.hasError() },
            { tag: "Sync Error", alert: () => alerts.syncErrorAlert,
              raise: () => AlertsFixture.setSyncError("network down"),
              stillSet: () => AlertsFixture.hasSyncError() },
            { tag: "Sync Failed", alert: () => alerts.syncFailedAlert,
              raise: () => AlertsFixture.giveUpNotes(2),
              stillSet: () => AlertsFixture.syncFailedShown() },
            { tag: "Note Modified", alert: () => alerts.noteModifiedAlert,
              raise: () => AlertsFixture.modifyElsewhere("Phone"),
              stillSet: () => AlertsFixture.noteModifiedShown() },
            { tag: "Deleted on Another Device", alert: () => alerts.remotelyDeletedAlert,
              raise: () => AlertsFixture.deleteElsewhere("Plans", "note", ""),
              stillSet: () => AlertsFixture.remotelyDeletedShown() },
            { tag: "Signed Out", alert: () => alerts.signedOutAlert,
              raise: () => AlertsFixture.endSession(),
              stillSet: () => AlertsFixture.sessionEndedShown() }
        ]
    }

    function test_closing_an_alert_clears_its_property_data() { return alertRows() }
    function test_closing_an_alert_clears_its_property(data) {
        data.raise()
        const alert = data.alert()
        tryCompare(alert, "opened", true)
        verify(alert.title === data.tag)
        alert.close()
        tryVerify(() => !data.stillSet())
        tryCompare(alert, "visible", false)
    }

    function test_escape_closes_through_the_cancel_button_data() { return alertRows() }
    function test_escape_closes_through_the_cancel_button(data) {
        data.raise()
        const alert = data.alert()
        tryCompare(alert, "opened", true)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !data.stillSet())
        tryCompare(alert, "visible", false)
    }

    function test_view_conflicts_only_for_conflict_texts_data() {
        return [
            { tag: "Conflict", text: "Conflict", offers: true },
            { tag: "upper case", text: "CONFLICT detected", offers: true },
            { tag: "mixed case", text: "Merge cOnFlIcT", offers: true },
            { tag: "network", text: "network down", offers: false }
        ]
    }
    function test_view_conflicts_only_for_conflict_texts(data) {
        AlertsFixture.setSyncError(data.text)
        const alert = alerts.syncErrorAlert
        tryCompare(alert, "opened", true)
        compare(button(alert, "ViewConflicts") !== null, data.offers)
        verify(button(alert, "Retry") !== null)
        verify(button(alert, "Dismiss") !== null)
    }

    function test_view_conflicts_closes_and_opens_the_conflict_screen() {
        AlertsFixture.setSyncError("Conflict on note A")
        const alert = alerts.syncErrorAlert
        tryCompare(alert, "opened", true)
        mouseClick(button(alert, "ViewConflicts"))
        tryCompare(AlertsFixture, "conflictsShown", true)
        verify(!AlertsFixture.hasSyncError())
        tryCompare(alert, "visible", false)
    }

    function test_pending_count_follows_the_error_text_data() {
        return [
            { tag: "none queued", queued: 0, message: "Upload failed" },
            { tag: "one queued", queued: 1, message: "Upload failed\n\n1 note(s) pending sync" },
            { tag: "three queued", queued: 3, message: "Upload failed\n\n3 note(s) pending sync" }
        ]
    }
    function test_pending_count_follows_the_error_text(data) {
        AlertsFixture.queueRetries(data.queued)
        AlertsFixture.setSyncError("Upload failed")
        tryCompare(alerts.syncErrorAlert, "opened", true)
        compare(messageOf(alerts.syncErrorAlert).text, data.message)
    }

    function test_device_name_or_fallback_data() {
        return [
            { tag: "unknown device", device: "",
              message: "This note was modified on another device. Reload to see the latest version, or keep your local changes." },
            { tag: "markup as a name", device: "<b>x</b>",
              message: "This note was modified by \"<b>x</b>\". Reload to see the latest version, or keep your local changes." }
        ]
    }
    function test_device_name_or_fallback(data) {
        AlertsFixture.modifyElsewhere(data.device)
        tryCompare(alerts.noteModifiedAlert, "opened", true)
        const message = messageOf(alerts.noteModifiedAlert)
        compare(message.text, data.message)
        compare(message.textFormat, Text.PlainText)
    }

    function test_a_note_deleted_elsewhere_data() {
        return [
            { tag: "clean note", name: "Plans", type: "note", unsaved: "", buttons: ["OK"],
              message: "\"Plans\" was deleted on another device." },
            { tag: "folder", name: "Work", type: "folder", unsaved: "", buttons: ["OK"],
              message: "The folder \"Work\" was deleted on another device." },
            { tag: "note with unsaved text", name: "<b>Plans</b>", type: "note", unsaved: "typed here\n",
              buttons: ["SaveAsNewNote", "Discard"],
              message: "\"<b>Plans</b>\" was deleted on another device while you were editing it. Your text is "
                       + "kept: save it as a new note, or discard it." }
        ]
    }
    function test_a_note_deleted_elsewhere(data) {
        AlertsFixture.deleteElsewhere(data.name, data.type, data.unsaved)
        const alert = alerts.remotelyDeletedAlert
        tryCompare(alert, "opened", true)
        compare(messageOf(alert).text, data.message)
        compare(messageOf(alert).textFormat, Text.PlainText)
        for (const name of ["OK", "SaveAsNewNote", "Discard"]) {
            compare(button(alert, name) !== null, data.buttons.indexOf(name) >= 0, name)
        }
    }

    function test_kept_text_goes_only_by_a_choice() {
        AlertsFixture.deleteElsewhere("Plans", "note", "typed here\n")
        const alert = alerts.remotelyDeletedAlert
        tryCompare(alert, "opened", true)
        keyClick(Qt.Key_Escape)
        verify(AlertsFixture.remotelyDeletedShown())
        compare(alert.opened, true)
        compare(AlertsFixture.editorText(), "typed here\n")

        mouseClick(button(alert, "Discard"))
        tryVerify(() => !AlertsFixture.remotelyDeletedShown())
        compare(AlertsFixture.editorText(), "")
        tryCompare(alert, "visible", false)
    }

    // Each alert comes up by itself: the characters typed under it, a
    // Return and a space among them, answer none of its buttons; Tab takes
    // the keys to it, and then Return runs its default button.
    function test_return_runs_the_default_button_once_tab_moved_to_the_alert_data() { return alertRows() }
    function test_return_runs_the_default_button_once_tab_moved_to_the_alert(data) {
        data.raise()
        const alert = data.alert()
        tryCompare(alert, "opened", true)
        verify(!alert.holdsKeys, "no keys as it opens")
        for (const key of ["a", Qt.Key_Space, Qt.Key_Return, Qt.Key_Enter, "b"]) keyClick(key)
        verify(data.stillSet(), "no typed key answered it")
        compare(alert.opened, true)
        keyClick(Qt.Key_Tab)
        verify(alert.holdsKeys, "Tab moved the keys to it")
        keyClick(Qt.Key_Return)
        tryVerify(() => !data.stillSet())
    }

    function test_return_runs_retry_all_once_tab_moved_to_the_alert() {
        AlertsFixture.giveUpNotes(2)
        tryCompare(alerts.syncFailedAlert, "opened", true)
        keyClick(Qt.Key_Return)
        verify(AlertsFixture.syncFailedShown(), "a Return typed under it answers nothing")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        // "Retry All": the list is emptied into the retry queue.
        tryVerify(() => !AlertsFixture.syncFailedShown())
        compare(AlertsFixture.givenUpCount(), 0)
    }

    function test_reload_clears_the_device_name_and_closes() {
        AlertsFixture.modifyElsewhere("Phone")
        tryCompare(alerts.noteModifiedAlert, "opened", true)
        mouseClick(button(alerts.noteModifiedAlert, "Reload"))
        tryVerify(() => !AlertsFixture.noteModifiedShown())
        verify(!AlertsFixture.hasDeviceName())
    }

    function test_the_alert_on_top_takes_the_keys() {
        AlertsFixture.setError("Failed to create tag: full")
        tryCompare(alerts.errorAlert, "opened", true)
        AlertsFixture.setSyncError("network down")
        tryCompare(alerts.syncErrorAlert, "opened", true)

        keyClick(Qt.Key_Escape)
        tryVerify(() => !AlertsFixture.hasSyncError())
        verify(AlertsFixture.hasError())
        tryCompare(alerts.syncErrorAlert, "visible", false)

        keyClick(Qt.Key_Escape)
        tryVerify(() => !AlertsFixture.hasError())
    }

    function test_an_error_over_a_sheet_takes_the_keys_first() {
        const flows = createTemporaryObject(flowsComponent, testCase)
        const sheet = createTemporaryObject(sheetComponent, testCase, { flows: flows, kind: "workspace" })
        tryCompare(sheet, "opened", true)
        AlertsFixture.setError("A workspace named 'Work' already exists")
        tryCompare(alerts.errorAlert, "opened", true)

        keyClick(Qt.Key_Escape)
        tryVerify(() => !AlertsFixture.hasError())
        compare(flows.cancelled, false)
        compare(sheet.opened, true)
        compare(flows.newWorkspaceName, "Work")

        keyClick(Qt.Key_Escape)
        compare(flows.cancelled, true)
    }
}
