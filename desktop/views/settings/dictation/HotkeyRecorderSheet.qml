import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The hotkey sheet: the recorder over its own copy of the combination,
// written back only by Save. `recorder` is a HotkeyRecorderController; the
// sheet is open while `shown`. Outside recording, Escape cancels the sheet
// and Return saves it when it can be saved.
AlertDialog {
    id: sheet
    objectName: "hotkeyRecorderSheet"

    property var recorder: null
    property bool shown: false

    width: 320
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: keys.forceActiveFocus()
    // Closed by anything but its buttons: the copy is dropped.
    onClosed: if (shown && recorder) recorder.cancel()

    contentItem: FocusScope {
        id: keys
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onPressed: (event) => {
            if (!sheet.recorder) return
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                sheet.recorder.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                if (sheet.recorder.canSave) sheet.recorder.save()
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 16

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    text: "Record Hotkey"
                    color: Theme.colors.text
                    font: Typography.subheadline
                    Layout.alignment: Qt.AlignHCenter
                }
                SafeText {
                    text: "Press a key combination to set as your hotkey."
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }

            HotkeyRecorder {
                recorder: sheet.recorder
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                Layout.alignment: Qt.AlignHCenter
            }

            RowLayout {
                spacing: 4
                Layout.alignment: Qt.AlignHCenter
                ThemeIcon {
                    symbol: "info.circle"
                    size: 12
                    color: Theme.colors.textSecondary
                    Accessible.ignored: true
                }
                SafeText {
                    text: "Press Escape to cancel recording."
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                }
            }

            SafeText {
                objectName: "hotkeyWarning"
                visible: text !== ""
                text: sheet.recorder ? sheet.recorder.warningText : ""
                color: Theme.colors.warning
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: 8
                Layout.topMargin: 8
                Layout.fillWidth: true
                DialogButton {
                    objectName: "hotkeyCancelButton"
                    text: "Cancel"
                    font: Typography.subheadline
                    focusPolicy: Qt.NoFocus
                    Layout.fillWidth: true
                    onClicked: sheet.recorder.cancel()
                }
                DialogButton {
                    objectName: "hotkeySaveButton"
                    text: "Save"
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.NoFocus
                    enabled: sheet.recorder !== null && sheet.recorder.canSave
                    Layout.fillWidth: true
                    onClicked: sheet.recorder.save()
                }
            }
        }
    }
}
