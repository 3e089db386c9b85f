import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One option out of the ping's list. Each row is its own choice, so rows
// with equal texts are chosen one at a time; either sends that text.
ResponseFormFrame {
    id: view
    // A ChoiceAnswer.
    property var form: null

    title: form ? form.navigationTitle : ""
    sendText: form ? form.sendLabel : "Send"
    sendEnabled: form !== null && form.canSend
    onDismissRequested: if (form) form.dismiss()
    onSendRequested: if (form) form.send()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: sections.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        FocusReveal { flickable: scroller }

        ColumnLayout {
            id: sections
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            SafeText {
                objectName: "messageHeader"
                visible: view.form !== null && view.form.hasTitle
                text: view.form ? view.form.title : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Rectangle {
                color: Theme.colors.backgroundSecondary
                radius: 8
                Layout.fillWidth: true
                implicitHeight: messageText.implicitHeight + 16
                SafeText {
                    id: messageText
                    objectName: "choiceMessage"
                    anchors.fill: parent
                    anchors.margins: 8
                    text: view.form ? view.form.message : ""
                    color: Theme.colors.text
                    font: Typography.body
                    wrapMode: Text.Wrap
                }
            }

            SafeText {
                text: "Options"
                color: Theme.colors.textSecondary
                font: Typography.caption
                Layout.topMargin: 8
            }
            SafeText {
                objectName: "noOptions"
                visible: view.form !== null && view.form.options.length === 0
                text: "No options provided"
                color: Theme.colors.textSecondary
                font: Typography.caption
            }
            Rectangle {
                visible: view.form !== null && view.form.options.length > 0
                color: Theme.colors.backgroundSecondary
                radius: 8
                Layout.fillWidth: true
                implicitHeight: rows.implicitHeight
                ColumnLayout {
                    id: rows
                    width: parent.width
                    spacing: 0
                    Repeater {
                        model: view.form ? view.form.options : []
                        delegate: AbstractButton {
                            id: row
                            required property int index
                            required property string modelData
                            readonly property bool chosen: view.form !== null && view.form.selectedIndex === index
                            objectName: "optionRow" + index
                            // Tab reaches each option and Space chooses it;
                            // Return stays the form's Send.
                            focusPolicy: Qt.StrongFocus
                            Layout.fillWidth: true
                            implicitHeight: rowContent.implicitHeight + 16
                            onClicked: view.form.select(index)
                            contentItem: Item {}
                            background: Rectangle {
                                color: row.down ? Theme.colors.backgroundTertiary : "transparent"
                                radius: 8
                                FocusRing { target: row; anchors.margins: 0 }
                            }
                            RowLayout {
                                id: rowContent
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                anchors.topMargin: 8
                                anchors.bottomMargin: 8
                                ColumnLayout {
                                    spacing: 4
                                    Layout.fillWidth: true
                                    SafeText {
                                        objectName: "optionText"
                                        text: row.modelData
                                        color: Theme.colors.text
                                        font: Typography.body
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                    SafeText {
                                        objectName: "optionDescription"
                                        visible: view.form !== null && view.form.hasDescription(row.index)
                                        text: view.form ? view.form.description(row.index) : ""
                                        color: Theme.colors.textSecondary
                                        font: Typography.caption
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                }
                                ThemeIcon {
                                    objectName: "checkmark"
                                    symbol: "checkmark"
                                    color: Theme.colors.primary
                                    visible: row.chosen
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
