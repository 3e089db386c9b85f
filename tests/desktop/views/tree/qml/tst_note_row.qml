import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Tree

// The note row: what it says to a screen reader, the name it shows by the
// note's choice, its tag pills and overflow, its marks, its colours (the
// selection over the hover) and its one click.
Item {
    id: root
    width: 400
    height: 120

    function allNamed(item, name, found) {
        if (item.objectName === name) found.push(item)
        for (var i = 0; i < item.children.length; ++i) allNamed(item.children[i], name, found)
        return found
    }

    Component {
        id: rowView
        NoteRow { width: 360 }
    }

    SignalSpy { id: taps; signalName: "tap" }

    TestCase {
        name: "NoteRow"
        when: windowShown

        function init() {
            StoredChoices.clear()
            taps.clear()
        }
        function cleanup() { AnimationTime.release() }

        // Moves the animations' clock between two frames, as the window
        // ticks them.
        function advance(ms) {
            nextFrame()
            AnimationTime.advance(ms)
            nextFrame()
        }
        function nextFrame() {
            root.Window.window.update()
            waitForRendering(root)
        }

        function open(properties) {
            var row = createTemporaryObject(rowView, root, properties)
            verify(row !== null)
            waitForRendering(row)
            taps.target = row
            return row
        }
        function item(within, name) {
            var found = allNamed(within, name, [])
            verify(found.length === 1, name + ": " + found.length)
            return found[0]
        }
        function planNote(extra) {
            var note = { id: "n1", name: "plan.md", isPinned: false, isEncrypted: false }
            for (var key in extra) note[key] = extra[key]
            return note
        }
        function primaryAt(alpha) {
            var p = Theme.colors.primary
            return Qt.rgba(p.r, p.g, p.b, alpha)
        }
        function compareColor(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
        }

        function test_the_accessible_name_data() {
            return [
                { tag: "no alias", note: { name: "plan.md" }, shown: "plan.md", label: "Note: plan.md" },
                { tag: "alias with the file name", note: { alias: "Plan" }, shown: "Plan (plan.md)",
                  label: "Note: Plan" },
                { tag: "alias alone", note: { alias: "Plan" }, override: false, shown: "Plan",
                  label: "Note: Plan" },
                { tag: "markup stays text", note: { name: "<b>x</b>.md" }, shown: "<b>x</b>.md",
                  label: "Note: <b>x</b>.md" },
            ]
        }
        function test_the_accessible_name(data) {
            var row = open({ note: planNote(data.note), showFilenameForNote: data.override })
            compare(row.Accessible.name, data.label)
            compare(row.Accessible.role, Accessible.Button)
            var name = item(row, "noteRowName")
            compare(name.text, data.shown)
            compare(name.textFormat, Text.PlainText)
            verify(!row.Accessible.selected)
            row.isSelected = true
            verify(row.Accessible.selected)
            verify(!row.activeFocusOnTab)
        }

        function test_the_name_by_the_notes_choice_data() {
            return [
                { tag: "nothing stored", override: undefined, shown: "Plan (plan.md)" },
                { tag: "stored off", stored: false, override: undefined, shown: "Plan" },
                { tag: "stored on", stored: true, override: undefined, shown: "Plan (plan.md)" },
                { tag: "override off over stored on", stored: true, override: false, shown: "Plan" },
                { tag: "override on over stored off", stored: false, override: true, shown: "Plan (plan.md)" },
                { tag: "null is no override", stored: false, override: null, shown: "Plan" },
            ]
        }
        function test_the_name_by_the_notes_choice(data) {
            if (data.stored !== undefined) StoredChoices.store("n1", data.stored)
            var row = open({ note: planNote({ alias: "Plan" }), showFilenameForNote: data.override })
            compare(item(row, "noteRowName").text, data.shown)
            // The caller's global setting changes nothing.
            row.showFileName = true
            compare(item(row, "noteRowName").text, data.shown)
            row.showFileName = false
            compare(item(row, "noteRowName").text, data.shown)
        }

        function test_a_change_of_the_stored_choice_shows_at_once() {
            var row = open({ note: planNote({ alias: "Plan" }) })
            var name = item(row, "noteRowName")
            compare(name.text, "Plan (plan.md)")
            StoredChoices.store("n1", false)
            compare(name.text, "Plan")
            StoredChoices.store("n1", true)
            compare(name.text, "Plan (plan.md)")
        }

        function test_tags_data() {
            var five = [
                { id: "t1", name: "work", color: "#FF0000" }, { id: "t2", name: "home" },
                { id: "t3", name: "c" }, { id: "t4", name: "d" }, { id: "t5", name: "e" },
            ]
            return [
                { tag: "none", tags: [], list: false, pills: [], overflow: "" },
                { tag: "two", tags: five.slice(0, 2), list: true, pills: ["work", "home"], overflow: "" },
                { tag: "five", tags: five, list: true, pills: ["work", "home"], overflow: "+3" },
            ]
        }
        function test_tags(data) {
            var row = open({ note: planNote({}), tags: data.tags })
            compare(item(row, "noteRowTags").visible, data.list)
            var pills = allNamed(row, "noteRowTagPill", [])
            compare(pills.length, data.pills.length)
            for (var i = 0; i < pills.length; ++i) {
                compare(item(pills[i], "noteRowTagName").text, data.pills[i])
                compare(item(pills[i], "noteRowTagName").textFormat, Text.PlainText)
            }
            if (pills.length > 1) verify(pills[0].x < pills[1].x)
            var overflow = item(row, "noteRowTagOverflow")
            compare(overflow.visible, data.overflow !== "")
            if (data.overflow !== "") {
                compare(item(row, "noteRowTagOverflowText").text, data.overflow)
                verify(overflow.x > pills[pills.length - 1].x)
            }
        }

        function test_pill_colours() {
            var row = open({ note: planNote({}), tags: [
                { id: "t1", name: "red", color: "#FF0000" }, { id: "t2", name: "plain" } ] })
            var pills = allNamed(row, "noteRowTagPill", [])
            compareColor(pills[0].color, "#FF0000", "a tag's own colour")
            compareColor(item(pills[0], "noteRowTagName").color, HexColors.contrastingText("#FF0000"), "text on red")
            compareColor(pills[1].color, Theme.colors.primary, "a tag without colour")
            compareColor(item(pills[1], "noteRowTagName").color, HexColors.contrastingText(Theme.colors.primary),
                         "text on the primary")
        }

        function test_pin_and_lock_marks_data() {
            return [
                { tag: "neither", pinned: false, encrypted: false },
                { tag: "pinned", pinned: true, encrypted: false },
                { tag: "encrypted", pinned: false, encrypted: true },
                { tag: "both", pinned: true, encrypted: true },
            ]
        }
        function test_pin_and_lock_marks(data) {
            var row = open({ note: planNote({ isPinned: data.pinned, isEncrypted: data.encrypted }) })
            var pin = item(row, "noteRowPin")
            var lock = item(row, "noteRowLock")
            compare(pin.visible, data.pinned)
            compare(lock.visible, data.encrypted)
            compare(pin.symbol, "pin.fill")
            compare(lock.symbol, "lock.fill")
            compare(pin.Accessible.name, "Pinned")
            compare(lock.Accessible.name, "Encrypted")
            if (data.pinned && data.encrypted) verify(pin.x < lock.x, "the pin comes first")
            // At the trailing end.
            var last = data.encrypted ? lock : (data.pinned ? pin : null)
            if (last) {
                var end = last.mapToItem(row, last.width, 0).x
                verify(Math.abs(end - (row.width - 8)) < 1, "the marks end at " + end)
            }
            compareColor(pin.color, Theme.colors.textSecondary, "an unselected mark")
            row.isSelected = true
            compareColor(pin.color, Theme.colors.primary, "a selected mark")
            compareColor(lock.color, Theme.colors.primary, "a selected mark")
        }

        function test_a_note_left_unsynced_is_marked_until_its_mark_goes() {
            var row = open({ note: planNote({}) })
            var mark = item(row, "noteRowNotSynced")
            verify(!mark.visible, "a note in the cloud")
            MarkedNotes.mark(row.note.id)
            verify(mark.visible, "its sync given up and dismissed")
            compare(mark.symbol, "icloud.slash")
            compare(mark.Accessible.name, "Not synced")
            compareColor(mark.color, Theme.colors.warning, "the mark")
            MarkedNotes.clear()
            verify(!mark.visible, "pushed again")
        }

        function test_selected_colours() {
            var row = open({ note: planNote({}) })
            compareColor(item(row, "noteRowIcon").color, Theme.colors.textSecondary, "icon")
            compareColor(item(row, "noteRowName").color, Theme.colors.text, "name")
            compare(item(row, "noteRowIcon").symbol, "doc.text")
            row.isSelected = true
            compareColor(item(row, "noteRowIcon").color, Theme.colors.primary, "selected icon")
            compareColor(item(row, "noteRowName").color, Theme.colors.primary, "selected name")
        }

        function test_selection_wins_over_the_hover() {
            AnimationTime.take()
            var row = open({ note: planNote({}) })
            var background = item(row, "noteRowBackground")
            compareColor(background.color, primaryAt(0), "untouched")
            mouseMove(row, row.width / 2, row.height / 2)
            verify(row.isHovered)
            // The hover fades in over 0.2 s.
            advance(96)
            verify(background.color.a > 0.01 && background.color.a < 0.07, "half way: " + background.color.a)
            advance(150)
            compareColor(background.color, primaryAt(0.08), "hovered")
            // Selection shows at once and wins.
            row.isSelected = true
            compareColor(background.color, primaryAt(0.15), "selected and hovered")
            mouseMove(root, root.width - 2, root.height - 2)
            verify(!row.isHovered)
            advance(250)
            compareColor(background.color, primaryAt(0.15), "selected, pointer gone")
            row.isSelected = false
            compareColor(background.color, primaryAt(0), "neither")
        }

        function test_a_click_anywhere_taps_once() {
            var row = open({ note: planNote({ isPinned: true }), tags: [{ id: "t1", name: "work" }] })
            var places = [item(row, "noteRowIcon"), item(row, "noteRowName"), allNamed(row, "noteRowTagPill", [])[0],
                          item(row, "noteRowPin")]
            for (var i = 0; i < places.length; ++i) {
                mouseClick(places[i])
                compare(taps.count, i + 1)
            }
            // The empty space between the name and the marks.
            mouseClick(row, row.width * 0.6, row.height / 2)
            compare(taps.count, places.length + 1)
            // The row never selects itself.
            verify(!row.isSelected)
            verify(!row.activeFocus)
        }

        function test_the_name_shrinks_first() {
            var tags = [{ id: "t1", name: "work" }, { id: "t2", name: "home" }, { id: "t3", name: "x" }]
            var row = open({ note: planNote({ alias: "Plan", isPinned: true }), tags: tags })
            var name = item(row, "noteRowName")
            verify(!name.truncated, "room to spare: the whole name")
            row.note = planNote({ alias: "A plan with a far longer alias than the row has room for",
                                  isPinned: true })
            row.width = 260
            waitForRendering(row)
            verify(name.truncated)
            compare(name.lineCount, 1)
            var list = item(row, "noteRowTags")
            verify(list.width >= list.implicitWidth, "the tags keep their width")
            var pin = item(row, "noteRowPin")
            var end = pin.mapToItem(row, pin.width, 0).x
            verify(Math.abs(end - (row.width - 8)) < 1, "the pin stays at the end: " + end)
        }

        function test_at_least_28_high() {
            var row = open({ note: { id: "n2", name: "" } })
            verify(row.height >= 28)
            compare(row.Accessible.name, "Note: ")
        }
    }
}
