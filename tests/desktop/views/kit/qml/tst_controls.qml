import QtQuick
import QtTest
import Marblewick.Kit

// The dialog controls, details rows, placeholders and status controls.
Item {
    id: root
    width: 700
    height: 500

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }
    // Colours of a grab come back rounded to 8 bits a channel.
    function near(a, b, slack) {
        return Math.abs(a.r - b.r) * 255 <= slack && Math.abs(a.g - b.g) * 255 <= slack
            && Math.abs(a.b - b.b) * 255 <= slack
    }
    function over(color, alpha, under) {
        return Qt.rgba(color.r * alpha + under.r * (1 - alpha), color.g * alpha + under.g * (1 - alpha),
                       color.b * alpha + under.b * (1 - alpha), 1)
    }

    // A button on black, so a see-through button shows as a darker one.
    Component {
        id: buttonOnBlack
        Rectangle {
            property alias button: button
            width: 200; height: 60
            color: "black"
            DialogButton { id: button; x: 20; y: 16; text: "Save" }
        }
    }
    Component {
        id: emptyState
        EmptyStateView { width: 400; height: 300; icon: "tray"; title: "No notes" }
    }
    Component {
        id: errorView
        ErrorView { width: 400; height: 300 }
    }
    Component {
        id: loadingOnBlack
        Rectangle {
            property alias loading: loading
            width: 200; height: 200
            color: "black"
            LoadingView { id: loading; anchors.fill: parent }
        }
    }
    Component {
        id: indicator
        SyncStatusIndicator {}
    }
    Component {
        id: badge
        ConnectionStatusBadge {}
    }
    Component {
        id: updateButton
        UpdateSidebarButton { width: 240 }
    }
    Component {
        id: infoRow
        InfoRow { width: 360 }
    }
    Component {
        id: settingsIcon
        SettingsIcon {}
    }
    Component {
        id: textArea
        DialogTextArea { width: 300; minHeight: 120 }
    }
    Component {
        id: pasteTarget
        TextEdit { width: 300; height: 30; textFormat: TextEdit.PlainText }
    }
    QtObject {
        id: network
        property bool online: true
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    TestCase {
        name: "controls"
        when: windowShown

        function init() { Theme.setTheme("dark") }
        function cleanup() { AnimationTime.release() }

        // Moves the animations' clock between two frames: the scene graph
        // starts an animator in the frame after it is asked to, and reports
        // where it is in the next.
        function advance(ms) {
            nextFrame()
            AnimationTime.advance(ms)
            nextFrame()
        }
        function nextFrame() {
            root.Window.window.update()
            waitForRendering(root)
        }

        function test_buttonColoursAsTheyAreEnabledAndPressed_data() {
            return [
                { tag: "primary", variant: "primary", enabled: true, fill: "primary", label: "buttonText" },
                { tag: "primary disabled", variant: "primary", enabled: false, fill: "backgroundTertiary", label: "textTertiary" },
                { tag: "secondary", variant: "secondary", enabled: true, fill: "backgroundSecondary", label: "text" },
                { tag: "secondary disabled", variant: "secondary", enabled: false, fill: "backgroundSecondary", label: "textSecondary" },
            ]
        }
        function test_buttonColoursAsTheyAreEnabledAndPressed(data) {
            var frame = createTemporaryObject(buttonOnBlack, root)
            var button = frame.button
            button.variant = data.variant
            button.enabled = data.enabled
            waitForRendering(frame)
            var fill = Theme.colors[data.fill]
            var inside = Qt.point(button.x + 6, button.y + button.height / 2)
            var shot = grabImage(frame)
            verify(near(shot.pixel(inside.x, inside.y), fill, 2), "fill " + shot.pixel(inside.x, inside.y) + " " + fill)
            compare(childNamed(button, "dialogButtonLabel").color, Theme.colors[data.label])
            compare(childNamed(button, "dialogButtonBorder").opacity, data.enabled ? 1.0 : 0.6)

            if (!data.enabled) return
            mousePress(button)
            waitForRendering(frame)
            shot = grabImage(frame)
            verify(near(shot.pixel(inside.x, inside.y), over(fill, 0.85, Qt.rgba(0, 0, 0, 1)), 3),
                   "pressed " + shot.pixel(inside.x, inside.y))
            mouseRelease(button)
            waitForRendering(frame)
            shot = grabImage(frame)
            verify(near(shot.pixel(inside.x, inside.y), fill, 2), "released " + shot.pixel(inside.x, inside.y))
        }

        function test_buttonSizeFollowsItsLabel() {
            var frame = createTemporaryObject(buttonOnBlack, root)
            var button = frame.button
            var label = childNamed(button, "dialogButtonLabel")
            compare(button.height, 28)
            compare(button.width, label.implicitWidth + 16)
            button.font.pixelSize = 40
            verify(button.height > 28)
            compare(button.height, label.implicitHeight)
        }

        function test_disabledButtonIgnoresClicks() {
            var frame = createTemporaryObject(buttonOnBlack, root)
            clickSpy.clear()
            clickSpy.target = frame.button
            frame.button.enabled = false
            mouseClick(frame.button)
            compare(clickSpy.count, 0)
            frame.button.enabled = true
            mouseClick(frame.button)
            compare(clickSpy.count, 1)
        }

        // Return and Enter act as Space does, once each, on the button
        // that has the keys; a disabled one takes neither.
        function test_returnAndEnterClickTheFocusedButton() {
            var frame = createTemporaryObject(buttonOnBlack, root)
            clickSpy.clear()
            clickSpy.target = frame.button
            frame.button.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(clickSpy.count, 1)
            keyClick(Qt.Key_Enter)
            compare(clickSpy.count, 2)
            frame.button.enabled = false
            keyClick(Qt.Key_Return)
            compare(clickSpy.count, 2)
        }

        function test_buttonsFollowATheThemeSwitch() {
            var frame = createTemporaryObject(buttonOnBlack, root)
            frame.button.variant = "primary"
            Theme.setTheme("forest")
            waitForRendering(frame)
            var shot = grabImage(frame)
            verify(near(shot.pixel(frame.button.x + 6, frame.button.y + 14), Theme.colorsFor("forest").primary, 2))
        }

        function test_multilineEditorIsAtLeastItsMinimumHeight() {
            var editor = createTemporaryObject(textArea, root)
            compare(editor.height, 120)
            editor.text = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj"
            verify(editor.textArea.implicitHeight > 120)
            verify(editor.height > 120)
            editor.text = "<b>x</b>"
            compare(editor.textArea.textFormat, TextEdit.PlainText)
        }

        function test_emptyStateShowsItsButtonOnlyWithTitleAndAction() {
            var calls = 0
            var view = createTemporaryObject(emptyState, root, { actionTitle: "New Note" })
            verify(!childNamed(view, "emptyAction").visible, "a title without an action")
            view.actionTitle = ""
            view.onAction = function() { ++calls }
            verify(!childNamed(view, "emptyAction").visible, "an action without a title")
            view.actionTitle = "New Note"
            var button = childNamed(view, "emptyAction")
            verify(button.visible)
            compare(childNamed(button, "placeholderButtonLabel").text, "New Note")
            mouseClick(button)
            compare(calls, 1)
            compare(childNamed(view, "emptyTitle").text, "No notes")
            verify(!childNamed(view, "emptyDescription").visible)
        }

        function test_emptyStateImageIsDrawnInButtonText() {
            AnimationTime.take()
            var view = createTemporaryObject(emptyState, root, { imageName: "marblewick", icon: "" })
            advance(300)
            var picture = childNamed(view, "emptyImageTile")
            verify(picture.visible)
            verify(!childNamed(view, "emptySymbol").visible)
            var shot = grabImage(picture)
            var tint = Theme.colors.buttonText
            var tile = Theme.colors.primary
            var tinted = 0
            for (var x = 12; x < 36; ++x) {
                for (var y = 12; y < 36; ++y) {
                    // Every pixel the tint, the tile, or the two blended at an edge.
                    var pixel = shot.pixel(x, y)
                    var share = (pixel.r - tile.r) / (tint.r - tile.r)
                    verify(near(pixel, over(tint, share, tile), 3), "at " + x + "," + y + ": " + pixel)
                    if (near(pixel, tint, 1)) ++tinted
                }
            }
            verify(tinted > 20, "the image drawn in buttonText")
        }

        function test_errorViewShowsTheSentenceAndRetries() {
            var view = createTemporaryObject(errorView, root, {
                message: Errors.sentenceFor("network", "token refresh failed")
            })
            compare(childNamed(view, "errorHeading").text, "Something went wrong")
            compare(childNamed(view, "errorMessage").text,
                    "Unable to connect. Please check your internet connection and try again.")
            // The case decides, not the words in its payload.
            view.message = Errors.sentenceFor("validation", "name too long: /notes/conflict.md")
            compare(childNamed(view, "errorMessage").text, "Please check your input and try again.")
            compare(Errors.sentence("HTTP 401"), "Your session has expired. Please sign in again.")
            verify(!childNamed(view, "errorRetry").visible)

            var retries = 0
            view.onRetry = function() { ++retries }
            var retry = childNamed(view, "errorRetry")
            verify(retry.visible)
            compare(childNamed(retry, "placeholderButtonLabel").text, "Try Again")
            mouseClick(retry)
            compare(retries, 1)
        }

        function test_outsideTextIsShownAsItCame() {
            var failed = createTemporaryObject(errorView, root, { message: "<b>x</b>" })
            var message = childNamed(failed, "errorMessage")
            compare(message.textFormat, Text.PlainText)
            compare(message.text, "<b>x</b>")

            var status = createTemporaryObject(indicator, root, { lastSyncError: "<b>x</b>" })
            compare(status.statusText, "Sync error: <b>x</b>")
            var tip = status.toolTip
            compare(tip.text, "Sync error: <b>x</b>")
            compare(tip.contentItem.textFormat, Text.PlainText)

            var update = createTemporaryObject(updateButton, root, { version: "<b>x</b>" })
            compare(childNamed(update, "versionText").text, "v<b>x</b>")
            compare(childNamed(update, "versionText").textFormat, Text.PlainText)

            var row = createTemporaryObject(infoRow, root, { label: "<i>l</i>", value: "<b>x</b>" })
            compare(childNamed(row, "infoLabel").textFormat, Text.PlainText)
            compare(childNamed(row, "infoValue").textFormat, TextEdit.PlainText)
            compare(childNamed(row, "infoValue").text, "<b>x</b>")

            var empty = createTemporaryObject(emptyState, root, { title: "<b>t</b>", description: "<b>d</b>" })
            compare(childNamed(empty, "emptyTitle").textFormat, Text.PlainText)
            compare(childNamed(empty, "emptyDescription").textFormat, Text.PlainText)
        }

        function test_placeholderFadesInOverAQuarterSecond() {
            AnimationTime.take()
            var frame = createTemporaryObject(loadingOnBlack, root)
            var background = Theme.colors.background
            var black = Qt.rgba(0, 0, 0, 1)
            waitForRendering(frame)
            verify(near(grabImage(frame).pixel(4, 4), black, 1), "nothing before the fade")
            verify(frame.loading.fading)
            AnimationTime.advance(128)
            waitForRendering(frame)
            var half = grabImage(frame).pixel(4, 4)
            verify(!near(half, black, 2) && !near(half, background, 2), "half way " + half)
            verify(frame.loading.fading)
            AnimationTime.advance(130)
            waitForRendering(frame)
            verify(near(grabImage(frame).pixel(4, 4), background, 1), "shown " + grabImage(frame).pixel(4, 4))
            verify(!frame.loading.fading)
            compare(frame.loading.opacity, 1)

            frame.loading.shown = false
            verify(frame.loading.visible, "still fading out")
            verify(childNamed(frame.loading, "loadingSpinner").running)
            advance(260)
            verify(!frame.loading.visible)
            // A hidden spinner left running would draw every frame for good.
            verify(!childNamed(frame.loading, "loadingSpinner").running)
        }

        // Out of any window (a closed sheet's placeholder) nothing draws a
        // fade: one left to the scene graph would never end, keep the
        // placeholder "fading" and visible, and wake the window every frame.
        function test_placeholderOutOfAWindowChangesAtOnce() {
            var view = createTemporaryObject(errorView, null)
            compare(view.Window.window, null)
            compare(view.opacity, 1)
            verify(!view.fading)
            view.shown = false
            verify(!view.fading)
            verify(!view.visible)
            compare(view.opacity, 0)
            view.shown = true
            verify(!view.fading)
            verify(view.visible)
            compare(view.opacity, 1)
        }

        function test_spinnersAreTintedPrimary() {
            var frame = createTemporaryObject(loadingOnBlack, root)
            var spinner = childNamed(frame.loading, "loadingSpinner")
            // On the real clock: the spinner turns and fades on its own.
            var at = spinner.mapToItem(frame, 0, 0)
            tryVerify(function() {
                var shot = grabImage(frame)
                var tinted = 0
                for (var x = at.x; x < at.x + spinner.width; ++x) {
                    for (var y = at.y; y < at.y + spinner.height; ++y) {
                        if (near(shot.pixel(x, y), Theme.colors.primary, 8)) ++tinted
                    }
                }
                return tinted > 20
            }, 3000, "the spinner drawn in primary")
        }

        function test_loadingAnnouncesItsMessageOrLoading() {
            var frame = createTemporaryObject(loadingOnBlack, root)
            var spinner = childNamed(frame.loading, "loadingSpinner")
            compare(spinner.Accessible.name, "Loading")
            verify(!childNamed(frame.loading, "loadingMessage").visible)
            frame.loading.message = "Loading notes"
            compare(spinner.Accessible.name, "Loading notes")
            verify(childNamed(frame.loading, "loadingMessage").visible)
        }

        function test_indicatorAndBadgeFollowTheNetwork() {
            AnimationTime.take()
            network.online = true
            var status = createTemporaryObject(indicator, root)
            var word = createTemporaryObject(badge, root)
            status.isOnline = Qt.binding(function() { return network.online })
            word.isConnected = Qt.binding(function() { return network.online })
            status.pendingCount = 4
            status.consecutiveSyncFailures = 2
            advance(300)
            var pending = childNamed(status, "syncPending")
            var offline = childNamed(status, "syncOffline")
            verify(pending.visible && pending.opacity === 1)
            compare(childNamed(status, "syncPendingCount").text, "4")
            compare(childNamed(status, "syncPendingCount").color, Theme.colors.error)
            verify(childNamed(status, "syncErrorBadge").visible)
            compare(word.Accessible.name, "Connected to cloud")
            compare(childNamed(word, "connectionWord").text, "Connected")
            compare(childNamed(word, "connectionDot").color, Theme.colors.success)

            network.online = false
            compare(status.statusText, "Offline - changes will sync when connection is restored")
            compare(word.Accessible.name, "Offline")
            compare(childNamed(word, "connectionWord").text, "Offline")
            compare(childNamed(word, "connectionDot").color, Theme.colors.error)
            verify(!childNamed(status, "syncErrorBadge").visible, "no badge offline")
            // The glyphs cross-fade: both are drawn while they do.
            verify(offline.visible && pending.visible)
            verify(offline.fading && pending.fading)
            advance(130)
            verify(offline.fading && pending.fading)
            advance(130)
            verify(!offline.fading && !pending.fading)
            verify(offline.visible && offline.opacity === 1)
            verify(!pending.visible)
        }

        function test_indicatorShowsTheRunningPass() {
            var status = createTemporaryObject(indicator, root, { isSyncing: true, currentSyncIndex: 0, totalSyncCount: 5 })
            compare(childNamed(status, "syncProgress").text, "0/5")
            compare(status.statusText, "Syncing 0 of 5...")
            status.totalSyncCount = 1
            verify(!childNamed(status, "syncProgress").visible)
            compare(status.statusText, "Syncing...")
            status.consecutiveSyncFailures = 1
            verify(childNamed(status, "syncErrorBadge").visible)
            compare(status.statusText, "Syncing...")
        }

        function test_updateButtonPillAndClicksAnywhere() {
            var runs = 0
            var button = createTemporaryObject(updateButton, root, { version: "", updateAction: function() { ++runs } })
            compare(childNamed(button, "versionText").text, "v")
            verify(childNamed(button, "versionPill").width > 0)
            button.version = "1.4.0"
            compare(childNamed(button, "versionText").text, "v1.4.0")
            compare(button.Accessible.name, "Update available, version 1.4.0")
            verify(button.height >= 28)
            // Between the word and the pill.
            var word = childNamed(button, "updateWord")
            var pill = childNamed(button, "versionPill")
            var gap = word.mapToItem(button, word.width, 0).x + 20
            verify(gap < pill.mapToItem(button, 0, 0).x)
            mouseClick(button, gap, button.height / 2)
            compare(runs, 1)
            button.version = "1.4.0-beta.12+build.2026.12.29"
            compare(word.lineCount, 1)
        }

        function test_infoRowCutsLongValuesAndCopiesThemWhole() {
            var path = "/home/me/notes/projects/marblewick/desktop/a-rather-long-folder-name/release-plan.md"
            var row = createTemporaryObject(infoRow, root, { label: "Path", value: path, isMonospace: true })
            var value = childNamed(row, "infoValue")
            verify(value.text.length < path.length)
            compare(value.lineCount, 1)
            verify(value.text.indexOf("…") > 0)
            compare(value.text.substring(0, 5), path.substring(0, 5))
            compare(value.text.substring(value.text.length - 8), path.substring(path.length - 8))

            value.forceActiveFocus()
            value.selectAll()
            keySequence(StandardKey.Copy)
            var target = createTemporaryObject(pasteTarget, root)
            target.paste()
            compare(target.text, path)

            var words = "Created on this laptop, then edited on the office desktop and synced over the weekend " +
                        "by both of them, and then once more on the train home when nobody was looking."
            row.isMonospace = false
            row.value = words
            compare(value.lineCount, 2)
            compare(value.text.substring(value.text.length - 1), "…")
            value.select(0, 7)
            keySequence(StandardKey.Copy)
            target.text = ""
            target.paste()
            compare(target.text, "Created")

            row.value = ""
            compare(childNamed(row, "infoLabel").text, "Path")
        }

        function test_infoRowLabelsKeepValuesAligned() {
            var brief = createTemporaryObject(infoRow, root, { label: "Id", value: "a" })
            var lengthy = createTemporaryObject(infoRow, root, { label: "A label much longer than its column", value: "b" })
            compare(childNamed(brief, "infoLabel").width, 80)
            compare(childNamed(lengthy, "infoLabel").width, 80)
            verify(childNamed(lengthy, "infoLabel").lineCount > 1)
            compare(childNamed(brief, "infoValue").x, childNamed(lengthy, "infoValue").x)
            compare(childNamed(lengthy, "infoValue").y, 0)
            tryVerify(function() { return lengthy.height > brief.height })
        }

        function test_settingsIconKeepsItsSlot() {
            var known = createTemporaryObject(settingsIcon, root, { systemName: "gearshape" })
            var unknown = createTemporaryObject(settingsIcon, root, { systemName: "no.such.symbol" })
            compare(known.width, 20)
            compare(unknown.width, 20)
            verify(childNamed(known, "settingsSymbol").visible)
            verify(!childNamed(unknown, "settingsSymbol").visible)
            compare(childNamed(known, "settingsSymbol").color, Theme.colors.primary)
        }
    }
}
