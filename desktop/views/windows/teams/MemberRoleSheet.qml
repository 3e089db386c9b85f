import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet in which a manager moves one member between admin and member,
// over the change's own state: the pick, whether it can be saved, the save
// in flight and its failure, which stays in the sheet with the pick kept.
// The member is named by the short id the page shows. The owner's role is
// never offered. Return saves when Save would, Escape cancels unless a save
// runs. Open while `shown`; the team page closes it.
Popup {
    id: popup

    // The change's state: { memberShortId, currentRole, selectedRole,
    // options, isSaving, errorMessage, hasError, canSave, canCancel,
    // saveTitle, pick(role), save(), cancel() }.
    property QtObject sheet: null
    property bool shown: false

    readonly property bool canSave: !!sheet && sheet.canSave === true
    readonly property bool canCancel: !!sheet && sheet.canCancel === true
    readonly property string selectedRole: sheet && sheet.selectedRole !== undefined ? String(sheet.selectedRole) : ""

    function save() { if (canSave) sheet.save() }
    function cancel() { if (canCancel) sheet.cancel() }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    z: 5
    padding: 16
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: keys.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: FocusScope {
        id: keys
        implicitWidth: 320 - popup.leftPadding - popup.rightPadding
        implicitHeight: column.implicitHeight
        focus: true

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
            spacing: 16

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    objectName: "roleSheetTitle"
                    text: "Change Role"
                    font: Typography.subheadline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "roleSheetSubtitle"
                    text: "Select the member's new role."
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "roleSheetMember"
                    text: popup.sheet && popup.sheet.memberShortId !== undefined ? popup.sheet.memberShortId : ""
                    visible: text !== ""
                    font: Typography.code
                    color: Theme.colors.textSecondary
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true
                Repeater {
                    objectName: "roleOptions"
                    model: popup.sheet && popup.sheet.options ? popup.sheet.options : []
                    delegate: RoleOption {
                        required property var modelData
                        objectName: "roleOption_" + modelData.role
                        option: modelData
                        Layout.fillWidth: true
                    }
                }
            }

            SafeText {
                objectName: "roleSheetNote"
                text: "Team owners cannot have their role changed."
                font: Typography.caption
                color: Theme.colors.textTertiary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }

            SafeText {
                objectName: "roleSheetError"
                visible: !!popup.sheet && popup.sheet.hasError === true
                text: popup.sheet && popup.sheet.errorMessage !== undefined ? popup.sheet.errorMessage : ""
                font: Typography.caption
                color: Theme.colors.error
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.topMargin: 8
                DialogButton {
                    objectName: "roleSheetCancelButton"
                    text: "Cancel"
                    variant: "secondary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: popup.canCancel
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: popup.cancel()
                }
                DialogButton {
                    objectName: "roleSheetSaveButton"
                    text: popup.sheet && popup.sheet.saveTitle !== undefined ? popup.sheet.saveTitle : "Save"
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

    // One assignable role: marked when it is the pick; pressing it picks it.
    component RoleOption: AbstractButton {
        id: optionButton
        // { role, title, description, accessibleName }.
        property var option: ({})
        readonly property string role: option && option.role !== undefined ? String(option.role) : ""
        readonly property bool isSelected: role !== "" && role === popup.selectedRole

        implicitHeight: Math.max(44, optionRow.implicitHeight + topPadding + bottomPadding)
        padding: 12
        // Tab reaches each role; Space or Return picks it.
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: optionButton.clicked()
        Keys.onEnterPressed: optionButton.clicked()
        FocusRing {}
        checkable: false
        checked: isSelected

        Accessible.role: Accessible.RadioButton
        Accessible.name: option && option.accessibleName !== undefined ? String(option.accessibleName) : ""
        Accessible.checkable: true
        Accessible.checked: isSelected

        onClicked: if (popup.sheet) popup.sheet.pick(role)

        background: Rectangle {
            objectName: "roleOptionFill"
            radius: 8
            color: optionButton.isSelected ? Theme.colors.highlight : Theme.colors.backgroundSecondary
            opacity: optionButton.down ? 0.85 : 1.0
        }

        contentItem: RowLayout {
            id: optionRow
            spacing: 12
            ThemeIcon {
                objectName: "roleOptionIndicator"
                symbol: optionButton.isSelected ? "checkmark.circle.fill" : "circle"
                size: Math.round(Typography.title2.pixelSize)
                color: optionButton.isSelected ? Theme.colors.primary : Theme.colors.textTertiary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                SafeText {
                    objectName: "roleOptionTitle"
                    text: optionButton.option && optionButton.option.title !== undefined ? optionButton.option.title : ""
                    font: Typography.headline
                    color: Theme.colors.text
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "roleOptionDescription"
                    text: optionButton.option && optionButton.option.description !== undefined
                          ? optionButton.option.description : ""
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
