import QtQuick
import QtTest
import Marblewick.Settings

// The hotkey sheet under synthetic key events: Record, then one press
// becomes the combination; Escape ends recording and keeps the copy;
// outside recording Escape cancels the sheet; a combination without a
// modifier, or a reserved one, keeps Save shut and says why.
TestCase {
    id: testCase
    name: "HotkeyRecorder"
    when: windowShown
    width: 480
    height: 480
    visible: true

    Component {
        id: sheetComponent
        HotkeyRecorderSheet {
            id: sheet
            property int saves: 0
            property int dismissals: 0
            property string savedKey: ""
            property var savedModifiers: []
            recorder: HotkeyRecorderController {
                onSaved: function(key, modifiers) {
                    sheet.saves += 1
                    sheet.savedKey = key
                    sheet.savedModifiers = modifiers
                }
                onDismissed: {
                    sheet.dismissals += 1
                    sheet.shown = false
                }
            }
        }
    }

    function openSheet(key, modifiers) {
        const sheet = createTemporaryObject(sheetComponent, testCase)
        sheet.recorder.begin(key, modifiers)
        sheet.shown = true
        tryVerify(() => sheet.opened)
        return sheet
    }

    function startRecording(sheet) {
        mouseClick(findChild(sheet.contentItem, "hotkeyRecordButton"))
        verify(sheet.recorder.isRecording)
        compare(findChild(sheet.contentItem, "hotkeyRecordButton").text, "Press keys...")
    }

    function shownCombination(sheet) {
        return findChild(sheet.contentItem, "hotkeyCombinationText").text
    }

    function test_option_control_and_d_in_that_order() {
        const sheet = openSheet("Space", ["Control", "Option"])
        compare(shownCombination(sheet), "Ctrl+Alt+Space")
        startRecording(sheet)
        // Control first, then Option, then D.
        keyPress(Qt.Key_Control, Qt.ControlModifier)
        keyPress(Qt.Key_Alt, Qt.ControlModifier | Qt.AltModifier)
        verify(sheet.recorder.isRecording, "modifiers alone record nothing")
        keyClick(Qt.Key_D, Qt.ControlModifier | Qt.AltModifier)
        keyRelease(Qt.Key_Alt, Qt.ControlModifier)
        keyRelease(Qt.Key_Control)
        verify(!sheet.recorder.isRecording)
        compare(sheet.recorder.key, "D")
        compare(sheet.recorder.modifiers, ["Option", "Control"])
        compare(shownCombination(sheet), "Alt+Ctrl+D")
        compare(findChild(sheet.contentItem, "hotkeyWarning").visible, false)
        compare(sheet.saves, 0, "nothing written back before Save")

        mouseClick(findChild(sheet.contentItem, "hotkeySaveButton"))
        compare(sheet.saves, 1)
        compare(sheet.savedKey, "D")
        compare(sheet.savedModifiers, ["Option", "Control"])
        compare(sheet.dismissals, 1)
    }

    function test_escape_cancels_recording_then_the_sheet() {
        const sheet = openSheet("Space", ["Control", "Option"])
        startRecording(sheet)
        keyClick(Qt.Key_Escape, Qt.ShiftModifier | Qt.ControlModifier)
        verify(!sheet.recorder.isRecording, "Escape ends recording, modifiers held or not")
        compare(shownCombination(sheet), "Ctrl+Alt+Space")
        compare(findChild(sheet.contentItem, "hotkeyRecordButton").text, "Record")
        compare(sheet.dismissals, 0, "the sheet stays")
        verify(sheet.opened)

        // Not recording: Escape is the sheet's Cancel.
        keyClick(Qt.Key_Escape)
        compare(sheet.dismissals, 1)
        compare(sheet.saves, 0)
        tryVerify(() => !sheet.visible)
    }

    function test_return_while_recording_is_recorded() {
        const sheet = openSheet("Space", ["Control", "Option"])
        startRecording(sheet)
        keyClick(Qt.Key_Return, Qt.MetaModifier)
        compare(sheet.recorder.key, "Return")
        compare(shownCombination(sheet), "Super+Return")
        compare(sheet.saves, 0, "Return was a key, not Save")
        // Not recording: Return saves.
        keyClick(Qt.Key_Return)
        compare(sheet.saves, 1)
        compare(sheet.savedKey, "Return")
    }

    function test_refused_combinations_keep_save_shut_data() {
        return [
            { tag: "no modifier", key: Qt.Key_A, modifiers: Qt.NoModifier,
              warning: "Add at least one modifier key (Ctrl, Alt, Shift or Super)." },
            { tag: "Spotlight", key: Qt.Key_Space, modifiers: Qt.MetaModifier,
              warning: "Super+Space is reserved for Spotlight. Choose another combination." },
            { tag: "Input source switch", key: Qt.Key_Space, modifiers: Qt.ControlModifier,
              warning: "Ctrl+Space is reserved for Input source switch. Choose another combination." },
            { tag: "Quit app", key: Qt.Key_Q, modifiers: Qt.MetaModifier,
              warning: "Super+Q is reserved for Quit app. Choose another combination." },
        ]
    }
    function test_refused_combinations_keep_save_shut(data) {
        const sheet = openSheet("Space", ["Control", "Option"])
        startRecording(sheet)
        keyClick(data.key, data.modifiers)
        verify(!sheet.recorder.isRecording)
        const warning = findChild(sheet.contentItem, "hotkeyWarning")
        compare(warning.visible, true)
        compare(warning.text, data.warning)
        const save = findChild(sheet.contentItem, "hotkeySaveButton")
        compare(save.enabled, false)
        keyClick(Qt.Key_Return)
        compare(sheet.saves, 0)

        // Another press with a modifier that is free opens Save again.
        startRecording(sheet)
        keyClick(Qt.Key_D, Qt.MetaModifier | Qt.AltModifier)
        compare(warning.visible, false)
        compare(save.enabled, true)
    }

    function test_stored_names_display_as_stored() {
        const sheet = openSheet("K", ["cmd", "ALT", "Hyper"])
        compare(shownCombination(sheet), "Super+Alt+Hyper+K")
        compare(findChild(sheet.contentItem, "hotkeySaveButton").enabled, false)
    }

    function test_presses_pass_by_while_not_recording() {
        const sheet = openSheet("Space", ["Control", "Option"])
        keyClick(Qt.Key_D, Qt.MetaModifier)
        compare(sheet.recorder.key, "Space")
        verify(!sheet.recorder.isRecording)
    }
}
