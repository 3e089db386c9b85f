import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// Any number of the ping's options. Rows with equal texts tick together:
// the text is what is sent, in the list's order.
ResponseFormFrame {
    id: view
    // A MultiSelectAnswer.
    property var form: null
    // Bumped at each change of the form, so that the rows read their ticks again.
    property int revision: 0

    title: form ? form.navigationTitle : ""
    sendText: form ? form.sendLabel : "Send"
    sendEnabled: form !== null && form.canSend
    onDismissRequested: if (form) form.dismiss()
    onSendRequested: if (form) form.send()

    Connections {
        target: view.form
        function onChanged() { view.revision++ }
    }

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
                    objectName: "selectMessage"
                    anchors.fill: parent
                    anchors.margins: 8
                    text: view.form ? view.form.message : ""
                    color: Theme.colors.text
                    font: Typography.body
                    wrapMode: Text.Wrap
                }
            }

            SafeText {
                text: "Select All That Apply"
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
                            readonly property bool ticked: {
                                view.revision
                                return view.form !== null && view.form.isTicked(index)
                            }
                            objectName: "optionRow" + index
                            // Tab reaches each option and Space chooses it;
                            // Return stays the form's Send.
                            focusPolicy: Qt.StrongFocus
                            Layout.fillWidth: true
                            implicitHeight: rowContent.implicitHeight + 16
                            onClicked: view.form.toggle(index)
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
                                ThemeIcon {
                                    objectName: "tickBox"
                                    symbol: row.ticked ? "checkmark.square.fill" : "square"
                                    color: row.ticked ? Theme.colors.primary : Theme.colors.textSecondary
                                    Layout.alignment: Qt.AlignVCenter
                                }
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
                            }
                        }
                    }
                }
            }
        }
    }
}
