import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Mirrors

// A mirror's row and detail pane drawn from plain values: the status marks
// of enabled, disabled and failed mirrors, the last error as plain text,
// the syncing state and the relative time handed in.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: rowComponent
        MirrorRow { width: 360 }
    }
    Component {
        id: detailComponent
        MirrorDetailView { width: 440; height: 560 }
    }

    TestCase {
        name: "MirrorRowAndDetail"
        when: windowShown

        function test_status_marks_follow_enabled_and_error_data() {
            return [
                { tag: "enabled", enabled: true, error: "", dot: Theme.colors.success, word: "Enabled" },
                { tag: "disabled", enabled: false, error: "", dot: Theme.colors.textTertiary, word: "Disabled" },
                { tag: "disabled with an error", enabled: false, error: "gone", dot: Theme.colors.error, word: "Error" },
                { tag: "enabled with an error", enabled: true, error: "gone", dot: Theme.colors.error, word: "Error" },
            ]
        }

        function test_status_marks_follow_enabled_and_error(data) {
            const props = { sourceFileName: "CONTEXT.md", mirrorEnabled: data.enabled,
                            hasError: data.error !== "", lastError: data.error }
            const row = createTemporaryObject(rowComponent, root, props)
            compare(findChild(row, "statusDot").color, data.dot)
            compare(findChild(row, "statusTitle").text, data.error !== "" ? "Error" : "Never synced")

            const detail = createTemporaryObject(detailComponent, root, props)
            compare(findChild(detail, "badgeDot").color, data.dot)
            compare(findChild(detail, "statusWord").text, data.word)
            compare(findChild(detail, "syncButton").enabled, data.enabled)
            compare(findChild(detail, "toggleButton").text, data.enabled ? "Disable" : "Enable")
        }

        function test_the_last_error_is_plain_text() {
            const markup = "<b>bold</b> <img src=\"file:///x.png\">"
            const row = createTemporaryObject(rowComponent, root, { hasError: true, lastError: markup, mirrorEnabled: true })
            const detail = createTemporaryObject(detailComponent, root, { hasError: true, lastError: markup })
            for (const label of [findChild(row, "statusDetail"), findChild(detail, "lastError")]) {
                compare(label.text, markup)
                compare(label.textFormat, Text.PlainText)
            }
        }

        function test_a_sync_replaces_the_status_and_disables_sync_now() {
            const row = createTemporaryObject(rowComponent, root,
                                              { isSyncing: true, hasError: true, lastError: "x", mirrorEnabled: true })
            verify(findChild(row, "syncingSpinner").visible)
            verify(!findChild(row, "statusTitle").visible)
            const detail = createTemporaryObject(detailComponent, root, { isSyncing: true, mirrorEnabled: true })
            const sync = findChild(detail, "syncButton")
            compare(sync.text, "Syncing...")
            verify(!sync.enabled)
        }

        function test_the_last_sync_shows_its_relative_time() {
            const row = createTemporaryObject(rowComponent, root,
                                              { hasSynced: true, lastSyncedText: "5 min. ago", mirrorEnabled: true })
            compare(findChild(row, "statusTitle").text, "Synced")
            compare(findChild(row, "statusDetail").text, "5 min. ago")
            const detail = createTemporaryObject(detailComponent, root, { hasSynced: true, lastSyncedText: "5 min. ago" })
            verify(!findChild(detail, "neverSynced").visible)
            compare(findChild(detail, "lastSyncedText").text, "5 min. ago")
        }

        function test_the_buttons_hand_the_actions_back() {
            const detail = createTemporaryObject(detailComponent, root, { mirrorEnabled: true })
            const sync = signalSpy.createObject(detail, { target: detail, signalName: "syncRequested" })
            const toggle = signalSpy.createObject(detail, { target: detail, signalName: "toggleRequested" })
            const remove = signalSpy.createObject(detail, { target: detail, signalName: "removeRequested" })
            mouseClick(findChild(detail, "syncButton"))
            mouseClick(findChild(detail, "toggleButton"))
            mouseClick(findChild(detail, "removeButton"))
            compare(sync.count, 1)
            compare(toggle.count, 1)
            compare(remove.count, 1)
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
