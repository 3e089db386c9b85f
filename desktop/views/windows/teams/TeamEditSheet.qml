import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that renames a team and changes its description, over the
// edit's own state: the fields write straight into it, it says whether it
// can save and what went wrong. The fields stay editable while a save runs;
// Cancel waits for it. Return in the name field, or outside the fields,
// saves when Save would; Return in the description is a new line. Escape
// cancels. Open while `shown`; the window's state closes it.
Popup {
    id: popup

    // The edit's state: { name, description, isSaving, errorMessage,
    // hasError, canSave, saveTitle, save(), cancel() }.
    property QtObject sheet: null
    property bool shown: false

    readonly property bool isSaving: !!sheet && sheet.isSaving === true
    readonly property bool canSave: !!sheet && sheet.canSave === true

    function save() { if (canSave) sheet.save() }
    function cancel() { if (sheet && !isSaving) sheet.cancel() }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    z: 5
    padding: 16
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: nameField.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: FocusScope {
        implicitWidth: 320 - popup.leftPadding - popup.rightPadding
        implicitHeight: column.implicitHeight
        focus: true

        FontMetrics {
            id: bodyMetrics
            font: Typography.body
        }

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                popup.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                popup.save()
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 12

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    objectName: "editTeamTitle"
                    text: "Edit Team"
                    font: Typography.headline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "editTeamSubtitle"
                    text: "Update the team's name and description."
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    text: "Name"
                    font: Typography.subheadline
                    color: Theme.colors.text
                }
                DialogTextField {
                    id: nameField
                    objectName: "editTeamNameField"
                    focus: true
                    text: popup.sheet ? popup.sheet.name : ""
                    onTextEdited: if (popup.sheet) popup.sheet.name = text
                    placeholderText: "Team name"
                    inputMethodHints: Qt.ImhNoPredictiveText
                    font: Typography.body
                    Accessible.name: "Name"
                    Layout.fillWidth: true
                    // Once: the field would also hand the key on to the sheet.
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true
                            popup.save()
                        }
                    }
                }
            }

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    text: "Description (optional)"
                    font: Typography.subheadline
                    color: Theme.colors.text
                }
                // Two lines tall at least, four at most; longer text scrolls.
                DialogTextArea {
                    id: descriptionField
                    objectName: "editTeamDescriptionField"
                    readonly property real framing: textArea.topPadding + textArea.bottomPadding
                    text: popup.sheet ? popup.sheet.description : ""
                    onTextChanged: if (popup.sheet && popup.sheet.description !== text) popup.sheet.description = text
                    placeholderText: "Team description"
                    minHeight: 2 * bodyMetrics.lineSpacing + framing
                    Accessible.name: "Description (optional)"
                    Layout.fillWidth: true
                    Layout.maximumHeight: 4 * bodyMetrics.lineSpacing + framing
                }
            }

            SafeText {
                objectName: "editTeamError"
                visible: !!popup.sheet && popup.sheet.hasError === true
                text: popup.sheet && popup.sheet.errorMessage !== undefined ? popup.sheet.errorMessage : ""
                font: Typography.caption
                color: Theme.colors.error
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.topMargin: 4
                DialogButton {
                    objectName: "editTeamCancelButton"
                    text: "Cancel"
                    variant: "secondary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: !popup.isSaving
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: popup.cancel()
                }
                DialogButton {
                    objectName: "editTeamSaveButton"
                    text: popup.sheet && popup.sheet.saveTitle !== undefined ? popup.sheet.saveTitle : ""
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: popup.canSave
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: popup.save()
                }
            }
        }
    }
}
