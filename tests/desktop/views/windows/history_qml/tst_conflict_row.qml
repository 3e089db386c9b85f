import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Conflicts

// A conflict's row: its title (the note's name, else the start of its id),
// the versions, three buttons named and tipped for what they do, each
// signalling only its own request, a click elsewhere asking for the
// details, and while it resolves everything off and dimmed.
Item {
    id: root
    width: 500
    height: 200

    function childNamed(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: rowView
        ConflictRow {
            width: 480
            conflictId: "c1"
            noteId: "0123456789abcdef"
            noteName: ""
            localVersion: 3
            remoteVersion: 5
            resolving: false
        }
    }
    Component { id: signalSpy; SignalSpy {} }

    TestCase {
        name: "ConflictRow"
        when: windowShown

        function make(properties) {
            var row = createTemporaryObject(rowView, root, properties)
            verify(row !== null)
            waitForRendering(row)
            return row
        }
        function part(row, name) {
            var found = root.childNamed(row, name)
            verify(found !== null, name)
            return found
        }
        function spiesOn(row) {
            var made = {}
            for (const signalName of ["keepLocalRequested", "keepRemoteRequested", "detailsRequested"])
                made[signalName] = createTemporaryObject(signalSpy, root, { target: row, signalName: signalName })
            return made
        }
        function counts(made) {
            var heard = {}
            for (const name in made) heard[name] = made[name].count
            return heard
        }

        function test_a_note_without_a_name_shows_the_start_of_its_id() {
            var row = make({})
            compare(part(row, "conflictRowTitle").text, "Note 01234567...")
            compare(part(row, "conflictRowVersions").text, "v3 vs v5")
            verify(Qt.colorEqual(part(row, "conflictRowVersions").color, Theme.colors.textSecondary))
            compare(row.Accessible.name, "Conflict: Note 01234567, local version 3, remote version 5")
            verify(Qt.colorEqual(part(row, "conflictRowSymbol").color, Theme.colors.warning))
        }

        function test_a_named_note_shows_its_name_as_plain_text() {
            var row = make({ noteName: "<b>Plans</b>", localVersion: 1234, remoteVersion: 12345 })
            var title = part(row, "conflictRowTitle")
            compare(title.text, "<b>Plans</b>")
            compare(title.textFormat, Text.PlainText)
            compare(part(row, "conflictRowVersions").text, "v1234 vs v12345")
        }

        function test_each_button_is_named_and_tipped_and_signals_only_its_request_data() {
            return [
                { tag: "keep local", button: "conflictKeepLocal", text: "Keep local version",
                  heard: { keepLocalRequested: 1, keepRemoteRequested: 0, detailsRequested: 0 } },
                { tag: "keep remote", button: "conflictKeepRemote", text: "Keep remote version",
                  heard: { keepLocalRequested: 0, keepRemoteRequested: 1, detailsRequested: 0 } },
                { tag: "merge", button: "conflictMerge", text: "View details and merge",
                  heard: { keepLocalRequested: 0, keepRemoteRequested: 0, detailsRequested: 1 } },
            ]
        }
        function test_each_button_is_named_and_tipped_and_signals_only_its_request(data) {
            var row = make({})
            var heard = spiesOn(row)
            var button = part(row, data.button)
            compare(button.Accessible.name, data.text)
            compare(button.toolTip.text, data.text)
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(function () { return button.toolTip.visible })
            mouseClick(button)
            compare(counts(heard), data.heard)
        }

        function test_a_click_elsewhere_on_the_row_asks_for_the_details() {
            var row = make({})
            var heard = spiesOn(row)
            mouseClick(part(row, "conflictRowTitle"))
            compare(counts(heard), { keepLocalRequested: 0, keepRemoteRequested: 0, detailsRequested: 1 })
        }

        function test_the_pointer_tints_the_row_with_the_warning_colour() {
            var row = make({})
            mouseMove(row, 10, row.height / 2)
            tryVerify(function () { return row.hovered })
            var tint = part(row, "conflictRowBackground").color
            verify(Qt.colorEqual(Qt.rgba(tint.r, tint.g, tint.b, 1), Theme.colors.warning))
            fuzzyCompare(tint.a, 0.1, 0.01)
        }

        function test_while_resolving_everything_is_off_and_dimmed() {
            var row = make({ resolving: true })
            var heard = spiesOn(row)
            compare(row.enabled, false)
            compare(row.opacity, 0.6)
            verify(Qt.colorEqual(part(row, "conflictRowSymbol").color, Theme.colors.textTertiary))
            for (const name of ["conflictKeepLocal", "conflictKeepRemote", "conflictMerge"]) {
                var button = part(row, name)
                compare(button.enabled, false, name)
                verify(Qt.colorEqual(part(button, "conflictButtonIcon").color, Theme.colors.textTertiary), name)
                mouseClick(button)
            }
            mouseClick(part(row, "conflictRowTitle"))
            compare(counts(heard), { keepLocalRequested: 0, keepRemoteRequested: 0, detailsRequested: 0 })

            // Usable again once it is not.
            row.resolving = false
            compare(row.opacity, 1)
            mouseClick(part(row, "conflictKeepRemote"))
            compare(heard.keepRemoteRequested.count, 1)
        }
    }
}
