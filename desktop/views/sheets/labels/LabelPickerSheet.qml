import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// One note's tags, or its workspaces: every label with a check mark on the
// note's own, a click giving or taking one, the plus button making a new
// one, and each row's pencil and trash editing or deleting it (a team's
// shared workspace has neither). Nothing shows below the title bar until
// the first load ends; a failed load shows its sentence with "Try Again",
// a failed change an alert over the list. Done and Escape run the owner's
// dismissal; the sheet closes nothing itself.
FocusScope {
    id: pickerSheet
    // A LabelPickerState.
    property var picker: null
    readonly property bool hasLoaded: !!picker && picker.hasLoaded
    readonly property bool isTags: !picker || picker.kind === "tag"

    implicitWidth: 400
    implicitHeight: 250
    focus: true

    function load() { if (picker) picker.load() }
    function dismiss() { if (picker) picker.dismiss() }

    // Each showing loads again, and so does each new picker.
    property bool shown: false
    Component.onCompleted: {
        shown = true
        load()
    }
    onPickerChanged: if (shown) load()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            pickerSheet.dismiss()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // The toolbar: Done in the cancellation place, the title in the middle,
    // the plus button in the primary place.
    Rectangle {
        id: toolbar
        objectName: "labelPickerToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        DialogButton {
            objectName: "labelPickerDone"
            text: "Done"
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: pickerSheet.dismiss()
        }
        SafeText {
            objectName: "labelPickerTitle"
            text: pickerSheet.picker ? pickerSheet.picker.title : ""
            font: Typography.headline
            color: Theme.colors.text
            anchors.centerIn: parent
        }
        ToolButton {
            id: createButton
            objectName: "labelPickerCreate"
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 32
            implicitHeight: 32
            Accessible.name: pickerSheet.picker ? pickerSheet.picker.createAccessibleName : ""
            background: Rectangle {
                radius: 6
                color: parent.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.1) : "transparent"
            }
            contentItem: Item {
                ThemeIcon {
                    anchors.centerIn: parent
                    symbol: "plus"
                    size: 16
                    color: Theme.colors.primary
                    Accessible.ignored: true
                }
            }
            onClicked: if (pickerSheet.picker) pickerSheet.picker.startCreate()
            FocusRing {}
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    Item {
        id: content
        objectName: "labelPickerContent"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        opacity: pickerSheet.hasLoaded ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        ErrorView {
            objectName: "labelPickerError"
            anchors.fill: parent
            visible: pickerSheet.hasLoaded && pickerSheet.picker.hasError
            message: pickerSheet.picker ? pickerSheet.picker.error : ""
            onRetry: function() { pickerSheet.load() }
        }

        EmptyStateView {
            objectName: "labelPickerEmpty"
            anchors.fill: parent
            visible: pickerSheet.hasLoaded && !pickerSheet.picker.hasError && pickerSheet.picker.rows.count === 0
            icon: pickerSheet.picker ? pickerSheet.picker.emptySymbol : ""
            title: pickerSheet.picker ? pickerSheet.picker.emptyTitle : ""
            description: pickerSheet.picker ? pickerSheet.picker.emptyDescription : ""
            backgroundColor: Theme.colors.background
        }

        ListView {
            id: list
            objectName: "labelPickerList"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            topMargin: 8
            bottomMargin: 8
            clip: true
            visible: pickerSheet.hasLoaded && !pickerSheet.picker.hasError && pickerSheet.picker.rows.count > 0
            model: pickerSheet.picker ? pickerSheet.picker.rows : null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: LabelPickerRow {
                width: list.width
                isTag: pickerSheet.isTags
            }
        }
    }

    // One label: the whole row gives or takes it; the pencil and trash
    // are buttons of their own, always shown on a label that may be edited.
    component LabelPickerRow: AbstractButton {
        id: row
        required property string labelId
        required property string name
        required property string color
        required property bool isShared
        required property bool assigned
        required property bool editable
        required property string accessibleName
        property bool isTag: true
        readonly property color labelColor: color !== "" ? HexColors.fromHex(color) : Theme.colors.primary

        objectName: "labelPickerRow_" + labelId
        hoverEnabled: true
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        implicitHeight: Math.max(28, rowContent.implicitHeight + 16)
        Accessible.role: Accessible.CheckBox
        Accessible.name: accessibleName
        Accessible.checked: assigned
        Accessible.selected: assigned

        background: Rectangle {
            radius: 6
            color: row.assigned ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.15)
                 : row.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.08) : "transparent"
            Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        }
        contentItem: Item {}

        onClicked: if (pickerSheet.picker) pickerSheet.picker.toggle(labelId)
        FocusRing { anchors.margins: 0 }

        RowLayout {
            id: rowContent
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 8

            ThemeIcon {
                objectName: "labelPickerMark"
                symbol: row.assigned ? "checkmark.circle.fill" : "circle"
                size: 16
                color: row.assigned ? Theme.colors.primary : Theme.colors.textTertiary
                Accessible.ignored: true
                Layout.preferredWidth: 20
            }
            // A tag's colour dot, or a workspace's kind symbol in its colour.
            Rectangle {
                objectName: "labelPickerDot"
                visible: row.isTag
                width: 10
                height: 10
                radius: 5
                color: row.labelColor
                Accessible.ignored: true
            }
            ThemeIcon {
                objectName: "labelPickerKindSymbol"
                visible: !row.isTag
                symbol: row.isShared ? "person.3.fill" : "diamond.fill"
                size: 11
                color: row.assigned ? Theme.colors.primary : row.labelColor
                Accessible.ignored: true
                Layout.preferredWidth: 16
            }
            SafeText {
                objectName: "labelPickerName"
                text: row.name
                color: Theme.colors.text
                font: Typography.body
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            RowLayout {
                visible: row.editable
                spacing: 4
                RowIconButton {
                    objectName: "labelPickerEdit"
                    symbol: "pencil"
                    Accessible.name: "Edit " + row.name
                    onClicked: if (pickerSheet.picker) pickerSheet.picker.startEdit(row.labelId)
                }
                RowIconButton {
                    objectName: "labelPickerDelete"
                    symbol: "trash"
                    Accessible.name: "Delete " + row.name
                    onClicked: if (pickerSheet.picker) pickerSheet.picker.askDelete(row.labelId)
                }
            }
        }
    }

    component RowIconButton: AbstractButton {
        property string symbol
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        implicitWidth: 32
        implicitHeight: 32
        Accessible.role: Accessible.Button
        contentItem: Item {
            ThemeIcon {
                anchors.centerIn: parent
                symbol: parent.parent.symbol
                size: 12
                color: Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }
        FocusRing {}
    }

    LabelEditorSheet {
        id: editor
        objectName: "labelPickerEditor"
        kind: pickerSheet.picker ? pickerSheet.picker.kind : "tag"
        shown: !!pickerSheet.picker && pickerSheet.picker.showEditor
        editing: !!pickerSheet.picker && pickerSheet.picker.isEditing
        name: pickerSheet.picker ? pickerSheet.picker.editName : ""
        selectedColor: pickerSheet.picker ? pickerSheet.picker.editColor : ""
        colorPalette: pickerSheet.picker ? pickerSheet.picker.palette : []
        busy: !!pickerSheet.picker && pickerSheet.picker.saving
        nameProblem: pickerSheet.picker ? pickerSheet.picker.editNameProblem : ""
        onNameEdited: (text) => { if (pickerSheet.picker) pickerSheet.picker.editName = text }
        onColorChosen: (hex) => { if (pickerSheet.picker) pickerSheet.picker.editColor = hex }
        onSaveRequested: if (pickerSheet.picker) pickerSheet.picker.save()
        onCancelRequested: if (pickerSheet.picker) pickerSheet.picker.cancelEdit()
    }

    MessageAlert {
        id: deleteAlert
        objectName: "labelPickerDeleteAlert"
        title: pickerSheet.picker ? pickerSheet.picker.deleteTitle : ""
        shown: !!pickerSheet.picker && pickerSheet.picker.showDeleteConfirmation
        message: pickerSheet.picker ? pickerSheet.picker.deleteMessage : ""
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel", action: function() { pickerSheet.picker.cancelDelete() } },
            { name: "Delete", text: "Delete", role: "", action: function() { pickerSheet.picker.confirmDelete() } }
        ]
        onClosed: if (pickerSheet.picker) pickerSheet.picker.cancelDelete()
    }

    MessageAlert {
        id: failureAlert
        objectName: "labelPickerFailure"
        title: pickerSheet.isTags ? "Couldn't Change Tags" : "Couldn't Change Workspaces"
        shown: !!pickerSheet.picker && pickerSheet.picker.showsAlert
        message: pickerSheet.picker ? pickerSheet.picker.alertMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { pickerSheet.picker.dismissAlert() } }
        ]
        onClosed: if (pickerSheet.picker) pickerSheet.picker.dismissAlert()
    }
}
