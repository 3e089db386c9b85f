import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A modal alert over the whole window in the theme's colours: its title
// above whatever it holds, its buttons (DialogButtons in a
// DialogButtonBox whose background is left out) below.
Dialog {
    id: alert

    // An alert nobody asked for (a failed autosave, a file another program
    // deleted) can come up under keys being typed. It leaves them where
    // they go, into the text, until they have paused for `keysPauseMs`,
    // and only then takes them: a space or Return meant for the text never
    // presses one of its buttons. The mouse reaches them at once.
    property bool unasked: false
    property int keysPauseMs: 1000
    // It has the keys, or is waiting for them to pause.
    readonly property bool waitsForKeys: keysPause.running

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: !unasked
    padding: 16
    topPadding: 8

    background: Rectangle {
        color: Theme.colors.backgroundSecondary
        radius: 10
        border.width: 1
        border.color: Theme.colors.border
    }
    header: SafeText {
        objectName: "alertDialogTitle"
        text: alert.title
        visible: text !== ""
        color: Theme.colors.text
        font: Typography.headline
        padding: 16
        bottomPadding: 0
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    // Gives the keys to the button the alert opens on, and sends Tab through
    // the buttons in the order they are drawn (the button box draws them by
    // role, not as they are declared), round from the last to the first.
    // `buttons` are { item, role }, role "default", "cancel", "destructive"
    // or "". The alert opens on its default action, which is never a
    // destructive one; without one on the way out (Cancel, OK), so that a
    // Return never confirms a deletion.
    function takeKeys(buttons) {
        const shown = buttons.filter(b => b.item && b.item.visible && b.item.enabled)
        const at = item => item.mapToItem(null, 0, 0)
        shown.sort((a, b) => (at(a.item).x - at(b.item).x) || (at(a.item).y - at(b.item).y))
        for (let i = 0; i < shown.length; ++i) {
            shown[i].item.KeyNavigation.tab = shown[(i + 1) % shown.length].item
            shown[i].item.KeyNavigation.backtab = shown[(i + shown.length - 1) % shown.length].item
        }
        const first = shown.find(b => b.role === "default") || shown.find(b => b.role === "cancel") || shown[0]
        if (first) first.item.forceActiveFocus(Qt.TabFocusReason)
    }
    function footerButtons() {
        const box = alert.footer
        if (!box || box.contentChildren === undefined) return []
        const buttons = []
        for (let i = 0; i < box.contentChildren.length; ++i) {
            const item = box.contentChildren[i]
            const role = item.DialogButtonBox.buttonRole
            buttons.push({ item: item, role: role === DialogButtonBox.DestructiveRole ? "destructive"
                             : role === DialogButtonBox.AcceptRole || role === DialogButtonBox.YesRole
                               || item.isPrimary === true ? "default"
                             : role === DialogButtonBox.RejectRole || role === DialogButtonBox.NoRole ? "cancel"
                             : "" })
        }
        return buttons
    }
    onOpened: {
        if (alert.unasked) keysPause.start()
        else takeKeys(footerButtons())
    }
    onClosed: keysPause.stop()

    readonly property QtObject typing: KeyWatch {
        item: alert.parent
        onPressed: if (keysPause.running) keysPause.start()
    }
    readonly property QtObject keysPauseDelay: ViewDelay {
        id: keysPause
        interval: alert.keysPauseMs
        onTriggered: if (alert.opened) alert.takeKeys(alert.footerButtons())
    }
}
