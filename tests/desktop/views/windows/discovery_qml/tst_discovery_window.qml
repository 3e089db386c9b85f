import QtQuick
import QtTest
import Marblewick.DiscoveryTest

// The Discover Files window as the application opens it: its view over a
// state made for the opening, closed by Cancel, and made afresh when
// opened again.
Item {
    id: root

    Component {
        id: hostComponent
        DiscoveryWindowHost {}
    }

    TestCase {
        name: "DiscoveryWindow"
        when: windowShown

        function view(window) {
            const loader = findChild(window.contentItem, "discoveryViewLoader")
            verify(loader !== null)
            tryVerify(() => loader.item !== null, 2000, "the window draws its view")
            return loader.item
        }

        function test_the_window_shows_the_discovery_view_and_cancel_closes_it() {
            const host = createTemporaryObject(hostComponent, root)
            verify(host.open())
            const window = host.window
            verify(window !== null)
            compare(window.title, "Discover Files")
            compare(window.minimumWidth, 800)
            compare(window.minimumHeight, 500)
            const first = view(window)
            verify(first.discovery !== null, "a state is made for the opening")
            verify(findChild(window.contentItem, "notAvailable") === null, "no window says it is not available")
            compare(findChild(first, "filesHeader").text, "Files (0)")
            const firstState = first.discovery

            mouseClick(findChild(first, "cancelButton"))
            tryCompare(host, "window", null)

            verify(host.open())
            const again = view(host.window)
            verify(again.discovery !== firstState, "each opening has its own state")
            mouseClick(findChild(again, "cancelButton"))
            tryCompare(host, "window", null)
        }
    }
}
