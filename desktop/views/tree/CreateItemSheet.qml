import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that names a new note or folder in the tree's target folder.
// The tree holds the typed name, the busy flag and the error; the sheet
// only shows them and asks the tree to create. Return creates, in the
// field or not; Escape cancels; while a creation runs both do nothing.
FocusScope {
    id: createSheet
    // A NoteTreeController.
    property var tree: null
    property bool isFolder: false

    readonly property string name: tree ? tree.newItemName : ""
    readonly property bool isCreating: !!tree && tree.isCreatingItem === true
    readonly property string errorText: tree && tree.createItemError ? tree.createItemError : ""
    // Spaces and tabs at either end do not count; line breaks are no part
    // of a one-line name.
    readonly property bool hasName: name.replace(/^[\t \u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]+/, "")
                                        .replace(/[\t \u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]+$/, "") !== ""
    readonly property bool canCreate: !!tree && !isCreating && hasName
    readonly property string subtitle: isFolder ? "Enter a name for the new folder" : "Enter a name for the new note"

    function create() {
        if (canCreate) tree.createItem()
    }
    function cancel() {
        if (tree && !isCreating) tree.dismissCreateSheet()
    }
    // Each showing starts with an empty field and no old error.
    Component.onCompleted: if (tree) tree.resetCreateForm()

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            createSheet.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            createSheet.create()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    // A click anywhere outside the controls leaves the field.
    MouseArea {
        anchors.fill: parent
        onClicked: {
            nameField.focus = false
            createSheet.forceActiveFocus()
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SafeText {
                objectName: "createSheetTitle"
                text: createSheet.isFolder ? "New Folder" : "New Note"
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "createSheetSubtitle"
                text: createSheet.subtitle
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        DialogTextField {
            id: nameField
            objectName: "createSheetField"
            focus: true
            text: createSheet.name
            onTextChanged: if (createSheet.tree && createSheet.tree.newItemName !== text) createSheet.tree.newItemName = text
            placeholderText: createSheet.isFolder ? "Folder name" : "Note name"
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            font: Typography.body
            Accessible.description: createSheet.subtitle
            Layout.fillWidth: true
            // Return creates once: the field would also pass the key on to
            // the sheet.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    createSheet.create()
                }
            }
        }

        RowLayout {
            objectName: "createSheetHint"
            visible: !createSheet.isFolder
            spacing: 4
            Layout.alignment: Qt.AlignHCenter
            ThemeIcon {
                symbol: "info.circle"
                size: 12
                color: Theme.colors.textSecondary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                objectName: "createSheetHintText"
                text: "The .md extension will be added automatically."
                color: Theme.colors.textSecondary
                font: Typography.caption
                // Wider than the sheet in larger type: it wraps rather
                // than widen the sheet's column past its edge.
                wrapMode: Text.Wrap
                Layout.maximumWidth: column.width - 16
                Layout.alignment: Qt.AlignVCenter
            }
        }

        SafeText {
            objectName: "createSheetError"
            visible: createSheet.errorText !== ""
            text: createSheet.errorText
            color: Theme.colors.error
            font: Typography.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 8
            DialogButton {
                objectName: "createSheetCancelButton"
                text: "Cancel"
                variant: "secondary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: !createSheet.isCreating
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: createSheet.cancel()
            }
            DialogButton {
                objectName: "createSheetCreateButton"
                text: createSheet.isCreating ? "Creating..." : "Create"
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: createSheet.canCreate
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: createSheet.create()
            }
        }
    }
}
