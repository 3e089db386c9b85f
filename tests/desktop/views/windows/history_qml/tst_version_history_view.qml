import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.History

// The Version History window as the user meets it, over a stand-in for its
// state: only the loading view until the first load ends, the rows with
// their buttons, the diff pane in each of its states, the empty list, a
// failed load with its retry, the restore question and its failure, and
// Done and Escape handing the dismissal to the host.
Item {
    id: root
    width: 440
    height: 520

    // What VersionHistoryState offers the window; `answer` and `fail` end
    // the load that `load` started. Every call is logged in `calls`.
    Component {
        id: stateMaker
        QtObject {
            property bool hasLoaded: false
            property bool isLoading: false
            property string error: ""
            property bool hasError: false
            property var versions: []
            readonly property int versionCount: versions.length
            property string selectedVersionId: ""
            property int selectedVersionNumber: 0
            readonly property bool hasSelection: selectedVersionId !== ""
            property bool showsDiffPane: false
            property bool isLoadingDiff: false
            property string diffError: ""
            property bool hasDiffError: false
            property bool hasDiff: false
            property int diffFromVersion: 0
            property int diffToVersion: 0
            property int diffAdditions: 0
            property int diffDeletions: 0
            property var diffLines: []
            property bool isRestoring: false
            property bool showsRestoreConfirmation: false
            property string restoreMessage: ""
            property bool showsRestoreFailure: false
            property string restoreFailureMessage: ""
            property var calls: []

            function record(call) { calls = calls.concat([call]) }
            function load() {
                record("load")
                isLoading = true
                error = ""
                hasError = false
            }
            function answer(list) {
                versions = list
                isLoading = false
                hasLoaded = true
            }
            function fail(message) {
                versions = []
                error = message
                hasError = true
                isLoading = false
                hasLoaded = true
            }
            function select(id) { record("select:" + id) }
            function showDiff(id) { record("showDiff:" + id) }
            function hideDiff() { record("hideDiff") }
            function retryDiff() { record("retryDiff") }
            function askRestore(id) { record("askRestore:" + id) }
            function cancelRestore() { record("cancelRestore"); showsRestoreConfirmation = false }
            function confirmRestore() { record("confirmRestore"); showsRestoreConfirmation = false }
            function dismissRestoreFailure() { record("dismissRestoreFailure"); showsRestoreFailure = false }
            function dismiss() { record("dismiss") }
        }
    }

    Component {
        id: viewMaker
        VersionHistoryView {}
    }

    readonly property var sampleVersions: [
        { versionId: "id-3", versionNumber: 3, sizeText: "1.2 kB", dateText: "Mar 5, 2024, 10:20 AM", diffable: true },
        { versionId: "id-2", versionNumber: 2, sizeText: "", dateText: "Mar 4, 2024, 9:00 AM", diffable: true },
        { versionId: "id-1", versionNumber: 1, sizeText: "500 bytes", dateText: "Mar 3, 2024, 8:00 AM", diffable: false }
    ]

    TestCase {
        id: testCase
        name: "VersionHistoryView"
        when: windowShown

        function open(fields) {
            const state = createTemporaryObject(stateMaker, root, fields || {})
            const view = createTemporaryObject(viewMaker, root, { history: state })
            verify(view !== null)
            view.forceActiveFocus()
            return view
        }
        // A window whose first load listed the sample versions.
        function openLoaded(fields) {
            const view = open(fields)
            view.history.answer(root.sampleVersions)
            tryCompare(item(view, "versionHistoryContent"), "opacity", 1)
            waitForRendering(view)
            return view
        }
        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name)
            return found
        }
        function row(view, number) { return item(view, "versionRow_" + number) }
        function rowPart(view, number, name) { return item(row(view, number), name) }
        function lastCall(view) { return view.history.calls[view.history.calls.length - 1] }

        function test_only_the_loading_view_shows_until_the_first_load_ends() {
            const view = open()
            compare(view.history.calls, ["load"])
            compare(item(view, "versionHistoryTitle").text, "Version History")
            const loading = item(view, "versionHistoryLoading")
            verify(loading.visible)
            compare(item(loading, "loadingMessage").text, "Loading versions...")
            compare(item(loading, "loadingSpinner").Accessible.name, "Loading version history")
            verify(!item(view, "versionHistoryContent").visible)

            view.history.answer(root.sampleVersions)
            tryCompare(item(view, "versionHistoryContent"), "opacity", 1)
            verify(item(view, "versionHistoryList").visible)
            tryCompare(loading, "visible", false)
        }

        function test_each_row_shows_its_version_size_and_date() {
            const view = openLoaded()
            compare(rowPart(view, 3, "versionRowBadgeText").text, "v3")
            compare(rowPart(view, 3, "versionRowTitle").text, "Version 3")
            compare(rowPart(view, 3, "versionRowSize").text, "1.2 kB")
            verify(rowPart(view, 3, "versionRowSize").visible)
            compare(rowPart(view, 3, "versionRowDate").text, "Mar 5, 2024, 10:20 AM")
            // An empty size is left out.
            verify(!rowPart(view, 2, "versionRowSize").visible)
            verify(rowPart(view, 2, "versionRowDate").visible)
        }

        function test_the_first_version_has_no_diff_button() {
            const view = openLoaded()
            verify(rowPart(view, 3, "versionRowDiff").visible)
            verify(rowPart(view, 2, "versionRowDiff").visible)
            verify(!rowPart(view, 1, "versionRowDiff").visible)
            compare(rowPart(view, 3, "versionRowDiff").Accessible.name, "Show diff for version 3")
            compare(rowPart(view, 1, "versionRowRestore").Accessible.name, "Restore to version 1")
            verify(rowPart(view, 1, "versionRowRestore").visible)
        }

        function test_every_restore_button_is_off_while_a_restore_runs() {
            const view = openLoaded()
            for (const number of [3, 2, 1]) verify(rowPart(view, number, "versionRowRestore").enabled)
            view.history.isRestoring = true
            for (const number of [3, 2, 1]) verify(!rowPart(view, number, "versionRowRestore").enabled, "v" + number)
            mouseClick(rowPart(view, 2, "versionRowRestore"))
            verify(!view.history.calls.includes("askRestore:id-2"))
            view.history.isRestoring = false
            verify(rowPart(view, 2, "versionRowRestore").enabled)
        }

        function test_a_tap_selects_diff_shows_and_restore_asks() {
            const view = openLoaded()
            mouseClick(row(view, 3), 60, row(view, 3).height / 2)
            compare(lastCall(view), "select:id-3")
            mouseClick(rowPart(view, 2, "versionRowDiff"))
            compare(lastCall(view), "showDiff:id-2")
            mouseClick(rowPart(view, 1, "versionRowRestore"))
            compare(lastCall(view), "askRestore:id-1")

            // The selected row on the theme's highlight, the others clear.
            view.history.selectedVersionId = "id-2"
            verify(row(view, 2).selected)
            verify(!row(view, 3).selected)
            verify(Qt.colorEqual(rowPart(view, 2, "versionRowBackground").color, Theme.colors.highlight))
        }

        function test_the_diff_pane_shows_only_when_asked_and_after_the_rows() {
            const view = openLoaded()
            const pane = item(view, "versionHistoryDiffPane")
            verify(!pane.visible)
            view.history.selectedVersionId = "id-3"
            view.history.selectedVersionNumber = 3
            view.history.showsDiffPane = true
            verify(pane.visible)
            compare(item(pane, "versionHistoryDiffTitle").text, "Changes in Version 3")
            waitForRendering(view)
            verify(pane.mapToItem(view, 0, 0).y >= row(view, 1).mapToItem(view, 0, row(view, 1).height).y)

            mouseClick(item(pane, "versionHistoryDiffHide"))
            compare(lastCall(view), "hideDiff")
        }

        function test_the_diff_pane_in_each_state_data() {
            return [
                { tag: "loading", fields: { isLoadingDiff: true }, shown: "versionHistoryDiffLoading" },
                { tag: "failed", fields: { hasDiffError: true, diffError: "Check your connection." },
                  shown: "versionHistoryDiffFailure" },
                { tag: "changes", fields: { hasDiff: true, diffAdditions: 2, diffFromVersion: 2, diffToVersion: 3,
                                            diffLines: [{ type: "addition", content: "x" }] },
                  shown: "versionHistoryDiff" },
                { tag: "none", fields: {}, shown: "versionHistoryDiffPlaceholder" }
            ]
        }
        function test_the_diff_pane_in_each_state(data) {
            const view = openLoaded({ selectedVersionId: "id-3", selectedVersionNumber: 3, showsDiffPane: true })
            for (const key in data.fields) view.history[key] = data.fields[key]
            const pane = item(view, "versionHistoryDiffPane")
            for (const name of ["versionHistoryDiffLoading", "versionHistoryDiffFailure", "versionHistoryDiff",
                                "versionHistoryDiffPlaceholder"]) {
                compare(item(pane, name).visible, name === data.shown, name)
            }
        }

        function test_a_failed_diff_shows_the_sentence_and_retries() {
            const view = openLoaded({ selectedVersionId: "id-3", selectedVersionNumber: 3, showsDiffPane: true,
                                      hasDiffError: true, diffError: "Check your connection." })
            const pane = item(view, "versionHistoryDiffPane")
            const message = item(pane, "versionHistoryDiffError")
            compare(message.text, "Check your connection.")
            verify(Qt.colorEqual(message.color, Theme.colors.error))
            waitForRendering(view)
            mouseClick(item(pane, "versionHistoryDiffRetry"))
            compare(lastCall(view), "retryDiff")
            compare(item(pane, "versionHistoryDiffPlaceholder").text, "Select a version to see changes")
        }

        function test_an_empty_history_says_so() {
            const view = open()
            view.history.answer([])
            const empty = item(view, "versionHistoryEmpty")
            tryCompare(empty, "visible", true)
            compare(item(empty, "emptyTitle").text, "No Version History")
            compare(item(empty, "emptyDescription").text, "This note has no previous versions yet.")
            verify(!item(view, "versionHistoryList").visible)
        }

        function test_a_failed_load_shows_the_sentence_and_try_again_loads_again() {
            const view = open()
            view.history.fail("Check your connection.")
            const failure = item(view, "versionHistoryError")
            tryCompare(failure, "visible", true)
            compare(item(failure, "errorMessage").text, "Check your connection.")
            tryCompare(item(view, "versionHistoryEmpty"), "visible", false)
            verify(!item(view, "versionHistoryList").visible)
            waitForRendering(view)
            mouseClick(item(failure, "errorRetry"))
            compare(view.history.calls, ["load", "load"])
            // Nothing to show while it loads again: the loading view.
            tryCompare(item(view, "versionHistoryLoading"), "visible", true)
            view.history.answer(root.sampleVersions)
            tryCompare(item(view, "versionHistoryList"), "visible", true)
        }

        function test_restore_asks_first_and_its_failure_is_told() {
            const view = openLoaded()
            view.history.restoreMessage = "This will replace the current note content with the version from 3/5/24, 10:20 AM."
            view.history.showsRestoreConfirmation = true
            const question = item(view, "versionHistoryRestoreAlert")
            tryCompare(question, "opened", true)
            compare(question.title, "Restore Version?")
            compare(item(question.contentItem, "versionHistoryRestoreAlertMessage").text, view.history.restoreMessage)
            verify(question.buttonItem("Cancel") !== null)
            waitForRendering(view)
            mouseClick(question.buttonItem("Restore"))
            verify(view.history.calls.includes("confirmRestore"))
            tryCompare(question, "visible", false)

            view.history.restoreFailureMessage = "Check your connection."
            view.history.showsRestoreFailure = true
            const failure = item(view, "versionHistoryRestoreFailure")
            tryCompare(failure, "opened", true)
            compare(failure.title, "Restore Failed")
            keyClick(Qt.Key_Escape)
            verify(view.history.calls.includes("dismissRestoreFailure"))
            tryCompare(failure, "visible", false)
        }

        function test_done_and_escape_dismiss() {
            const view = openLoaded()
            mouseClick(item(view, "versionHistoryDone"))
            compare(lastCall(view), "dismiss")
            view.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(view.history.calls.filter(call => call === "dismiss").length, 2)
        }

        // The item with the keys, and whether a ring shows around it.
        function ringShownOn(focused) {
            const ring = findChild(focused, "focusRing") || findChild(focused, "dialogButtonFocusRing")
            return ring !== null && ring.visible
        }

        // By the keys alone: Tab walks Done, each version with its diff and
        // Restore, and the diff pane's Hide, each with a ring; Space acts on
        // what has the keys, and Shift+Tab walks back.
        function test_tab_walks_every_control_with_a_ring_and_space_acts() {
            const view = openLoaded({ showsDiffPane: true, hasDiff: false })
            // The failure and empty views have faded out.
            tryCompare(item(view, "versionHistoryError"), "visible", false)
            tryCompare(item(view, "versionHistoryEmpty"), "visible", false)
            const expected = ["versionHistoryDone",
                              "versionRow_3", "versionRowDiff", "versionRowRestore",
                              "versionRow_2", "versionRowDiff", "versionRowRestore",
                              "versionRow_1", "versionRowRestore",
                              "versionHistoryDiffHide"]
            const window = view.Window.window
            const walked = []
            for (let i = 0; i < expected.length; ++i) {
                keyClick(Qt.Key_Tab)
                const focused = window.activeFocusItem
                verify(focused !== null, "nothing has the keys after " + walked.join(", "))
                walked.push(focused.objectName)
                verify(ringShownOn(focused), focused.objectName + " shows no ring")
            }
            compare(walked, expected)
            keyClick(Qt.Key_Space)
            compare(lastCall(view), "hideDiff")

            keyClick(Qt.Key_Backtab)
            compare(window.activeFocusItem, rowPart(view, 1, "versionRowRestore"))
            keyClick(Qt.Key_Space)
            compare(lastCall(view), "askRestore:id-1")
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Space)
            compare(lastCall(view), "select:id-1")
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Space)
            compare(lastCall(view), "askRestore:id-2")
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Return)
            compare(lastCall(view), "showDiff:id-2")
        }
    }
}
