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

    // An animator runs on its window's scene graph: out of a window that
    // shows (a closed sheet's content) it would never end and would wake the
    // window every frame, so there the change is made at once.
    function fadeTo(show) {
        fadeIn.stop()
        fadeOut.stop()
        const window = fading.Window.window
        if (window === null || !window.visible) opacity = show ? 1 : 0
        else if (show) fadeIn.start()
        else fadeOut.start()
    }

    Component.onCompleted: if (shown) fadeTo(true)
    onShownChanged: fadeTo(shown)

    OpacityAnimator { id: fadeIn; target: fading; to: 1; duration: 250; easing.type: Easing.InOutQuad }
    OpacityAnimator { id: fadeOut; target: fading; to: 0; duration: 250; easing.type: Easing.InOutQuad }
}
