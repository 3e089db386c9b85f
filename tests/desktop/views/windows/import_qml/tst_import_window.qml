import QtQuick
import QtTest
import Marblewick.ImportTest

// The Import from Obsidian window as the application opens it: the wizard
// made for the opening, on its first step, and Cancel closes the window.
Item {
    id: root

    Component {
        id: hostComponent
        ImportWindowHost {}
    }

    TestCase {
        name: "ImportWindow"
        when: windowShown

        function test_the_window_shows_the_wizard_and_cancel_closes_it() {
            const host = createTemporaryObject(hostComponent, root)
            verify(host.open())
            const window = host.window
            verify(window !== null)
            const loader = findChild(window.contentItem, "importViewLoader")
            verify(loader !== null)
            tryVerify(() => loader.item !== null, 2000, "the window draws the wizard")
            verify(findChild(window.contentItem, "notAvailable") === null, "no window says it is not available")
            compare(findChild(loader.item, "stepTitle").text, "Select Obsidian Vault")
            mouseClick(findChild(loader.item, "leftButton"))
            tryCompare(host, "window", null)
        }
    }
}
