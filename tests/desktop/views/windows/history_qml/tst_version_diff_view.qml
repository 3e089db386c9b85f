import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.History

// One version's changes as the user reads them: the counts as the record
// gives them, the compared versions, and each line with its marker, its
// colours and what a screen reader says of it.
Item {
    id: root
    width: 420
    height: 300

    Component {
        id: diffMaker
        VersionDiffView { width: 400 }
    }

    readonly property var sampleLines: [
        { type: "addition", content: "x" },
        { type: "deletion", content: "y" },
        { type: "unchanged", content: "  z <b>" }
    ]

    TestCase {
        name: "VersionDiffView"
        when: windowShown

        function make(fields) {
            const view = createTemporaryObject(diffMaker, root, fields)
            verify(view !== null)
            return view
        }
        function item(view, name) {
            const found = findChild(view, name)
            verify(found !== null, name)
            return found
        }
        function sameColor(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
        }
        function tinted(base) { return Qt.rgba(base.r, base.g, base.b, 0.15) }

        function test_the_header_gives_the_records_counts_and_the_compared_versions() {
            // Three additions though only one line is given: the record counts.
            const view = make({ additions: 3, deletions: 0, fromVersion: 4, toVersion: 5, lines: root.sampleLines })
            compare(item(view, "versionDiffAdditionsCount").text, "+3")
            compare(item(view, "versionDiffAdditionsLabel").text, "additions")
            compare(item(view, "versionDiffDeletionsCount").text, "0", "no minus on nothing")
            compare(item(view, "versionDiffDeletionsLabel").text, "deletions")
            compare(item(view, "versionDiffRange").text, "v4 \u2192 v5")
            compare(item(view, "versionDiffAdditions").Accessible.name, "3 additions")
            compare(item(view, "versionDiffDeletions").Accessible.name, "0 deletions")
            sameColor(item(view, "versionDiffAdditionsCount").color, Theme.colors.primary, "additions")
            sameColor(item(view, "versionDiffDeletionsCount").color, Theme.colors.error, "deletions")
            sameColor(item(view, "versionDiffAdditionsLabel").color, Theme.colors.textSecondary, "label")
        }

        function test_one_change_is_named_in_the_singular() {
            const view = make({ additions: 1, deletions: 1, fromVersion: 1, toVersion: 2, lines: root.sampleLines })
            compare(item(view, "versionDiffAdditionsLabel").text, "addition")
            compare(item(view, "versionDiffDeletionsLabel").text, "deletion")
            compare(item(view, "versionDiffAdditions").Accessible.name, "1 addition")
            compare(item(view, "versionDiffDeletions").Accessible.name, "1 deletion")
        }

        function test_each_line_has_its_marker_colours_and_spoken_text_data() {
            return [
                { tag: "addition", at: 0, marker: "+", spoken: "Added: x", content: "x",
                  text: () => Theme.colors.primary, fill: () => tinted(Theme.colors.primary),
                  mark: () => Theme.colors.primary },
                { tag: "deletion", at: 1, marker: "-", spoken: "Removed: y", content: "y",
                  text: () => Theme.colors.error, fill: () => tinted(Theme.colors.error),
                  mark: () => Theme.colors.error },
                { tag: "unchanged", at: 2, marker: " ", spoken: "  z <b>", content: "  z <b>",
                  text: () => Theme.colors.text, fill: () => "transparent",
                  mark: () => Theme.colors.textSecondary }
            ]
        }
        function test_each_line_has_its_marker_colours_and_spoken_text(data) {
            const view = make({ additions: 1, deletions: 1, fromVersion: 1, toVersion: 2, lines: root.sampleLines })
            const line = item(view, "versionDiffLine_" + data.at)
            compare(line.Accessible.name, data.spoken)
            const marker = findChild(line, "versionDiffLineMarker")
            const content = findChild(line, "versionDiffLineContent")
            compare(marker.text, data.marker)
            compare(marker.width, 20)
            // Verbatim, leading blanks and markup characters alike.
            compare(content.text, data.content)
            compare(content.textFormat, Text.PlainText)
            sameColor(content.color, data.text(), "content")
            sameColor(marker.color, data.mark(), "marker")
            sameColor(line.color, data.fill(), "background")
        }

        function test_one_row_per_line_and_none_for_no_lines() {
            const view = make({ lines: root.sampleLines })
            verify(findChild(view, "versionDiffLine_2") !== null)
            verify(findChild(view, "versionDiffLine_3") === null)
            view.lines = []
            tryVerify(() => findChild(view, "versionDiffLine_0") === null)
        }
    }
}
