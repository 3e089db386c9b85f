import QtQuick
import Marblewick.Kit

// The fuller dictation capsule: the state's symbol and name, with a cancel
// button while recording or processing, on a bordered capsule. A click on
// the capsule sends `tapped`, the cancel button `cancelled`.
Item {
    id: pill
    property string kind: "disabled"
    property int queueLength: 0
    property string message: ""
    signal tapped()
    signal cancelled()

    readonly property alias look: look
    readonly property bool pulsing: pulse.running
    readonly property int horizontalMargin: 12
    readonly property int verticalMargin: 8
    readonly property int spacing: 8

    DictationPillStyle {
        id: look
        kind: pill.kind
        queueLength: pill.queueLength
        message: pill.message
    }

    implicitWidth: 2 * horizontalMargin + symbolFrame.width + spacing + label.implicitWidth
                   + (cancelButton.visible ? spacing + cancelButton.width : 0)
    implicitHeight: Math.max(28, 2 * verticalMargin + Math.max(symbolFrame.height, label.implicitHeight,
                                                               cancelButton.visible ? cancelButton.height : 0))

    Rectangle {
        objectName: "pillBackground"
        anchors.fill: parent
        radius: height / 2
        color: look.fullBackground
        border.color: look.border
        border.width: look.busy ? 1.5 : 0.5
    }

    // The capsule's own click, under the cancel button's.
    MouseArea {
        anchors.fill: parent
        onClicked: pill.tapped()
    }

    Item {
        id: symbolFrame
        x: pill.horizontalMargin
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20

        ThemeIcon {
            id: symbol
            objectName: "pillSymbol"
            anchors.centerIn: parent
            symbol: look.symbol
            size: Math.round(17 * Typography.scale)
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
    }

    Text {
        id: label
        objectName: "pillText"
        x: symbolFrame.x + symbolFrame.width + pill.spacing
        anchors.verticalCenter: parent.verticalCenter
        text: look.description
        textFormat: Text.PlainText
        maximumLineCount: 1
        font: look.busy ? Typography.face("Inter-Medium", 12) : Typography.face("Inter-Regular", 12)
        color: look.foreground
    }

    Item {
        id: cancelButton
        objectName: "cancelButton"
        x: label.x + label.implicitWidth + pill.spacing
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        visible: look.busy

        ThemeIcon {
            objectName: "cancelSymbol"
            anchors.centerIn: parent
            symbol: "xmark.circle.fill"
            size: Math.round(12 * Typography.scale)
            color: Theme.colors.textSecondary
        }

        MouseArea {
            anchors.fill: parent
            // A round button: a press in a corner goes on to the capsule.
            onPressed: (mouse) => {
                const dx = mouse.x - width / 2
                const dy = mouse.y - height / 2
                mouse.accepted = dx * dx + dy * dy <= width * width / 4
            }
            onClicked: pill.cancelled()
        }

        Accessible.role: Accessible.Button
        Accessible.name: "Cancel dictation"
        Accessible.onPressAction: pill.cancelled()
    }

    Accessible.role: Accessible.Button
    Accessible.name: look.processing ? (queueLength > 0 ? "Processing dictation, " + queueLength
                                                                   + (queueLength === 1 ? " item in queue" : " items in queue")
                                                        : "Processing dictation")
                   : look.recording ? "Recording dictation, double-tap to cancel"
                   : look.failed ? "Dictation error: " + message
                   : kind === "idle" ? "Dictation ready"
                   : "Dictation disabled"
    Accessible.selected: look.busy
    Accessible.onPressAction: pill.tapped()
}
