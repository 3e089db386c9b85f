import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The Mirrors pane's view over a stand-in controller: "None" without
// mirrors, else the count's badge over the enabled ones, and the way to
// the mirrors window.
Item {
    id: root
    width: 480
    height: 600

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: standInComponent
        QtObject {
            property int mirrorCount: 0
            property int enabledCount: 0
            readonly property string enabledText: enabledCount + " enabled"
            property int managed: 0
            function manageMirrors() { managed += 1 }
        }
    }
    Component {
        id: paneComponent
        MirrorsSettingsPane { anchors.fill: parent }
    }

    TestCase {
        name: "MirrorsSettingsPane"
        when: windowShown

        property var controller: null
        property var pane: null

        function init() {
            controller = createTemporaryObject(standInComponent, root)
            pane = createTemporaryObject(paneComponent, root, { controller: controller })
            verify(pane !== null)
            waitForRendering(pane)
        }

        function item(name) {
            var found = childNamed(pane, name)
            verify(found !== null, name)
            return found
        }

        function test_noMirrorsReadsNoneWhateverIsEnabled() {
            controller.enabledCount = 2
            verify(item("activeMirrorsNone").visible)
            compare(item("activeMirrorsNone").text, "None")
            verify(!item("activeMirrorsCounts").visible)
            verify(!item("enabledMirrorsText").visible)
        }

        function test_threeMirrorsTwoEnabled() {
            controller.mirrorCount = 3
            controller.enabledCount = 2
            verify(!item("activeMirrorsNone").visible)
            verify(item("activeMirrorsCounts").visible)
            compare(childNamed(item("activeMirrorsBadge"), "countBadgeText").text, "3")
            compare(item("activeMirrorsBadge").fill, Theme.colors.primary)
            compare(item("enabledMirrorsText").text, "2 enabled")
            compare(item("enabledMirrorsText").color, Theme.colors.textTertiary)
            waitForRendering(pane)
            // Both end at the row's trailing edge.
            var badge = item("activeMirrorsBadge")
            var enabled = item("enabledMirrorsText")
            var badgeRight = badge.mapToItem(pane, badge.width, 0).x
            var enabledRight = enabled.mapToItem(pane, enabled.width, 0).x
            fuzzyCompare(badgeRight, enabledRight, 1)
        }

        function test_textsAndManageMirrors() {
            compare(item("mirrorsAboutText").text,
                    "File mirrors provide one-way sync from a source file to one or more targets. Changes to the source are automatically copied to targets on sync.")
            compare(item("mirrorsUseCaseText").text,
                    "Use case: Keep a master CONTEXT.md in sync across multiple folders with different names like AGENTS.md and CLAUDE.md.")
            compare(item("mirrorsManageButton").text, "Manage Mirrors")
            mouseClick(item("mirrorsManageButton"))
            compare(controller.managed, 1)
        }
    }
}
