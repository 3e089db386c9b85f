import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Ping

// The sidebar's "Pings" row: the badge stops at 99, the accessible name
// carries the full count, and a click anywhere in the row opens the pings.
Item {
    id: root
    width: 300
    height: 100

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
        id: buttonView
        PingSidebarButton { width: 240 }
    }

    TestCase {
        name: "PingSidebarButton"
        when: windowShown

        function init() { SettingsPings.reset() }

        function open(count) {
            var button = SettingsPings.makeButton()
            button.pendingCount = count
            var view = createTemporaryObject(buttonView, root, { button: button })
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function item(within, name) {
            var found = childNamed(within, name)
            verify(found !== null, name)
            return found
        }

        function test_the_badge_data() {
            return [
                { tag: "none", count: 0, badge: false, accessible: "Pings" },
                { tag: "one", count: 1, badge: true, text: "1", accessible: "Pings, 1 pending" },
                { tag: "99", count: 99, badge: true, text: "99", accessible: "Pings, 99 pending" },
                { tag: "100", count: 100, badge: true, text: "99+", accessible: "Pings, 100 pending" },
                { tag: "250", count: 250, badge: true, text: "99+", accessible: "Pings, 250 pending" },
            ]
        }
        function test_the_badge(data) {
            var view = open(data.count)
            compare(view.objectName, "pingSidebarButton")
            compare(item(view, "pingsLabel").text, "Pings")
            compare(item(view, "pingBadge").visible, data.badge)
            if (data.badge) compare(item(view, "pingBadgeText").text, data.text)
            compare(view.Accessible.name, data.accessible)
            compare(item(view, "pingBell").color, data.badge ? Theme.colors.error : Theme.colors.textSecondary)
        }

        function test_the_badge_follows_the_count() {
            var view = open(0)
            verify(!item(view, "pingBadge").visible)
            view.button.pendingCount = 100
            verify(item(view, "pingBadge").visible)
            compare(item(view, "pingBadgeText").text, "99+")
            view.button.pendingCount = 0
            verify(!item(view, "pingBadge").visible)
        }

        function test_a_click_anywhere_in_the_row_opens_the_pings_data() {
            return [
                { tag: "on the word", where: "label" },
                { tag: "in the gap", where: "gap" },
                { tag: "on the badge", where: "badge" },
            ]
        }
        function test_a_click_anywhere_in_the_row_opens_the_pings(data) {
            var view = open(5)
            if (data.where === "label") {
                mouseClick(item(view, "pingsLabel"))
            } else if (data.where === "badge") {
                mouseClick(item(view, "pingBadge"))
            } else {
                var label = item(view, "pingsLabel")
                var badge = item(view, "pingBadge")
                var from = label.mapToItem(view, label.width, 0).x
                var to = badge.mapToItem(view, 0, 0).x
                verify(to - from > 20, "a gap between the word and the badge")
                mouseClick(view, (from + to) / 2, view.height / 2)
            }
            compare(SettingsPings.buttonClicks, 1)
        }
    }
}
