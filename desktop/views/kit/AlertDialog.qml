import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A modal alert over the whole window in the theme's colours: its title
// above whatever it holds, its buttons (DialogButtons in a
// DialogButtonBox whose background is left out) below.
Dialog {
    id: alert

    // An alert nobody asked for (a failed autosave, a file another program
    // deleted, a sync error) comes up under keys being typed. It takes no
    // keys as it opens and none while typing goes on: every character, a
    // space or a Return among them, goes on into the text. Its buttons
    // answer a click at once, and the keys once the user moved to it on
    // purpose: Tab or Shift+Tab, which go to its buttons, or Escape, its
    // way out, both named under its title.
    property bool unasked: false
    // The keys are with the alert's buttons.
    readonly property bool holdsKeys: alert.activeFocus
    // What Escape answers while the keys are elsewhere; null: nothing, and
    // the alert names no Escape.
    property var escapeAnswer: (alert.closePolicy & Popup.CloseOnEscape) ? function () { alert.reject() } : null
    // The name of the button Escape stands for.
    property string escapeName: {
        void alert.visible
        const cancel = alert.footerButtons().find(b => b.role === "cancel")
        return cancel ? cancel.item.text : "Close"
    }
    // The buttons Tab goes through, { item, role } (see takeKeys).
    property var keyedButtons: function () { return alert.footerButtons() }
    // Under the title of an alert that does not hold the keys: the keys it
    // answers.
    readonly property string keysHint: !alert.unasked || alert.holdsKeys ? ""
        : alert.escapeAnswer ? "Tab: to the buttons · Esc: " + alert.escapeName
        : "Tab: to the buttons"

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
    header: Column {
        id: heading
        // What its lines may take: they wrap inside the box.
        readonly property real lineWidth: alert.width - leftPadding - rightPadding
        visible: alert.title !== "" || alert.keysHint !== ""
        padding: 16
        bottomPadding: 0
        spacing: 2
        SafeText {
            objectName: "alertDialogTitle"
            width: heading.lineWidth
            wrapMode: Text.Wrap
            text: alert.title
            visible: text !== ""
            color: Theme.colors.text
            font: Typography.headline
        }
        SafeText {
            objectName: "alertDialogKeysHint"
            width: heading.lineWidth
            wrapMode: Text.Wrap
            text: alert.keysHint
            visible: text !== ""
            color: Theme.colors.textTertiary
            font: Typography.caption
        }
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    // Gives the keys to the button the alert opens on, and sends Tab through
    // the buttons in the order they are drawn (the button box draws them by
    // role, not as they are declared), round from the last to the first.
    // `buttons` are { item, role }, role "default", "cancel", "destructive"
    // or "". The alert opens on its default action, which is never a
    // destructive one; without one on the way out (Cancel, OK), so that a
    // Return never confirms a deletion. `backwards`: Shift+Tab, which an
    // alert that did not hold the keys answers with its last button.
    function takeKeys(buttons, backwards) {
        const shown = buttons.filter(b => b.item && b.item.visible && b.item.enabled)
        const at = item => item.mapToItem(null, 0, 0)
        shown.sort((a, b) => (at(a.item).x - at(b.item).x) || (at(a.item).y - at(b.item).y))
        for (let i = 0; i < shown.length; ++i) {
            shown[i].item.KeyNavigation.tab = shown[(i + 1) % shown.length].item
            shown[i].item.KeyNavigation.backtab = shown[(i + shown.length - 1) % shown.length].item
        }
        const first = backwards ? shown[shown.length - 1]
            : shown.find(b => b.role === "default") || shown.find(b => b.role === "cancel") || shown[0]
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
    onOpened: if (!alert.unasked) takeKeys(alert.keyedButtons())

    readonly property QtObject elsewhereKeys: AlertKeys {
        item: alert.parent
        listening: alert.unasked && alert.visible && !alert.holdsKeys
        onTabbed: (backwards) => alert.takeKeys(alert.keyedButtons(), backwards)
        onEscaped: if (alert.escapeAnswer) alert.escapeAnswer()
    }
}
