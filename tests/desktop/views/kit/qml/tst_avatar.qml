import QtQuick
import QtTest
import Marblewick.Kit

// The avatar as drawn: a circle of the given size with the address's
// initials while there is no picture, the person symbol without an address.
Item {
    id: root
    width: 200
    height: 200

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        return null
    }

    Component {
        id: onBlack
        Rectangle {
            property alias avatar: avatar
            width: 100; height: 100
            color: "black"
            AvatarImage { id: avatar; size: 40 }
        }
    }

    TestCase {
        name: "AvatarImage"
        when: windowShown

        function test_initialsInACircleOfTheGivenSize() {
            var frame = createTemporaryObject(onBlack, root)
            frame.avatar.email = "  Ada.Lovelace@Example.ORG "
            compare(frame.avatar.width, 40)
            compare(frame.avatar.height, 40)
            compare(frame.avatar.initials, "AL")
            compare(frame.avatar.hasPicture, false)
            var disc = childNamed(frame.avatar, "avatarInitials")
            verify(disc.visible)
            verify(!childNamed(frame.avatar, "avatarSymbol").visible)
            verify(!childNamed(frame.avatar, "avatarPicture").visible)
            waitForRendering(frame)
            var grab = grabImage(frame)
            // The disc's colour at its centre's left, the black frame in its corner.
            verify(Qt.colorEqual(grab.pixel(4, 20), Theme.colors.backgroundTertiary))
            verify(Qt.colorEqual(grab.pixel(1, 1), "black"))
        }

        function test_noAddressShowsThePersonSymbol() {
            var frame = createTemporaryObject(onBlack, root)
            compare(frame.avatar.initials, "")
            verify(!childNamed(frame.avatar, "avatarInitials").visible)
            verify(childNamed(frame.avatar, "avatarSymbol").visible)
        }
    }
}
