import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that names and colours a new workspace or tag (`kind`), over
// the creation flows object (the context's `creationFlows` unless given),
// which holds the name, the colour and whether a save runs. Create is off
// while the name is blank or a save runs, so one click makes one label.
// Escape cancels; Return creates when Create would.
Dialog {
    id: sheet

    property var flows: typeof creationFlows !== "undefined" ? creationFlows : null
    // "workspace" or "tag".
    property string kind: "workspace"

    readonly property bool isWorkspace: kind === "workspace"
    readonly property bool shown: !!flows && (isWorkspace ? flows.showCreateWorkspaceSheet : flows.showCreateTagSheet) === true
    readonly property string name: flows ? (isWorkspace ? flows.newWorkspaceName : flows.newTagName) : ""
    readonly property string color: flows ? (isWorkspace ? flows.newWorkspaceColor : flows.newTagColor) : ""
    readonly property bool saving: !!flows && (isWorkspace ? flows.savingWorkspace : flows.savingTag) === true
    // Spaces and tabs at either end do not count; line breaks do.
    readonly property bool hasName: name.replace(/^[\t \u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]+/, "")
                                        .replace(/[\t \u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]+$/, "") !== ""
    readonly property bool canCreate: !!flows && hasName && !saving

    function setName(text) {
        if (!flows || text === name) return
        if (isWorkspace) flows.newWorkspaceName = text
        else flows.newTagName = text
    }
    function setColor(hex) {
        if (!flows) return
        if (isWorkspace) flows.newWorkspaceColor = hex
        else flows.newTagColor = hex
    }
    function create() {
        if (!canCreate) return
        if (isWorkspace) flows.saveWorkspace()
        else flows.saveTag()
    }
    function cancel() {
        if (!flows) return
        if (isWorkspace) flows.cancelWorkspace()
        else flows.cancelTag()
    }
    readonly property alias swatches: swatchRepeater

    function swatchHex(entry) { return entry.hex !== undefined ? entry.hex : entry.color }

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
        implicitWidth: 300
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

            SafeText {
                objectName: "labelSheetTitle"
                text: sheet.isWorkspace ? "New Workspace" : "New Tag"
                color: Theme.colors.text
                font: Typography.headline
                Layout.alignment: Qt.AlignHCenter
            }

            DialogTextField {
                id: nameField
                objectName: "labelSheetName"
                focus: true
                text: sheet.name
                placeholderText: sheet.isWorkspace ? "Workspace name" : "Tag name"
                inputMethodHints: Qt.ImhNoPredictiveText
                font: Typography.body
                enabled: !sheet.saving
                Layout.fillWidth: true
                onTextEdited: sheet.setName(text)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        sheet.create()
                    }
                }
            }

            // Two rows of five.
            Grid {
                objectName: "labelSheetSwatches"
                columns: 5
                spacing: 8
                Layout.alignment: Qt.AlignHCenter
                Repeater {
                    id: swatchRepeater
                    model: sheet.flows ? sheet.flows.palette : []
                    Rectangle {
                        id: swatch
                        required property var modelData
                        required property int index
                        readonly property string hex: sheet.swatchHex(modelData)
                        readonly property bool selected: hex.toLowerCase() === sheet.color.toLowerCase()

                        objectName: "labelSheetSwatch" + index
                        width: 24
                        height: 24
                        radius: 12
                        color: hex
                        border.width: selected ? 2 : 0
                        border.color: Theme.colors.text
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.name !== undefined ? modelData.name : hex
                        Accessible.checked: selected

                        ThemeIcon {
                            anchors.centerIn: parent
                            symbol: "checkmark"
                            size: 12
                            color: "white"
                            visible: swatch.selected
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !sheet.saving
                            onClicked: sheet.setColor(swatch.hex)
                        }
                    }
                }
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                DialogButton {
                    objectName: "labelSheetCancel"
                    text: "Cancel"
                    font: Typography.subheadline
                    focusPolicy: Qt.NoFocus
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: sheet.cancel()
                }
                DialogButton {
                    objectName: "labelSheetCreate"
                    text: "Create"
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.NoFocus
                    enabled: sheet.canCreate
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: sheet.create()
                }
            }
        }
    }
}
