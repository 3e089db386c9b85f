import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet in which the user writes an auto-response. Return adds
// (Shift+Return starts a new line), Escape cancels; both only while their
// buttons are enabled. The warning says what an auto-response answers.
FocusScope {
    id: addSheet
    // A QueueAddSheetState.
    property var sheet: null

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight
    focus: true

    // Each opening starts in the field, even after a click left it.
    onVisibleChanged: if (visible) area.forceActiveFocus()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (addSheet.sheet && addSheet.sheet.cancelEnabled) addSheet.sheet.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (addSheet.sheet) addSheet.sheet.submit()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    // A click outside the controls leaves the field.
    MouseArea {
        anchors.fill: parent
        onClicked: area.focus = false
    }

    FontMetrics {
        id: lines
        font: Typography.body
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
                objectName: "addSheetTitle"
                text: addSheet.sheet ? addSheet.sheet.title : ""
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "addSheetSubtitle"
                text: addSheet.sheet ? addSheet.sheet.subtitle : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        // Three lines tall at first, growing to six, then scrolling.
        ScrollView {
            id: editor
            objectName: "messageEditor"
            focus: true
            readonly property real lineRoom: lines.lineSpacing
            padding: 0
            clip: true
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(area.implicitHeight, lineRoom * 3 + 8), lineRoom * 6 + 8)
            background: Rectangle {
                radius: 8
                color: Theme.colors.backgroundSecondary
                border.width: 1
                border.color: area.activeFocus ? Theme.colors.primary : Theme.colors.border
            }

            TextArea {
                id: area
                objectName: "messageField"
                // Typing starts as soon as the sheet opens.
                focus: true
                text: addSheet.sheet ? addSheet.sheet.message : ""
                onTextChanged: if (addSheet.sheet && addSheet.sheet.message !== text) addSheet.sheet.message = text
                placeholderText: addSheet.sheet ? addSheet.sheet.placeholder : ""
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                padding: 4
                font: Typography.body
                color: Theme.colors.text
                selectionColor: Theme.colors.primary
                selectedTextColor: Theme.colors.buttonText
                placeholderTextColor: Theme.colors.textTertiary
                background: null
                Accessible.description: addSheet.sheet ? addSheet.sheet.fieldHint : ""
                // Tab goes on to the buttons; an answer has no use for tab characters.
                Keys.onTabPressed: area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onPressed: (event) => {
                    const isReturn = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                    if (isReturn && !(event.modifiers & Qt.ShiftModifier)) {
                        event.accepted = true
                        if (addSheet.sheet) addSheet.sheet.submit()
                    }
                }
            }
        }

        RowLayout {
            spacing: 4
            Layout.fillWidth: true
            ThemeIcon {
                symbol: "info.circle"
                size: 12
                color: Theme.colors.textSecondary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
            }
            SafeText {
                objectName: "addSheetInfo"
                text: addSheet.sheet ? addSheet.sheet.infoText : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        SafeText {
            objectName: "addSheetWarning"
            text: addSheet.sheet ? addSheet.sheet.warningText : ""
            color: Theme.colors.warning
            font: Typography.caption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 8
            DialogButton {
                objectName: "cancelButton"
                text: addSheet.sheet ? addSheet.sheet.cancelText : ""
                variant: "secondary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: addSheet.sheet !== null && addSheet.sheet.cancelEnabled
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: addSheet.sheet.cancel()
            }
            DialogButton {
                objectName: "addResponseButton"
                text: addSheet.sheet ? addSheet.sheet.addButtonText : ""
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: addSheet.sheet !== null && addSheet.sheet.addEnabled
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: addSheet.sheet.submit()
            }
        }
    }
}
