import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that names a new team. The typed name lives in the window's
// state, which also says whether it can be created; the sheet only shows
// them and asks. Return creates when Create would, Escape cancels. Open
// while `shown`; the state closes it.
Popup {
    id: sheet

    // The Teams window's state.
    property QtObject state: null
    property bool shown: false

    readonly property bool canCreate: !!state && state.canCreateTeam === true

    function create() { if (canCreate) state.saveNewTeam() }
    function cancel() { if (state) state.cancelNewTeam() }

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
        implicitWidth: 280 - sheet.leftPadding - sheet.rightPadding
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                sheet.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                sheet.create()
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
                    objectName: "createTeamTitle"
                    text: "New Team"
                    font: Typography.headline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "createTeamSubtitle"
                    text: "Enter a name for your team"
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }

            DialogTextField {
                id: nameField
                objectName: "newTeamNameField"
                focus: true
                text: sheet.state ? sheet.state.newTeamName : ""
                onTextEdited: if (sheet.state) sheet.state.newTeamName = text
                placeholderText: "Team name"
                inputMethodHints: Qt.ImhNoPredictiveText
                font: Typography.body
                Accessible.name: placeholderText
                Accessible.description: "Enter a name for your team"
                Layout.fillWidth: true
                // Once: the field would also hand the key on to the sheet.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        sheet.create()
                    }
                }
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                DialogButton {
                    objectName: "createTeamCancelButton"
                    text: "Cancel"
                    variant: "secondary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: sheet.cancel()
                }
                DialogButton {
                    objectName: "createTeamConfirmButton"
                    text: "Create"
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: sheet.canCreate
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: sheet.create()
                }
            }
        }
    }
}
