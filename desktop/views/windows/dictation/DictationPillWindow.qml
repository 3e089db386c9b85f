import QtQuick
import QtQuick.Window

// The floating window of the dictation pill, above every other window and
// outside the window manager's reach, so it never takes the focus from the
// application being dictated into. Its controller sizes and places it.
Window {
    id: pillWindow
    // The controller's DictationPillModel.
    property QtObject pillModel: null
    readonly property real fittingWidth: compact.implicitWidth
    readonly property real fittingHeight: compact.implicitHeight

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    title: "Dictation"
    visible: false
    width: 80
    height: 32

    DictationPillCompact {
        id: compact
        objectName: "pillCompact"
        // At its own size, never stretched to the window's.
        width: implicitWidth
        height: implicitHeight
        kind: pillWindow.pillModel ? pillWindow.pillModel.kind : "disabled"
        queueLength: pillWindow.pillModel ? pillWindow.pillModel.queueLength : 0
        message: pillWindow.pillModel ? pillWindow.pillModel.message : ""
        transcription: pillWindow.pillModel ? pillWindow.pillModel.transcription : ""
        onTapped: if (pillWindow.pillModel) pillWindow.pillModel.tap()
    }
}
