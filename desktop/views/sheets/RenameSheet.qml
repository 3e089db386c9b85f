import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that renames a note's file or a folder. It opens with the
// keys in its field, the name selected; Return renames, in the field or
// not; Escape cancels. While a rename runs the state object ignores both,
// and the buttons are off.
FocusScope {
    id: renameSheet
    // A RenameSheetState.
    property var sheet: null

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (renameSheet.sheet) renameSheet.sheet.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (renameSheet.sheet) renameSheet.sheet.save()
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
        objectName: "renameSheetBackground"
        anchors.fill: parent
        onClicked: {
            nameField.focus = false
            renameSheet.forceActiveFocus()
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
                objectName: "renameSheetTitle"
                text: renameSheet.sheet ? renameSheet.sheet.title : ""
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "renameSheetSubtitle"
                text: renameSheet.sheet ? renameSheet.sheet.subtitle : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        DialogTextField {
            id: nameField
            objectName: "renameField"
            focus: true
            Component.onCompleted: selectAll()
            text: renameSheet.sheet ? renameSheet.sheet.name : ""
            onTextChanged: if (renameSheet.sheet && renameSheet.sheet.name !== text) renameSheet.sheet.name = text
            placeholderText: renameSheet.sheet ? renameSheet.sheet.placeholder : ""
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            font: Typography.body
            Accessible.description: renameSheet.sheet ? renameSheet.sheet.fieldHint : ""
            Layout.fillWidth: true
            // Return renames once: the field would also pass the key on to
            // the sheet.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    if (renameSheet.sheet) renameSheet.sheet.save()
                }
            }
        }

        RowLayout {
            objectName: "renameInfoLine"
            visible: renameSheet.sheet !== null && renameSheet.sheet.showsInfoLine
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
                objectName: "renameInfoText"
                text: renameSheet.sheet ? renameSheet.sheet.infoText : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                Layout.alignment: Qt.AlignVCenter
            }
        }

        SafeText {
            objectName: "renameError"
            visible: renameSheet.sheet !== null && renameSheet.sheet.hasError
            text: renameSheet.sheet ? renameSheet.sheet.errorMessage : ""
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
                objectName: "renameCancelButton"
                text: renameSheet.sheet ? renameSheet.sheet.cancelText : ""
                variant: "secondary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: renameSheet.sheet !== null && !renameSheet.sheet.isSaving
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: renameSheet.sheet.cancel()
            }
            DialogButton {
                objectName: "renameButton"
                text: renameSheet.sheet ? renameSheet.sheet.renameButtonText : ""
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: renameSheet.sheet !== null && renameSheet.sheet.canRename
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: renameSheet.sheet.save()
            }
        }
    }
}
