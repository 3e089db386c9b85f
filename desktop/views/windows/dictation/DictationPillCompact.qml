import QtQuick
import Marblewick.Kit

// The small dictation capsule the floating pill shows: the state's symbol,
// then the running transcription (its end kept in view) or a short marker.
// A click anywhere on it sends `tapped`.
Item {
    id: pill
    property string kind: "disabled"
    property int queueLength: 0
    property string message: ""
    property string transcription: ""
    signal tapped()

    readonly property alias look: look
    readonly property bool hasTranscription: transcription !== ""
    readonly property bool pulsing: pulse.running
    readonly property int maximumWidth: 280
    readonly property int horizontalMargin: 12
    readonly property int verticalMargin: 8
    readonly property int spacing: 8

    DictationPillStyle {
        id: look
        kind: pill.kind
        queueLength: pill.queueLength
        message: pill.message
    }

    // From the parts' own sizes, so the pill's size is current as soon as
    // its state or text is.
    readonly property real naturalWidth: 2 * horizontalMargin + symbol.width
                                         + (label.visible ? spacing + label.implicitWidth : 0)
    implicitWidth: hasTranscription ? Math.min(naturalWidth, maximumWidth) : naturalWidth
    implicitHeight: 2 * verticalMargin + Math.max(symbol.height, label.visible ? label.implicitHeight : 0)

    Rectangle {
        objectName: "pillBackground"
        anchors.fill: parent
        radius: height / 2
        color: look.compactBackground
    }

    ThemeIcon {
        id: symbol
        objectName: "pillSymbol"
        x: pill.horizontalMargin
        anchors.verticalCenter: parent.verticalCenter
        symbol: look.symbol
        size: Math.round(12 * Typography.scale)
        color: look.foreground

        SequentialAnimation on opacity {
            id: pulse
            running: look.pulses
            loops: Animation.Infinite
            NumberAnimation { to: 0.35; duration: 600; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 1; duration: 600; easing.type: Easing.InOutQuad }
            onRunningChanged: if (!running) symbol.opacity = 1
        }
    }

    Text {
        id: label
        objectName: "pillText"
        x: symbol.x + symbol.width + pill.spacing
        anchors.verticalCenter: parent.verticalCenter
        // A transcription longer than the pill's widest shows its end.
        width: pill.hasTranscription ? Math.min(implicitWidth, pill.maximumWidth - x - pill.horizontalMargin) : implicitWidth
        text: pill.hasTranscription ? pill.transcription : look.processing ? "..." : look.recording ? "REC" : ""
        visible: text !== ""
        textFormat: Text.PlainText
        maximumLineCount: 1
        // The most recent words stay in view.
        elide: Text.ElideLeft
        font: pill.hasTranscription ? Typography.face("Inter-Regular", 12) : Typography.face("Inter-Regular", 11)
        color: look.foreground
    }

    MouseArea {
        anchors.fill: parent
        onClicked: pill.tapped()
    }

    Accessible.role: Accessible.Button
    Accessible.name: hasTranscription ? transcription : look.description
    Accessible.onPressAction: pill.tapped()
}
