import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that names and colours a tag or a workspace, new or edited,
// over a presenter: it shows `name` and `selectedColor` as given and only
// signals what the user does, never changing them or closing itself.
// Escape cancels; Return saves when the confirm button would.
Dialog {
    id: sheet

    // "tag" or "workspace".
    property string kind: "tag"
    property bool editing: false
    property string name: ""
    property string selectedColor: ""
    // [{name, hex}], shown in rows of five.
    property var colorPalette: []
    // A save runs.
    property bool busy: false
    property bool shown: false
    // Why the typed name would be refused, said under the field; empty
    // while it keeps the rule.
    property string nameProblem: ""
    property bool canConfirm: name !== "" && !busy && nameProblem === ""

    signal nameEdited(string text)
    signal colorChosen(string hex)
    signal saveRequested()
    signal cancelRequested()

    readonly property bool isWorkspace: kind === "workspace"

    function confirm() { if (canConfirm) saveRequested() }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    z: 5
    padding: 16
    contentWidth: 280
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
        implicitWidth: 280
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                sheet.cancelRequested()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                sheet.confirm()
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 16

            ColumnLayout {
                spacing: 4
                Layout.alignment: Qt.AlignHCenter

                SafeText {
                    objectName: "labelEditorTitle"
                    text: sheet.isWorkspace ? (sheet.editing ? "Edit Workspace" : "New Workspace")
                                            : (sheet.editing ? "Edit Tag" : "New Tag")
                    font: Typography.subheadline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "labelEditorSubtitle"
                    text: "Enter a name"
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            DialogTextField {
                id: nameField
                objectName: "labelEditorName"
                focus: true
                text: sheet.name
                placeholderText: sheet.isWorkspace ? "Workspace name" : "Tag name"
                inputMethodHints: Qt.ImhNoPredictiveText
                font: Typography.body
                Accessible.name: placeholderText
                Accessible.description: sheet.isWorkspace ? "Enter a name for the workspace" : "Enter a name for the tag"
                Layout.fillWidth: true
                onTextEdited: sheet.nameEdited(text)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        sheet.confirm()
                    }
                }
            }

            SafeText {
                objectName: "labelEditorNameProblem"
                visible: sheet.nameProblem !== ""
                text: sheet.nameProblem
                color: Theme.colors.error
                font: Typography.caption
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            Grid {
                objectName: "labelEditorSwatches"
                columns: 5
                spacing: 8
                Layout.topMargin: 4
                Layout.alignment: Qt.AlignHCenter

                Repeater {
                    model: sheet.colorPalette ? sheet.colorPalette : []

                    Rectangle {
                        id: swatch
                        required property var modelData
                        required property int index
                        readonly property string hex: String(modelData.hex)
                        // Exactly as the presenter holds it.
                        readonly property bool marked: sheet.selectedColor === hex

                        objectName: "labelEditorSwatch" + index
                        width: 28
                        height: 28
                        radius: 14
                        color: HexColors.fromHex(hex)
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.name !== undefined ? String(modelData.name) : hex
                        Accessible.checkable: true
                        Accessible.checked: marked
                        Accessible.onPressAction: sheet.colorChosen(hex)
                        // Tab reaches each colour; Space or Return chooses it.
                        activeFocusOnTab: true
                        Keys.onSpacePressed: sheet.colorChosen(hex)
                        Keys.onReturnPressed: sheet.colorChosen(hex)
                        Keys.onEnterPressed: sheet.colorChosen(hex)
                        FocusRing { radius: 16 }

                        // The mark's shadow: the same shape, dark, a pixel lower.
                        ThemeIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: 1
                            visible: swatch.marked
                            symbol: "checkmark"
                            size: 12
                            color: Qt.rgba(0, 0, 0, 0.35)
                            Accessible.ignored: true
                        }
                        ThemeIcon {
                            objectName: "labelEditorSwatchCheck"
                            anchors.centerIn: parent
                            visible: swatch.marked
                            symbol: "checkmark"
                            size: 12
                            color: Theme.colors.textOnPrimary
                            Accessible.ignored: true
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: sheet.colorChosen(swatch.hex)
                        }
                    }
                }
            }

            RowLayout {
                spacing: 8
                Layout.topMargin: 8
                Layout.fillWidth: true

                DialogButton {
                    objectName: "labelEditorCancel"
                    text: "Cancel"
                    font: Typography.subheadline
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: sheet.cancelRequested()
                }
                DialogButton {
                    objectName: "labelEditorConfirm"
                    text: sheet.editing ? "Save" : "Create"
                    variant: "primary"
                    font: Typography.subheadline
                    enabled: sheet.canConfirm
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: sheet.confirm()
                }
            }
        }
    }
}
