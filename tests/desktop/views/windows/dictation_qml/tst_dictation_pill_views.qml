import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.DictationPill

// The compact pill and the full pill in every state: the symbol, the text
// on screen, what accessibility announces, the theme's colours, the pulse
// and the cancel button.
Item {
    id: root
    width: 600
    height: 300

    Component {
        id: compactComponent
        DictationPillCompact {}
    }
    Component {
        id: fullComponent
        DictationPillView {}
    }

    function faded(colour, opacity) {
        return Qt.rgba(colour.r, colour.g, colour.b, opacity)
    }

    TestCase {
        name: "DictationPillCompact"
        when: windowShown

        // The text on screen, or "" when none is shown.
        function shownText(pill) {
            const label = findChild(pill, "pillText")
            return label.visible ? label.text : ""
        }

        function test_every_state_data() {
            const c = Theme.colors
            return [
                { tag: "idle", kind: "idle", transcription: "", symbol: "mic", text: "", label: "Ready",
                  foreground: c.textSecondary, background: c.backgroundSecondary, pulsing: false },
                { tag: "disabled", kind: "disabled", transcription: "", symbol: "mic.slash", text: "", label: "Disabled",
                  foreground: c.textSecondary, background: c.backgroundSecondary, pulsing: false },
                { tag: "recording", kind: "recording", transcription: "", symbol: "mic.fill", text: "REC",
                  label: "Recording", foreground: c.primary, background: faded(c.primary, 0.15), pulsing: true },
                { tag: "processing", kind: "processing", transcription: "", symbol: "waveform.circle", text: "...",
                  label: "Processing", foreground: c.primary, background: faded(c.primary, 0.15), pulsing: false },
                { tag: "processing a queue", kind: "processing", queueLength: 3, transcription: "",
                  symbol: "waveform.circle", text: "...", label: "Processing (3)", foreground: c.primary,
                  background: faded(c.primary, 0.15), pulsing: false },
                { tag: "error", kind: "error", message: "Model not downloaded", transcription: "",
                  symbol: "exclamationmark.triangle", text: "", label: "Model not downloaded",
                  foreground: c.error, background: c.backgroundSecondary, pulsing: false },
                { tag: "recording with words", kind: "recording", transcription: "hello there",
                  symbol: "mic.fill", text: "hello there", label: "hello there", foreground: c.primary,
                  background: faded(c.primary, 0.15), pulsing: true },
                // A transcription left over from recording, not "...".
                { tag: "processing with words", kind: "processing", transcription: "hello there",
                  symbol: "waveform.circle", text: "hello there", label: "hello there", foreground: c.primary,
                  background: faded(c.primary, 0.15), pulsing: false },
            ]
        }

        function test_every_state(data) {
            const pill = createTemporaryObject(compactComponent, root, {
                kind: data.kind, queueLength: data.queueLength || 0, message: data.message || "",
                transcription: data.transcription })
            const symbol = findChild(pill, "pillSymbol")
            compare(symbol.symbol, data.symbol)
            verify(Icons.has(symbol.symbol), "the kit draws " + symbol.symbol)
            compare(symbol.color, data.foreground)
            compare(shownText(pill), data.text)
            compare(findChild(pill, "pillText").color, data.foreground)
            compare(pill.Accessible.name, data.label)
            compare(pill.Accessible.role, Accessible.Button)
            compare(findChild(pill, "pillBackground").color, data.background)
            compare(pill.pulsing, data.pulsing)
            compare(pill.implicitHeight > 0, true)
        }

        function test_fonts() {
            const words = createTemporaryObject(compactComponent, root, { kind: "recording", transcription: "hi" })
            compare(findChild(words, "pillText").font, Typography.face("Inter-Regular", 12))
            const marker = createTemporaryObject(compactComponent, root, { kind: "recording" })
            compare(findChild(marker, "pillText").font, Typography.face("Inter-Regular", 11))
        }

        function test_a_long_transcription_keeps_its_end_in_view() {
            const words = "this is a very long dictation that goes on and on about many things and ends here"
            const pill = createTemporaryObject(compactComponent, root, { kind: "recording", transcription: words })
            const label = findChild(pill, "pillText")
            compare(pill.implicitWidth, 280)
            compare(pill.width, 280)
            verify(label.truncated)
            compare(label.elide, Text.ElideLeft)
            compare(label.lineCount, 1)
            verify(label.x + label.width <= 280 - 12)
            compare(pill.Accessible.name, words)
        }

        function test_without_words_there_is_no_width_limit() {
            const pill = createTemporaryObject(compactComponent, root, { kind: "error", message: "x" })
            verify(pill.implicitWidth < 280)
            const brief = createTemporaryObject(compactComponent, root, { kind: "recording", transcription: "ok" })
            verify(brief.implicitWidth < 280)
        }

        function test_the_transcription_is_plain_text() {
            const pill = createTemporaryObject(compactComponent, root, { kind: "recording", transcription: "<b>x</b>" })
            compare(findChild(pill, "pillText").textFormat, Text.PlainText)
            compare(shownText(pill), "<b>x</b>")
        }

        function test_a_click_anywhere_taps() {
            const pill = createTemporaryObject(compactComponent, root, { kind: "recording" })
            const taps = createTemporaryObject(spyComponent, root, { target: pill, signalName: "tapped" })
            mouseClick(pill, 2, pill.height / 2)
            mouseClick(pill, pill.width - 2, pill.height / 2)
            compare(taps.count, 2)
        }

        function test_a_theme_change_recolours_at_once() {
            const before = Theme.currentThemeId
            const pill = createTemporaryObject(compactComponent, root, { kind: "recording" })
            const other = Theme.themes.map(t => t.id).find(id => id !== before)
            verify(other !== undefined)
            Theme.setTheme(other)
            try {
                compare(findChild(pill, "pillSymbol").color, Theme.colorsFor(other).primary)
                compare(findChild(pill, "pillBackground").color, faded(Theme.colorsFor(other).primary, 0.15))
            } finally {
                Theme.setTheme(before)
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "DictationPillView"
        when: windowShown

        function test_every_state_data() {
            const c = Theme.colors
            return [
                { tag: "idle", kind: "idle", symbol: "mic", text: "Ready", label: "Dictation ready",
                  foreground: c.textSecondary, background: c.backgroundSecondary, border: c.border, busy: false },
                { tag: "disabled", kind: "disabled", symbol: "mic.slash", text: "Disabled", label: "Dictation disabled",
                  foreground: c.textSecondary, background: c.backgroundSecondary, border: c.border, busy: false },
                { tag: "recording", kind: "recording", symbol: "mic.fill", text: "Recording",
                  label: "Recording dictation, double-tap to cancel", foreground: c.primary,
                  background: faded(c.primary, 0.15), border: c.primary, busy: true },
                { tag: "processing", kind: "processing", symbol: "waveform.circle", text: "Processing",
                  label: "Processing dictation", foreground: c.primary, background: faded(c.primary, 0.1),
                  border: faded(c.primary, 0.5), busy: true },
                { tag: "processing a queue", kind: "processing", queueLength: 3, symbol: "waveform.circle",
                  text: "Processing (3)", label: "Processing dictation, 3 items in queue", foreground: c.primary,
                  background: faded(c.primary, 0.1), border: faded(c.primary, 0.5), busy: true },
                { tag: "error", kind: "error", message: "No microphone", symbol: "exclamationmark.triangle",
                  text: "No microphone", label: "Dictation error: No microphone", foreground: c.error,
                  background: faded(c.error, 0.1), border: c.error, busy: false },
            ]
        }

        function test_every_state(data) {
            const pill = createTemporaryObject(fullComponent, root, {
                kind: data.kind, queueLength: data.queueLength || 0, message: data.message || "" })
            const symbol = findChild(pill, "pillSymbol")
            compare(symbol.symbol, data.symbol)
            verify(Icons.has(symbol.symbol), "the kit draws " + symbol.symbol)
            compare(symbol.color, data.foreground)
            const label = findChild(pill, "pillText")
            compare(label.text, data.text)
            compare(label.color, data.foreground)
            compare(label.font, data.busy ? Typography.face("Inter-Medium", 12) : Typography.face("Inter-Regular", 12))
            compare(pill.Accessible.name, data.label)
            compare(pill.Accessible.selected, data.busy)
            const background = findChild(pill, "pillBackground")
            compare(background.color, data.background)
            compare(background.border.color, data.border)
            compare(background.border.width, data.busy ? 1.5 : 0.5)
            compare(pill.pulsing, data.kind === "recording")
            verify(pill.implicitHeight >= 28)

            const cancel = findChild(pill, "cancelButton")
            compare(cancel.visible, data.busy)
            compare(cancel.Accessible.name, "Cancel dictation")
            compare(findChild(pill, "cancelSymbol").symbol, "xmark.circle.fill")
            compare(findChild(pill, "cancelSymbol").color, Theme.colors.textSecondary)
            verify(cancel.width >= 28 && cancel.height >= 28)
        }

        function test_cancel_and_tap_are_apart() {
            const pill = createTemporaryObject(fullComponent, root, { kind: "recording" })
            const taps = createTemporaryObject(spyComponent, root, { target: pill, signalName: "tapped" })
            const cancels = createTemporaryObject(spyComponent, root, { target: pill, signalName: "cancelled" })
            const cancel = findChild(pill, "cancelButton")
            mouseClick(cancel, cancel.width / 2, cancel.height / 2)
            compare(cancels.count, 1)
            compare(taps.count, 0)
            mouseClick(pill, 4, pill.height / 2)
            compare(taps.count, 1)
            compare(cancels.count, 1)
        }

        function test_the_cancel_buttons_corners_are_not_its() {
            const pill = createTemporaryObject(fullComponent, root, { kind: "processing" })
            const cancels = createTemporaryObject(spyComponent, root, { target: pill, signalName: "cancelled" })
            const cancel = findChild(pill, "cancelButton")
            const taps = createTemporaryObject(spyComponent, root, { target: pill, signalName: "tapped" })
            mouseClick(cancel, 1, 1)
            compare(cancels.count, 0)
            compare(taps.count, 1)
        }

        function test_a_cancel_without_a_handler_does_nothing() {
            const pill = createTemporaryObject(fullComponent, root, { kind: "recording" })
            const cancel = findChild(pill, "cancelButton")
            mouseClick(cancel, cancel.width / 2, cancel.height / 2)
            compare(pill.kind, "recording")
        }
    }
}
