import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.MainWindow

// The notices over the real MainWindowAlerts of a testing application
// state (AlertsFixture): a click on a button clears what showed them, the
// buttons offered, the messages, and that no key typed while they show
// answers any of them: they wait for a click.
TestCase {
    id: testCase
    name: "MainWindowAlerts"
    when: windowShown
    width: 640
    height: 480
    visible: true

    Component {
        id: alertsComponent
        MainWindowAlerts { source: AlertsFixture.alerts; pingSource: unsentPings }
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

    // The pings' presenter as the banner reads it: an answer given in a
    // notification that did not arrive.
    QtObject {
        id: unsentPings
        property string unsentAnswer: ""
        property bool canAnswerAgain: unsentAnswer !== ""
        property bool sheetOpened: false
        function answerAgain() { unsentAnswer = ""; sheetOpened = true }
        function closeUnsentAnswer() { unsentAnswer = "" }
    }

    // What the user types in while a notice shows.
    TextArea {
        id: typing
        y: 300
        width: 300
        height: 100
    }

    function init() {
        AlertsFixture.reset()
        unsentPings.unsentAnswer = ""
        unsentPings.sheetOpened = false
        alerts = createTemporaryObject(alertsComponent, testCase, { width: testCase.width })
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
            { tag: "Answer Not Sent", alert: () => alerts.unsentAnswerAlert,
              raise: () => { unsentPings.unsentAnswer = "Your answer to \u201cShip?\u201d was not sent (offline)." },
              stillSet: () => unsentPings.unsentAnswer !== "" },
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
              stillSet: () => AlertsFixture.sessionEndedShown() },
            { tag: "Conflict", alert: () => alerts.conflictAlert,
              raise: () => AlertsFixture.meetConflict("Plans"),
              stillSet: () => AlertsFixture.saveConflictShown() }
        ]
    }

    // The button that lets each go without doing more.
    function cancelName(alert) {
        const entry = alert.buttons.find(b => b.role === "cancel") || alert.buttons[alert.buttons.length - 1]
        return entry.name
    }

    function test_its_cancel_button_clears_its_property_data() { return alertRows() }
    function test_its_cancel_button_clears_its_property(data) {
        data.raise()
        const alert = data.alert()
        tryCompare(alert, "visible", true)
        verify(alert.title === data.tag)
        mouseClick(button(alert, cancelName(alert)))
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
        tryCompare(alert, "visible", true)
        compare(button(alert, "ViewConflicts") !== null, data.offers)
        verify(button(alert, "Retry") !== null)
        verify(button(alert, "Dismiss") !== null)
    }

    function test_view_conflicts_closes_and_opens_the_conflict_screen() {
        AlertsFixture.setSyncError("Conflict on note A")
        const alert = alerts.syncErrorAlert
        tryCompare(alert, "visible", true)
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
        tryCompare(alerts.syncErrorAlert, "visible", true)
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
        tryCompare(alerts.noteModifiedAlert, "visible", true)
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
        tryCompare(alert, "visible", true)
        compare(messageOf(alert).text, data.message)
        compare(messageOf(alert).textFormat, Text.PlainText)
        for (const name of ["OK", "SaveAsNewNote", "Discard"]) {
            compare(button(alert, name) !== null, data.buttons.indexOf(name) >= 0, name)
        }
    }

    function test_kept_text_goes_only_by_a_choice() {
        AlertsFixture.deleteElsewhere("Plans", "note", "typed here\n")
        const alert = alerts.remotelyDeletedAlert
        tryCompare(alert, "visible", true)
        typing.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        verify(AlertsFixture.remotelyDeletedShown())
        compare(alert.visible, true)
        compare(AlertsFixture.editorText(), "typed here\n")

        mouseClick(button(alert, "Discard"))
        tryVerify(() => !AlertsFixture.remotelyDeletedShown())
        compare(AlertsFixture.editorText(), "")
        tryCompare(alert, "visible", false)
    }

    // Each notice comes up by itself: every key typed while it shows, a
    // Return, a space, Tab and Escape among them, goes into the text and
    // answers none of its buttons; it waits, and a click on its default
    // button answers it, the keys staying with the text.
    function test_no_typed_key_answers_it_and_a_click_does_data() { return alertRows() }
    function test_no_typed_key_answers_it_and_a_click_does(data) {
        typing.text = ""
        typing.forceActiveFocus()
        data.raise()
        const alert = data.alert()
        tryCompare(alert, "visible", true)
        verify(typing.activeFocus, "no focus as it shows")
        for (const key of ["a", Qt.Key_Space, Qt.Key_Return, Qt.Key_Tab, Qt.Key_Escape, Qt.Key_Enter, "b"]) {
            keyClick(key)
        }
        compare(typing.text, "a \n\t\nb")
        verify(data.stillSet(), "no typed key answered it")
        compare(alert.visible, true)
        const primary = alert.buttons.find(b => b.role === "default") || alert.buttons[0]
        mouseClick(button(alert, primary.name))
        tryVerify(() => !data.stillSet())
        verify(typing.activeFocus, "the keys stayed with the text")
    }

    function test_a_click_on_retry_all_retries_the_notes() {
        AlertsFixture.giveUpNotes(2)
        tryCompare(alerts.syncFailedAlert, "visible", true)
        mouseClick(button(alerts.syncFailedAlert, "RetryAll"))
        // "Retry All": the list is emptied into the retry queue.
        tryVerify(() => !AlertsFixture.syncFailedShown())
        compare(AlertsFixture.givenUpCount(), 0)
    }

    // A save's conflict is told, never shown unasked; its button opens the
    // conflict screen, and a conflict met twice in one note is named once.
    function test_a_saves_conflict_opens_the_conflicts_only_when_asked() {
        AlertsFixture.meetConflict("Plans")
        AlertsFixture.meetConflict("Plans")
        tryCompare(alerts.conflictAlert, "visible", true)
        compare(AlertsFixture.conflictsShown, false)
        compare(messageOf(alerts.conflictAlert).text,
                "Your text in \"Plans\" was not saved over a newer version of the note. Both are kept: choose "
                + "which to keep in Conflicts.")
        mouseClick(button(alerts.conflictAlert, "ShowConflicts"))
        tryCompare(AlertsFixture, "conflictsShown", true)
        verify(!AlertsFixture.saveConflictShown())
    }

    function test_reload_clears_the_device_name_and_closes() {
        AlertsFixture.modifyElsewhere("Phone")
        tryCompare(alerts.noteModifiedAlert, "visible", true)
        mouseClick(button(alerts.noteModifiedAlert, "Reload"))
        tryVerify(() => !AlertsFixture.noteModifiedShown())
        verify(!AlertsFixture.hasDeviceName())
    }

    // Two at once: both show, each answered by its own button.
    function test_two_notices_show_together_each_answered_by_its_own_button() {
        AlertsFixture.setError("Failed to create tag: full")
        AlertsFixture.setSyncError("network down")
        tryCompare(alerts.errorAlert, "visible", true)
        tryCompare(alerts.syncErrorAlert, "visible", true)
        mouseClick(button(alerts.syncErrorAlert, "Dismiss"))
        tryVerify(() => !AlertsFixture.hasSyncError())
        verify(AlertsFixture.hasError())
        tryCompare(alerts.syncErrorAlert, "visible", false)
        mouseClick(button(alerts.errorAlert, "OK"))
        tryVerify(() => !AlertsFixture.hasError())
    }

    // A notice takes nothing from a sheet the user opened: its Escape is
    // the sheet's.
    function test_a_notice_leaves_an_open_sheet_its_keys() {
        const flows = createTemporaryObject(flowsComponent, testCase)
        const sheet = createTemporaryObject(sheetComponent, testCase, { flows: flows, kind: "workspace" })
        tryCompare(sheet, "opened", true)
        AlertsFixture.setError("A workspace named 'Work' already exists")
        tryCompare(alerts.errorAlert, "visible", true)
        keyClick(Qt.Key_Escape)
        compare(flows.cancelled, true)
        verify(AlertsFixture.hasError(), "the notice waits")
    }

    // An answer that did not arrive opens no sheet by itself: Answer Again
    // does, and only when clicked.
    function test_an_unsent_answer_opens_the_sheet_only_when_asked() {
        unsentPings.unsentAnswer = "Your answer to \u201cShip?\u201d was not sent (offline)."
        tryCompare(alerts.unsentAnswerAlert, "visible", true)
        compare(unsentPings.sheetOpened, false)
        mouseClick(button(alerts.unsentAnswerAlert, "AnswerAgain"))
        compare(unsentPings.sheetOpened, true)
        tryCompare(alerts.unsentAnswerAlert, "visible", false)
    }
}
