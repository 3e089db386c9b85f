import QtQuick

// Keeps the control with the keys in sight: when Tab (or a click) gives
// them to something inside the flickable, it scrolls just enough to show
// it. Put inside the flickable, naming it.
QtObject {
    id: follower
    property Flickable flickable: null

    function reveal(item) {
        if (!flickable || !item) return
        const content = flickable.contentItem
        let inside = item
        while (inside && inside !== content) inside = inside.parent
        if (!inside) return
        const top = item.mapToItem(content, 0, 0).y
        if (top < flickable.contentY) flickable.contentY = top
        else if (top + item.height > flickable.contentY + flickable.height)
            flickable.contentY = top + item.height - flickable.height
    }

    readonly property Connections watch: Connections {
        target: follower.flickable ? follower.flickable.Window.window : null
        function onActiveFocusItemChanged() {
            // Not while the view is being taken down.
            if (follower && follower.flickable) follower.reveal(follower.flickable.Window.activeFocusItem)
        }
    }
}
