import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that makes a shared workspace for a team, over its own state:
// the field writes the name straight into it, a swatch or a tile picks a
// colour or a symbol there, and it says whether Create can run and what
// went wrong. The field and the grids stay live while a creation runs;
// Cancel waits for it. Return, in the field or outside it, creates when
// Create would; Escape cancels. Open while `shown`; the presenter closes it.
Popup {
    id: popup

    // The sheet's state: { name, selectedColor, selectedIcon, isSaving,
    // errorMessage, hasError, canCreate, createTitle, palette, icons,
    // create(), cancel() }.
    property QtObject sheet: null
    property bool shown: false

    readonly property bool isSaving: !!sheet && sheet.isSaving === true
    readonly property bool canCreate: !!sheet && sheet.canCreate === true

    function create() { if (canCreate) sheet.create() }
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
        implicitWidth: 280 - popup.leftPadding - popup.rightPadding
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                popup.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                popup.create()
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
                    objectName: "createWorkspaceTitle"
                    text: "New Workspace"
                    font: Typography.subheadline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "createWorkspaceSubtitle"
                    text: "Enter a name and pick a color"
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }

            DialogTextField {
                id: nameField
                objectName: "createWorkspaceNameField"
                focus: true
                text: popup.sheet ? popup.sheet.name : ""
                onTextEdited: if (popup.sheet) popup.sheet.name = text
                placeholderText: "Workspace name"
                inputMethodHints: Qt.ImhNoPredictiveText
                font: Typography.body
                Accessible.name: placeholderText
                Accessible.description: "Enter a name for the workspace"
                Layout.fillWidth: true
                // Once: the field would also hand the key on to the sheet.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        popup.create()
                    }
                }
            }

            Grid {
                objectName: "createWorkspaceSwatches"
                columns: 5
                spacing: 8
                Layout.topMargin: 4
                Layout.alignment: Qt.AlignHCenter

                Repeater {
                    model: popup.sheet ? popup.sheet.palette : []

                    AbstractButton {
                        id: swatch
                        required property var modelData
                        required property int index
                        readonly property string hex: String(modelData.hex)
                        // Character for character, as the sheet holds it.
                        readonly property bool marked: !!popup.sheet && popup.sheet.selectedColor === hex

                        objectName: "createWorkspaceSwatch" + index
                        implicitWidth: 28
                        implicitHeight: 28
                        padding: 0
                        // Tab reaches each colour; Space or Return chooses it.
                        focusPolicy: Qt.TabFocus
                        Keys.onReturnPressed: swatch.clicked()
                        Keys.onEnterPressed: swatch.clicked()
                        FocusRing { radius: 16 }
                        Accessible.role: Accessible.Button
                        Accessible.name: String(modelData.name)
                        Accessible.selectable: true
                        Accessible.selected: marked
                        onClicked: if (popup.sheet) popup.sheet.selectedColor = hex

                        background: Rectangle {
                            radius: 14
                            color: HexColors.fromHex(swatch.hex)
                        }
                        contentItem: Item {
                            // The mark's shadow: the same shape, dark, just behind it.
                            ThemeIcon {
                                anchors.centerIn: parent
                                anchors.verticalCenterOffset: 1
                                visible: swatch.marked
                                symbol: "checkmark"
                                size: Math.round(Typography.caption.pixelSize)
                                color: Qt.rgba(0, 0, 0, 0.3)
                                Accessible.ignored: true
                            }
                            ThemeIcon {
                                objectName: "createWorkspaceSwatchCheck"
                                anchors.centerIn: parent
                                visible: swatch.marked
                                symbol: "checkmark"
                                size: Math.round(Typography.caption.pixelSize)
                                color: Theme.colors.textOnPrimary
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }

            Grid {
                objectName: "createWorkspaceIcons"
                columns: 5
                spacing: 8
                Layout.alignment: Qt.AlignHCenter

                Repeater {
                    model: popup.sheet ? popup.sheet.icons : []

                    AbstractButton {
                        id: tile
                        required property var modelData
                        required property int index
                        readonly property string symbol: String(modelData)
                        readonly property bool marked: !!popup.sheet && popup.sheet.selectedIcon === symbol

                        objectName: "createWorkspaceIcon" + index
                        implicitWidth: 28
                        implicitHeight: 28
                        padding: 0
                        focusPolicy: Qt.TabFocus
                        Keys.onReturnPressed: tile.clicked()
                        Keys.onEnterPressed: tile.clicked()
                        FocusRing { radius: 6 }
                        Accessible.role: Accessible.Button
                        Accessible.name: "Icon " + symbol
                        Accessible.selectable: true
                        Accessible.selected: marked
                        onClicked: if (popup.sheet) popup.sheet.selectedIcon = symbol

                        background: Rectangle {
                            objectName: "createWorkspaceIconTile"
                            radius: 4
                            color: tile.marked ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                         Theme.colors.primary.b, 0.15)
                                               : Theme.colors.backgroundSecondary
                        }
                        contentItem: Item {
                            ThemeIcon {
                                objectName: "createWorkspaceIconSymbol"
                                anchors.centerIn: parent
                                symbol: tile.symbol
                                size: Math.round(Typography.body.pixelSize)
                                color: tile.marked ? Theme.colors.primary : Theme.colors.textSecondary
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }

            SafeText {
                objectName: "createWorkspaceError"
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
                Layout.topMargin: 8
                DialogButton {
                    objectName: "createWorkspaceCancel"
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
                    objectName: "createWorkspaceCreate"
                    text: popup.sheet && popup.sheet.createTitle !== undefined ? popup.sheet.createTitle : "Create"
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: popup.canCreate
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: popup.create()
                }
            }
        }
    }
}
