import QtQuick
import Marblewick.Kit

// The drag source and the drop target of one node row of the sidebar tree,
// with the row's drop highlight.
//
// NoteTreeView places one over the content of each row, after the content
// and the right-click area so the highlight draws on top:
//
//   TreeRowDragDrop {
//       x: content.x; width: content.width; height: entry.height
//       rowId: entry.rowId; kind: entry.kind
//       draggable: view.tree.canDrag(entry.rowId); tree: view.tree
//   }
//
// It takes no clicks: a press goes on to the row beneath (its MouseArea
// and handlers), and a left press that moves the drag distance starts a
// drag. Only "note" and "directory" rows take part; on a placeholder row
// it does nothing.
//
// The drag is the platform's own (XDND under X11) and carries the row id as
// plain text. The tree is told when it starts and ends (dragStarted,
// dragEnded), when a drag enters or leaves this row (dropEntered,
// dropExited) and what was dropped here (performDrop, which clears the
// highlight and decides what the drop means). The highlight shows while
// the tree's dropTargetId is this row's id.
Item {
    id: dragDrop
    // The row's node id (TreeRow id).
    property string rowId
    // The row's kind: "note", "directory", or a placeholder's.
    property string kind
    // False for a pinned note.
    property bool draggable: false
    // The NoteTreeController.
    property var tree: null

    readonly property bool isNode: kind === "note" || kind === "directory"
    readonly property bool isDropTarget: tree !== null && tree.dropTargetId === rowId && isNode

    // The drag's payload and what the platform shows of it. The drag starts
    // once a left press on this row has moved the platform's drag distance.
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.MoveAction
    Drag.proposedAction: Qt.MoveAction
    Drag.mimeData: ({ "text/plain": dragDrop.rowId })
    Drag.onDragStarted: if (dragDrop.tree) dragDrop.tree.dragStarted(dragDrop.rowId)
    Drag.onDragFinished: {
        dragDrop.Drag.active = false
        if (dragDrop.tree) dragDrop.tree.dragEnded()
    }

    // Watches the press without taking it, so that the row beneath still
    // gets its clicks (a DragHandler would keep them from it).
    PointHandler {
        id: pressWatch
        objectName: "treeRowPressWatch"
        enabled: dragDrop.isNode && dragDrop.draggable && dragDrop.tree !== null
        acceptedButtons: Qt.LeftButton
        // One drag per press: the platform's drag may end before the
        // button is let go.
        property bool dragged: false
        onGrabChanged: (transition, eventPoint) => {
            if (transition === PointerDevice.GrabPassive) dragged = false
        }
        onPointChanged: {
            if (!active || dragged || dragDrop.Drag.active) return
            const moved = Math.max(Math.abs(point.position.x - point.pressPosition.x),
                                   Math.abs(point.position.y - point.pressPosition.y))
            if (moved < Qt.styleHints.startDragDistance) return
            dragged = true
            dragDrop.Drag.active = true
        }
    }

    DropArea {
        id: dropArea
        objectName: "treeRowDropArea"
        anchors.fill: parent
        enabled: dragDrop.isNode && dragDrop.tree !== null

        // Plain text only: the platform also reads a file's address as
        // text, but no file names a row of this tree.
        function carriesPlainText(formats) {
            for (let i = 0; i < formats.length; ++i) {
                if (formats[i] === "text/plain" || formats[i].startsWith("text/plain;")) return true
            }
            return false
        }

        onEntered: (drag) => {
            if (!carriesPlainText(drag.formats)) {
                drag.accepted = false
                return
            }
            drag.accept(Qt.MoveAction)
            dragDrop.tree.dropEntered(dragDrop.rowId)
        }
        onPositionChanged: (drag) => drag.accept(Qt.MoveAction)
        onExited: dragDrop.tree.dropExited(dragDrop.rowId)
        onDropped: (drop) => {
            const text = carriesPlainText(drop.formats) ? drop.text : ""
            if (dragDrop.tree.performDrop(text, dragDrop.rowId)) drop.accept(Qt.MoveAction)
            else drop.accepted = false
        }
    }

    Rectangle {
        objectName: "treeRowDropHighlight"
        anchors.fill: parent
        visible: dragDrop.isDropTarget
        color: "transparent"
        radius: 6
        border.width: 2
        border.color: Theme.colors.primary
    }
}
