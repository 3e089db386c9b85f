import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Sheets

// Tag chips and the list of them as the pointer meets them: a tap and a
// removal each reach only their own handler, chips keep a 44-high target,
// a tag's colour (none, or unreadable) shows as it should, and a list of
// no tags takes no room.
Item {
    id: root
    width: 400
    height: 400

    Component { id: chipView; TagChip { x: 10; y: 10 } }
    Component { id: listView; TagChipList { x: 10; y: 10 } }

    TestCase {
        name: "TagChips"
        when: windowShown

        function chip(properties) {
            var view = createTemporaryObject(chipView, root, properties)
            verify(view !== null)
            waitForRendering(view)
            return view
        }
        function part(view, name) {
            var found = findChild(view, name)
            verify(found !== null, name)
            return found
        }
        // Every chip of a list, in the list's order.
        function chipsOf(list) {
            var chips = []
            for (var i = 0; i < list.children.length; ++i) {
                if (list.children[i].tagName !== undefined) chips.push(list.children[i])
            }
            return chips
        }

        function test_a_chip_is_at_least_44_tall_with_its_capsule_centred_data() {
            return [
                { tag: "plain", removable: false },
                { tag: "with remove", removable: true },
            ]
        }
        function test_a_chip_is_at_least_44_tall_with_its_capsule_centred(data) {
            var view = chip({ tag: { id: "t1", name: "Work", color: "#C4B5FD", icon: "" },
                              onRemove: data.removable ? function () {} : null })
            verify(view.height >= 44, "height " + view.height)
            var capsule = part(view, "tagChipCapsule")
            fuzzyCompare(capsule.y + capsule.height / 2, view.height / 2, 0.5)
            compare(part(view, "tagChipRemove").visible, data.removable)
            compare(view.Accessible.name, "Tag: Work")
            compare(view.Accessible.role, Accessible.Button)
        }

        function test_a_click_reaches_only_its_own_handler_data() {
            return [
                { tag: "on the name", at: "tagChipName", taps: 1, removals: 0 },
                { tag: "on the symbol", at: "tagChipIcon", taps: 1, removals: 0 },
                { tag: "on the remove control", at: "tagChipRemove", taps: 0, removals: 1 },
            ]
        }
        function test_a_click_reaches_only_its_own_handler(data) {
            var taps = 0
            var removals = 0
            var view = chip({ tag: { id: "t1", name: "Work", color: "#C4B5FD", icon: "" },
                              onTap: function () { ++taps }, onRemove: function () { ++removals } })
            mouseClick(part(view, data.at))
            compare(taps, data.taps)
            compare(removals, data.removals)
            compare(part(view, "tagChipRemove").Accessible.name, "Remove tag Work")
        }

        function test_a_chip_without_a_tap_handler_ignores_clicks() {
            var removals = 0
            var view = chip({ tag: { id: "t1", name: "Work" }, onRemove: function () { ++removals } })
            mouseClick(part(view, "tagChipName"))
            compare(removals, 0)
            verify(!part(view, "tagChipTapArea").enabled)
        }

        function test_the_tag_colour_shows_in_symbol_name_and_outline_data() {
            var lavender = HexColors.fromHex("#C4B5FD")
            return [
                { tag: "coloured", color: "#C4B5FD", selected: false, iconColor: lavender, name: Theme.colors.textSecondary, border: Theme.colors.border },
                { tag: "coloured, selected", color: "#C4B5FD", selected: true, iconColor: Theme.colors.primary,
                  name: lavender, border: lavender },
                { tag: "colourless", color: "", selected: false, iconColor: Theme.colors.textSecondary,
                  name: Theme.colors.textSecondary, border: Theme.colors.border },
                { tag: "colour absent, selected", color: undefined, selected: true, iconColor: Theme.colors.primary,
                  name: Theme.colors.textSecondary, border: Theme.colors.textSecondary },
                { tag: "unreadable colour", color: "#zz", selected: false, iconColor: "black",
                  name: Theme.colors.textSecondary, border: Theme.colors.border },
                { tag: "unreadable colour, selected", color: "#zz", selected: true, iconColor: Theme.colors.primary,
                  name: "black", border: "black" },
            ]
        }
        function test_the_tag_colour_shows_in_symbol_name_and_outline(data) {
            var tag = { id: "t1", name: "Work" }
            if (data.color !== undefined) tag.color = data.color
            var view = chip({ tag: tag, selected: data.selected })
            verify(Qt.colorEqual(part(view, "tagChipIcon").color, data.iconColor), "icon " + part(view, "tagChipIcon").color)
            verify(Qt.colorEqual(part(view, "tagChipName").color, data.name), "name " + part(view, "tagChipName").color)
            var capsule = part(view, "tagChipCapsule")
            verify(Qt.colorEqual(capsule.border.color, data.border), "outline " + capsule.border.color)
            compare(capsule.border.width, data.selected ? 1.5 : 0.5)
        }

        function test_a_selected_chip_names_its_tag_in_the_medium_face_data() {
            return [
                { tag: "unselected", selected: false, font: Typography.caption },
                { tag: "selected", selected: true, font: Typography.captionMedium },
            ]
        }
        function test_a_selected_chip_names_its_tag_in_the_medium_face(data) {
            var view = chip({ tag: { id: "t1", name: "Work" }, selected: data.selected })
            var name = part(view, "tagChipName")
            compare(name.font.weight, data.font.weight)
            compare(name.font.family, data.font.family)
            compare(name.font.pixelSize, 12)
            verify(Typography.captionMedium.weight > Typography.caption.weight)
        }

        function test_a_chip_draws_its_own_symbol_or_the_tag() {
            compare(part(chip({ tag: { id: "t1", name: "Work", icon: "" } }), "tagChipIcon").symbol, "tag.fill")
            compare(part(chip({ tag: { id: "t1", name: "Work" } }), "tagChipIcon").symbol, "tag.fill")
            compare(part(chip({ tag: { id: "t1", name: "Work", icon: "star.fill" } }), "tagChipIcon").symbol, "star.fill")
        }

        function test_a_list_of_no_tags_takes_no_room_data() {
            return [ { tag: "empty", tags: [] }, { tag: "null", tags: null } ]
        }
        function test_a_list_of_no_tags_takes_no_room(data) {
            var list = createTemporaryObject(listView, root, { tags: data.tags, showRemoveButtons: true })
            verify(list !== null)
            waitForRendering(list)
            compare(list.width, 0)
            compare(list.height, 0)
            compare(chipsOf(list).length, 0)
        }

        function test_a_list_hands_each_chip_its_tag() {
            var tapped = []
            var removed = []
            var tags = [{ id: "a", name: "Alpha" }, { id: "b", name: "Beta", color: "#6EE7B7" }, { id: "c", name: "Gamma" }]
            var list = createTemporaryObject(listView, root, {
                tags: tags, showRemoveButtons: true,
                onTap: function (tag) { tapped.push(tag.id) },
                onRemove: function (tag) { removed.push(tag.id) } })
            waitForRendering(list)
            var chips = chipsOf(list)
            compare(chips.length, 3)
            compare(chips.map(function (c) { return c.tagName }), ["Alpha", "Beta", "Gamma"])
            for (var i = 0; i < chips.length; ++i) compare(chips[i].selected, false)
            mouseClick(part(chips[1], "tagChipName"))
            mouseClick(part(chips[2], "tagChipRemove"))
            compare(tapped, ["b"])
            compare(removed, ["c"])
        }

        function test_remove_controls_show_only_when_asked_for() {
            var list = createTemporaryObject(listView, root, {
                tags: [{ id: "a", name: "Alpha" }], showRemoveButtons: false })
            waitForRendering(list)
            var only = chipsOf(list)[0]
            verify(!part(only, "tagChipRemove").visible)
            // Without the list's handlers a tap is still taken, and does nothing.
            verify(part(only, "tagChipTapArea").enabled)
            mouseClick(part(only, "tagChipName"))
            list.showRemoveButtons = true
            verify(part(only, "tagChipRemove").visible)
            // Without the list's handler a removal does nothing either.
            mouseClick(part(only, "tagChipRemove"))
            compare(chipsOf(list).length, 1)
        }

        function test_a_list_wraps_its_chips_at_its_width() {
            var tags = []
            for (var i = 0; i < 8; ++i) tags.push({ id: "t" + i, name: "Tag number " + i })
            var list = createTemporaryObject(listView, root, { tags: tags, width: 200 })
            waitForRendering(list)
            var chips = chipsOf(list)
            var lines = {}
            for (var j = 0; j < chips.length; ++j) {
                verify(chips[j].x + chips[j].width <= 200 || chips[j].x === 0)
                lines[chips[j].y] = true
            }
            verify(Object.keys(lines).length > 1)
            var last = chips[chips.length - 1]
            compare(list.implicitHeight, last.y + last.height)
        }
    }
}
