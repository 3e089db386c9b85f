import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The repository asked for once GitHub has let the app in: owner, name and
// branch. The fields show what the owner holds and tell it each edit; Save
// (Return) stays off while the owner or the name is empty as typed, Cancel
// (Escape) leaves.
FocusScope {
    id: sheet
    objectName: "gitHubConfigSheet"

    property string repoOwner: ""
    property string repoName: ""
    property string branch: "main"
    // A save is running: Save waits for it.
    property bool busy: false

    readonly property bool canSave: repoOwner.length > 0 && repoName.length > 0 && !busy

    signal repoOwnerEdited(string text)
    signal repoNameEdited(string text)
    signal branchEdited(string text)
    signal save()
    signal dismiss()

    function trySave() {
        if (sheet.canSave) sheet.save()
    }

    width: 280
    implicitWidth: 280
    implicitHeight: column.implicitHeight + 32

    // A field passes Return on (after its own "accepted"), so Return from
    // anywhere in the sheet reaches these.
    Keys.onEscapePressed: (event) => {
        event.accepted = true
        sheet.dismiss()
    }
    Keys.onReturnPressed: (event) => {
        event.accepted = true
        sheet.trySave()
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true
        sheet.trySave()
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }

    component FieldGroup: ColumnLayout {
        id: group
        property string label: ""
        property string fieldName: ""
        property alias text: input.text
        property alias placeholderText: input.placeholderText
        property alias fieldFocus: input.focus
        signal edited(string text)
        Layout.fillWidth: true
        spacing: 4
        SafeText {
            text: group.label
            color: Theme.colors.textSecondary
            font: Typography.caption
        }
        DialogTextField {
            id: input
            objectName: group.fieldName
            Layout.fillWidth: true
            font: Typography.body
            Accessible.name: group.label
            onTextEdited: group.edited(text)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            spacing: 4
            ThemeIcon {
                symbol: "checkmark.circle.fill"
                size: 28
                color: Theme.colors.primary
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 4
                Accessible.ignored: true
            }
            SafeText {
                text: "GitHub Connected"
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                text: "Configure your repository to sync notes"
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            FieldGroup {
                objectName: "gitHubOwnerGroup"
                label: "Repository Owner"
                placeholderText: "username"
                text: sheet.repoOwner
                fieldName: "gitHubOwnerField"
                fieldFocus: true
                onEdited: (text) => sheet.repoOwnerEdited(text)
            }
            FieldGroup {
                label: "Repository Name"
                placeholderText: "my-notes"
                text: sheet.repoName
                fieldName: "gitHubNameField"
                onEdited: (text) => sheet.repoNameEdited(text)
            }
            FieldGroup {
                label: "Branch"
                placeholderText: "main"
                text: sheet.branch
                fieldName: "gitHubBranchField"
                onEdited: (text) => sheet.branchEdited(text)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            DialogButton {
                objectName: "gitHubConfigCancel"
                text: "Cancel"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: sheet.dismiss()
            }
            DialogButton {
                objectName: "gitHubConfigSave"
                text: "Save"
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: sheet.canSave
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: sheet.trySave()
            }
        }
    }
}
