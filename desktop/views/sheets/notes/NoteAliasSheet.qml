import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that edits a note's alias and whether its file name still
// shows after it. Return saves, in the field or not; Escape cancels. While
// a save runs the state object ignores both, and the buttons are off.
FocusScope {
    id: aliasSheet
    // A NoteAliasSheetState.
    property var sheet: null

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (aliasSheet.sheet) aliasSheet.sheet.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (aliasSheet.sheet) aliasSheet.sheet.save()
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
        objectName: "aliasSheetBackground"
        anchors.fill: parent
        onClicked: {
            aliasField.focus = false
            aliasSheet.forceActiveFocus()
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
                objectName: "aliasSheetTitle"
                text: aliasSheet.sheet ? aliasSheet.sheet.title : ""
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "aliasSheetSubtitle"
                text: aliasSheet.sheet ? aliasSheet.sheet.subtitle : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        DialogTextField {
            id: aliasField
            objectName: "aliasField"
            focus: true
            text: aliasSheet.sheet ? aliasSheet.sheet.alias : ""
            onTextChanged: if (aliasSheet.sheet && aliasSheet.sheet.alias !== text) aliasSheet.sheet.alias = text
            placeholderText: aliasSheet.sheet ? aliasSheet.sheet.placeholder : ""
            font: Typography.body
            Accessible.description: aliasSheet.sheet ? aliasSheet.sheet.fieldHint : ""
            Layout.fillWidth: true
            // Return saves once: the field would also pass the key on to
            // the sheet.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    if (aliasSheet.sheet) aliasSheet.sheet.save()
                }
            }
        }

        Switch {
            id: filenameSwitch
            objectName: "showFilenameSwitch"
            visible: aliasSheet.sheet !== null && aliasSheet.sheet.hasAlias
            checked: aliasSheet.sheet ? aliasSheet.sheet.showFilename : true
            onToggled: if (aliasSheet.sheet) aliasSheet.sheet.showFilename = checked
            text: aliasSheet.sheet ? aliasSheet.sheet.switchLabel : ""
            // Tab reaches it; Space or Return turns it.
            focusPolicy: Qt.TabFocus
            Keys.onReturnPressed: { toggle(); toggled() }
            Keys.onEnterPressed: { toggle(); toggled() }
            padding: 0
            spacing: 8
            Layout.fillWidth: true
            indicator: Rectangle {
                implicitWidth: 32
                implicitHeight: 18
                x: filenameSwitch.leftPadding
                y: (filenameSwitch.height - height) / 2
                radius: height / 2
                color: filenameSwitch.checked ? Theme.colors.primary : Theme.colors.backgroundTertiary
                border.width: 1
                border.color: filenameSwitch.checked ? Theme.colors.primary : Theme.colors.border
                Rectangle {
                    width: 14
                    height: 14
                    radius: 7
                    y: 2
                    x: filenameSwitch.checked ? parent.width - width - 2 : 2
                    color: Theme.colors.buttonText
                }
                FocusRing { target: filenameSwitch; radius: 11 }
            }
            contentItem: SafeText {
                text: filenameSwitch.text
                font: Typography.caption
                color: Theme.colors.text
                verticalAlignment: Text.AlignVCenter
                leftPadding: filenameSwitch.indicator.width + filenameSwitch.spacing
            }
        }

        SafeText {
            objectName: "aliasPreview"
            visible: aliasSheet.sheet !== null && aliasSheet.sheet.hasAlias
            text: aliasSheet.sheet ? aliasSheet.sheet.preview : ""
            color: Theme.colors.textTertiary
            font: Typography.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }

        SafeText {
            objectName: "aliasEmptyHint"
            visible: aliasSheet.sheet === null || !aliasSheet.sheet.hasAlias
            text: aliasSheet.sheet ? aliasSheet.sheet.emptyHint : ""
            color: Theme.colors.textTertiary
            font: Typography.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }

        SafeText {
            objectName: "aliasError"
            visible: aliasSheet.sheet !== null && aliasSheet.sheet.hasError
            text: aliasSheet.sheet ? aliasSheet.sheet.errorMessage : ""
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
                objectName: "aliasCancelButton"
                text: aliasSheet.sheet ? aliasSheet.sheet.cancelText : ""
                variant: "secondary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: aliasSheet.sheet !== null && !aliasSheet.sheet.isSaving
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: aliasSheet.sheet.cancel()
            }
            DialogButton {
                objectName: "aliasSaveButton"
                text: aliasSheet.sheet ? aliasSheet.sheet.saveButtonText : ""
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: aliasSheet.sheet !== null && !aliasSheet.sheet.isSaving
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: aliasSheet.sheet.save()
            }
        }
    }
}
