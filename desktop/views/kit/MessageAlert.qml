import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// An alert that tells something and offers a choice: a title, a plain-text
// message and its buttons, each { name, text, role, action }: role
// "cancel" answers Escape, "default" (drawn as the primary button) is the
// button the alert opens on, so Return answers it; without one the alert
// opens on the "cancel" one. The alert is open while `shown`; however it
// closes, `closed` tells the owner, who clears what showed it. Keys go to
// the alert while it is on top.
AlertDialog {
    id: alert

    property bool shown: false
    property string message: ""
    property var buttons: []

    readonly property var cancelButton: findRole("cancel")
    readonly property var defaultButton: findRole("default")

    function findRole(role) {
        for (let i = 0; i < buttons.length; ++i) {
            if (buttons[i].role === role) return buttons[i]
        }
        return null
    }
    // The entry itself: the copy a Repeater hands its delegates has lost
    // the functions.
    function findName(name) {
        for (let i = 0; i < buttons.length; ++i) {
            if (buttons[i].name === name) return buttons[i]
        }
        return null
    }
    // The button of an entry, by its name; null when not offered.
    function buttonItem(name) {
        for (let i = 0; i < buttonRepeater.count; ++i) {
            const item = buttonRepeater.itemAt(i)
            if (item && item.entryName === name) return item
        }
        return null
    }
    function press(entry) {
        if (!entry) return
        if (typeof entry.action === "function") entry.action()
        alert.close()
    }

    z: 10
    closePolicy: Popup.NoAutoClose
    width: Math.min(360, parent ? parent.width - 32 : 360)

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    keyedButtons: function () {
        const items = []
        for (let i = 0; i < buttonRepeater.count; ++i) {
            const item = buttonRepeater.itemAt(i)
            items.push({ item: item, role: item.entryRole })
        }
        return items
    }

    contentItem: FocusScope {
        id: keys
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                alert.press(alert.cancelButton)
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                alert.press(alert.defaultButton ? alert.defaultButton : alert.cancelButton)
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 16

            SafeText {
                objectName: alert.objectName + "Message"
                text: alert.message
                visible: text !== ""
                color: Theme.colors.text
                font: Typography.body
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            // Side by side while they fit; else one above another, each
            // as wide as the alert, its text wrapped, so that a long path
            // shows whole and two that differ anywhere stay apart.
            GridLayout {
                id: buttonGrid
                readonly property real rowWidth: {
                    let sum = 0
                    for (let i = 0; i < buttonRepeater.count; ++i) {
                        const item = buttonRepeater.itemAt(i)
                        if (item) sum += item.implicitWidth + (i > 0 ? columnSpacing : 0)
                    }
                    return sum
                }
                readonly property bool inRow: rowWidth <= column.width
                columns: inRow ? Math.max(1, buttonRepeater.count) : 1
                rowSpacing: 8
                columnSpacing: 8
                Layout.alignment: Qt.AlignRight
                Layout.fillWidth: !inRow
                Repeater {
                    id: buttonRepeater
                    model: alert.buttons
                    DialogButton {
                        required property var modelData
                        readonly property string entryName: modelData.name
                        readonly property string entryRole: modelData.role === undefined ? "" : modelData.role
                        objectName: alert.objectName + "Button" + modelData.name
                        text: modelData.text
                        variant: modelData.role === "default" ? "primary" : "secondary"
                        font: Typography.subheadline
                        onClicked: alert.press(alert.findName(entryName))
                        Layout.fillWidth: !buttonGrid.inRow
                    }
                }
            }
        }
    }
}
