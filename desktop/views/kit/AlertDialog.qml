import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A modal alert over the whole window in the theme's colours, for what the
// user asked (a menu command, a button): its title above whatever it
// holds, its buttons (DialogButtons in a DialogButtonBox whose background
// is left out) below. What nobody asked for is a NoticeBanner instead.
Dialog {
    id: alert

    // The keys are with the alert's buttons.
    readonly property bool holdsKeys: alert.activeFocus
    // The buttons Tab goes through, { item, role } (see takeKeys).
    property var keyedButtons: function () { return alert.footerButtons() }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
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
        visible: alert.title !== ""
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
    onOpened: takeKeys(alert.keyedButtons())
}
