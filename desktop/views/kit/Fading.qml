import QtQuick

// Shown and hidden by fading over a quarter second, on the scene graph's
// own animators. While it fades out it stays visible, then it hides.
Item {
    id: fading
    // False fades it out; true (and being created shown) fades it in.
    property bool shown: true
    readonly property bool fading: fadeIn.running || fadeOut.running

    opacity: 0
    visible: shown || fadeOut.running

    Component.onCompleted: if (shown) fadeIn.start()
    onShownChanged: {
        if (shown) {
            fadeOut.stop()
            fadeIn.restart()
        } else {
            fadeIn.stop()
            fadeOut.restart()
        }
    }

    OpacityAnimator { id: fadeIn; target: fading; to: 1; duration: 250; easing.type: Easing.InOutQuad }
    OpacityAnimator { id: fadeOut; target: fading; to: 0; duration: 250; easing.type: Easing.InOutQuad }
}
