import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The combination as symbols and the Record button, over `recorder` (a
// HotkeyRecorderController). While it records, the capture item holds the
// keyboard focus and hands every press to the recorder, shortcuts included
// (Escape ends recording, Return is a key like any other); otherwise
// presses go past it to the views around.
ColumnLayout {
    id: recorderView
    objectName: "hotkeyRecorder"

    property var recorder: null
    readonly property bool recording: recorder !== null && recorder.isRecording

    spacing: 4

    RowLayout {
        spacing: 8
        Layout.alignment: Qt.AlignHCenter

        Rectangle {
            objectName: "hotkeyCombination"
            implicitWidth: Math.max(48, combinationText.implicitWidth + 24)
            implicitHeight: combinationText.implicitHeight + 16
            radius: 6
            color: recorderView.recording
                   ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.2)
                   : Theme.colors.backgroundSecondary
            border.width: recorderView.recording ? 2 : 1
            border.color: recorderView.recording ? Theme.colors.primary : Theme.colors.border

            SafeText {
                id: combinationText
                objectName: "hotkeyCombinationText"
                anchors.centerIn: parent
                text: recorderView.recorder ? recorderView.recorder.displayText : ""
                color: Theme.colors.text
                font: Typography.code
            }
        }

        Button {
            objectName: "hotkeyRecordButton"
            text: recorderView.recorder ? recorderView.recorder.recordButtonText : "Record"
            enabled: recorderView.recorder !== null
            // The capture item keeps the focus while the button is clicked.
            focusPolicy: Qt.NoFocus
            font: Typography.caption
            palette.buttonText: Theme.colors.primary
            onClicked: recorderView.recorder.toggleRecording()
        }
    }

    Item {
        id: capture
        objectName: "hotkeyCapture"
        implicitWidth: 0
        implicitHeight: 0
        Accessible.ignored: true

        Keys.onShortcutOverride: (event) => { event.accepted = recorderView.recording }
        Keys.onPressed: (event) => {
            event.accepted = recorderView.recorder !== null
                             && recorderView.recorder.handleKey(event.key, event.modifiers)
        }
    }

    onRecordingChanged: if (recording) capture.forceActiveFocus()
}
