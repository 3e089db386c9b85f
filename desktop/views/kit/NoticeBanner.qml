import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A notice nobody asked for (another program deleted the note's file, a
// save failed, a sync went wrong): a bar laid out in the window, below
// what the user works in, never over it. It takes no focus and no key:
// its buttons answer a click and leave the keys where they were, so every
// key typed while it shows, Tab, Escape and Return among them, goes on
// where it was going. It waits until one of its buttons is clicked.
// `buttons` are { name, text, role, action }: role "default" is drawn as
// the primary one; a click runs the action and tells `answered(name)`. The
// owner hides it by clearing `shown` (its actions clear what showed it).
Rectangle {
    id: banner

    property bool shown: false
    property string title: ""
    property string message: ""
    property var buttons: []
    // A chord that presses the default button, one typing never produces
    // (never Tab, Escape, Return or a space alone), named beside the
    // message; empty: none. Two banners shown at once never share one.
    property string chord: ""
    readonly property var defaultEntry: buttons.find(b => b.role === "default") || null

    signal answered(string name)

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
    function press(name) {
        const entry = findName(name)
        if (!entry) return
        if (typeof entry.action === "function") entry.action()
        banner.answered(name)
    }

    Shortcut {
        sequence: banner.chord
        enabled: banner.shown && banner.chord !== "" && banner.defaultEntry !== null
        context: Qt.WindowShortcut
        onActivated: banner.press(banner.defaultEntry.name)
    }

    visible: shown
    implicitHeight: shown ? Math.max(words.implicitHeight, choices.implicitHeight) + 16 : 0
    color: Theme.colors.backgroundSecondary
    activeFocusOnTab: false

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.colors.border
    }
    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 3
        color: Theme.colors.warning
    }

    // Plain positioners: the buttons come and go with the notice's
    // choices, which a layout engine mid-arrangement does not survive.
    Column {
        id: words
        anchors.left: parent.left
        anchors.right: choices.left
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        SafeText {
            objectName: banner.objectName + "Title"
            width: parent.width
            text: banner.title
            visible: text !== ""
            color: Theme.colors.text
            font: Typography.subheadlineMedium
            wrapMode: Text.Wrap
        }
        SafeText {
            objectName: banner.objectName + "Message"
            width: parent.width
            text: banner.message
            visible: text !== ""
            color: Theme.colors.textSecondary
            font: Typography.caption
            wrapMode: Text.Wrap
        }
        SafeText {
            objectName: banner.objectName + "Chord"
            width: parent.width
            text: banner.chord !== "" && banner.defaultEntry ? banner.chord + ": " + banner.defaultEntry.text : ""
            visible: text !== ""
            color: Theme.colors.textTertiary
            font: Typography.caption2
        }
    }

    Row {
        id: choices
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Repeater {
            id: buttonRepeater
            model: banner.buttons
            DialogButton {
                required property var modelData
                readonly property string entryName: modelData.name
                objectName: banner.objectName + "Button" + modelData.name
                text: modelData.text
                variant: modelData.role === "default" ? "primary" : "secondary"
                font: Typography.subheadline
                // A click answers; the keys stay with whatever had them.
                focusPolicy: Qt.NoFocus
                activeFocusOnTab: false
                clicksOnReturn: false
                onClicked: banner.press(entryName)
            }
        }
    }
}
