import QtQuick
import Marblewick.Kit

// How both dictation pills draw a state: its symbol, its colours in the
// current theme and its description. `kind` is "disabled", "idle",
// "recording", "processing" or "error".
QtObject {
    property string kind: "disabled"
    property int queueLength: 0
    property string message: ""

    readonly property bool recording: kind === "recording"
    readonly property bool processing: kind === "processing"
    readonly property bool failed: kind === "error"
    // Recording and processing are the pill's busy states.
    readonly property bool busy: recording || processing

    readonly property string symbol: processing ? "waveform.circle"
                                   : recording ? "mic.fill"
                                   : failed ? "exclamationmark.triangle"
                                   : kind === "idle" ? "mic"
                                   : "mic.slash"
    readonly property bool pulses: recording

    readonly property color foreground: busy ? Theme.colors.primary
                                      : failed ? Theme.colors.error
                                      : Theme.colors.textSecondary
    readonly property color fullBackground: processing ? faded(Theme.colors.primary, 0.1)
                                          : recording ? faded(Theme.colors.primary, 0.15)
                                          : failed ? faded(Theme.colors.error, 0.1)
                                          : Theme.colors.backgroundSecondary
    readonly property color compactBackground: busy ? faded(Theme.colors.primary, 0.15)
                                             : Theme.colors.backgroundSecondary
    readonly property color border: processing ? faded(Theme.colors.primary, 0.5)
                                  : recording ? Theme.colors.primary
                                  : failed ? Theme.colors.error
                                  : Theme.colors.border

    // The state as the user reads it; an error is its message alone.
    readonly property string description: processing ? (queueLength === 0 ? "Processing" : "Processing (" + queueLength + ")")
                                        : recording ? "Recording"
                                        : failed ? message
                                        : kind === "idle" ? "Ready"
                                        : "Disabled"

    function faded(colour, opacity) {
        return Qt.rgba(colour.r, colour.g, colour.b, opacity)
    }
}
