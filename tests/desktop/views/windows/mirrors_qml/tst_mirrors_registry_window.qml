import QtQuick
import QtTest
import Marblewick.MirrorsTest

// The File Mirrors window as the application opens it: its view over a
// state made for the opening, at least 800 by 500, closed by Close, and
// made afresh when opened again.
Item {
    id: root

    Component {
        id: hostComponent
        MirrorsWindowHost {}
    }

    TestCase {
        name: "MirrorsRegistryWindow"
        when: windowShown

        function view(window) {
            const loader = findChild(window.contentItem, "mirrorsViewLoader")
            verify(loader !== null)
            tryVerify(() => loader.item !== null, 2000, "the window draws its view")
            return loader.item
        }

        function test_the_window_shows_the_mirrors_view_and_close_closes_it() {
            const host = createTemporaryObject(hostComponent, root)
            verify(host.open())
            const window = host.window
            verify(window !== null)
            compare(window.title, "File Mirrors")
            compare(window.minimumWidth, 800)
            compare(window.minimumHeight, 500)
            const first = view(window)
            verify(first.mirrors !== null, "a state is made for the opening")
            verify(findChild(window.contentItem, "notAvailable") === null, "no window says it is not available")
            verify(findChild(first, "emptyList").visible)
            verify(findChild(first, "detailPlaceholder").visible)
            const firstState = first.mirrors

            // The create sheet at the window's first size: its fields and
            // buttons whole inside the window, the name field with the keys.
            first.mirrors.openCreateSheet()
            const popup = findChild(first, "createSheetPopup")
            tryCompare(popup, "opened", true)
            const sheet = findChild(first, "createSheet")
            waitForRendering(window.contentItem)
            for (const name of ["filenameField", "cancelButton", "createButton"]) {
                const control = findChild(sheet, name)
                const box = control.mapToItem(window.contentItem, 0, 0, control.width, control.height)
                verify(box.x >= 0 && box.y >= 0 && box.x + box.width <= window.width && box.y + box.height <= window.height,
                       name + " at " + JSON.stringify(box) + " in " + window.width + "x" + window.height)
            }
            verify(findChild(sheet, "filenameField").activeFocus, "the name field has the keys")
            first.mirrors.closeCreateSheet()
            tryCompare(popup, "visible", false)

            mouseClick(findChild(first, "closeButton"))
            tryCompare(host, "window", null)

            verify(host.open())
            const again = view(host.window)
            verify(again.mirrors !== firstState, "each opening has its own state")
            mouseClick(findChild(again, "closeButton"))
            tryCompare(host, "window", null)
        }
    }
}
