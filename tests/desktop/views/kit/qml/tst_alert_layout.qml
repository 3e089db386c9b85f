import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit

// An alert in a narrow window whose buttons and message are long paths:
// all of it stays inside the alert's box, and every button can be clicked.
Item {
    id: root
    width: 480
    height: 900

    // A path of `length` characters, ending in `tail`, with no space to
    // break it at.
    function longPath(tail, length) {
        let path = "/home/someone/notes/"
        while (path.length < length - tail.length) path += "a-folder-with-a-long-name/"
        return (path + tail).slice(-length)
    }

    Component {
        id: pathAlert
        MessageAlert {
            id: alert
            objectName: "pathAlert"
            title: "Which File Is the Note? " + root.longPath("title.md", 120)
            message: "Two files carry the note's id: " + root.longPath("message.md", 200)
                     + ". Which one is the note?"
            property var pressedNames: []
            buttons: {
                const list = []
                for (const name of ["First", "Second", "Third"]) {
                    list.push({ name: name, text: root.longPath(name + ".md", 200), role: "",
                                action: function() { alert.pressedNames.push(name) } })
                }
                list.push({ name: "NotNow", text: "Not Now", role: "cancel",
                            action: function() { alert.pressedNames.push("NotNow") } })
                return list
            }
        }
    }

    SignalSpy { id: openedSpy; signalName: "opened" }

    TestCase {
        name: "alertLayout"
        when: windowShown

        function childNamed(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = childNamed(item.children[i], name)
                if (found) return found
            }
            if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
            return null
        }
        function opened() {
            const alert = createTemporaryObject(pathAlert, root)
            verify(alert)
            openedSpy.clear()
            openedSpy.target = alert
            alert.open()
            openedSpy.wait()
            waitForRendering(root)
            return alert
        }
        // `item` whole inside the alert's box, and its text not cut short.
        function verifyInside(alert, item, what) {
            const box = alert.background
            const at = item.mapToItem(box, 0, 0)
            verify(at.x >= 0 && at.y >= 0, what + " starts inside the box: " + at.x + "," + at.y)
            verify(at.x + item.width <= box.width, what + " ends inside the box: " + (at.x + item.width)
                   + " > " + box.width)
            verify(at.y + item.height <= box.height, what + " ends above the box's bottom")
        }
        function verifyTextShown(text, what) {
            verify(text.lineCount > 1, what + " wraps")
            verify(text.contentWidth <= text.width + 0.5, what + " keeps inside its width: "
                   + text.contentWidth + " > " + text.width)
            verify(!text.truncated, what + " shows whole")
        }

        function test_everyButtonAndTheMessageStayInsideTheBox() {
            const alert = opened()
            verify(alert.background.width <= root.width, "the box fits the window")
            for (const name of ["First", "Second", "Third", "NotNow"]) {
                const button = alert.buttonItem(name)
                verify(button, name)
                verifyInside(alert, button, name)
                if (name !== "NotNow") verifyTextShown(childNamed(button, "dialogButtonLabel"), name)
            }
            const message = childNamed(alert.contentItem, "pathAlertMessage")
            verify(message)
            verifyInside(alert, message, "the message")
            verifyTextShown(message, "the message")
            const title = childNamed(alert.header, "alertDialogTitle")
            verifyInside(alert, title, "the title")
            verifyTextShown(title, "the title")
        }

        function test_everyButtonCanBeClicked_data() {
            return ["First", "Second", "Third", "NotNow"].map(name => ({ tag: name, name: name }))
        }
        function test_everyButtonCanBeClicked(data) {
            const alert = opened()
            const button = alert.buttonItem(data.name)
            // Where the user can reach it: inside the window.
            const at = button.mapToItem(root, button.width / 2, button.height / 2)
            verify(at.x >= 0 && at.x < root.width && at.y >= 0 && at.y < root.height,
                   data.name + " lies in the window: " + at.x + "," + at.y)
            mouseClick(root, at.x, at.y)
            compare(alert.pressedNames, [data.name])
            tryCompare(alert, "visible", false)
        }

        // Tab still goes through the buttons as they are drawn, top down.
        function test_tabGoesDownTheButtonsLaidInAColumn() {
            const alert = opened()
            keyClick(Qt.Key_Tab)
            const seen = []
            for (let i = 0; i < 4; ++i) {
                const at = ["First", "Second", "Third", "NotNow"].filter(n => alert.buttonItem(n).activeFocus)
                seen.push(at.length === 1 ? at[0] : "nothing")
                keyClick(Qt.Key_Tab)
            }
            compare(seen, ["First", "Second", "Third", "NotNow"])
        }
    }
}
