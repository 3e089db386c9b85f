import QtQuick
import QtQuick.Controls
import Marblewick.Kit
import Marblewick.Sheets

// The note tree's right-click menu for one note: the rows NoteMenuRows
// lists for it, top to bottom. The chosen action is reported once the
// menu has closed; the loading sync row chooses nothing.
ContextMenu {
    id: noteMenu
    // {id, name, alias, displayName, isPinned, origin}
    property var note: ({})
    // The note's sync flag; null or undefined while it is read.
    property var isSyncEnabled
    property bool isSyncGloballyEnabled: false

    signal actionChosen(string action, bool currentlyEnabled)

    readonly property var rows: NoteMenuRows.rows(note, isSyncEnabled, isSyncGloballyEnabled)

    // Made here, so that a choice still reports should the rows be
    // rebuilt before it runs.
    function chooser(action, currentlyEnabled) {
        return function () {
            noteMenu.actionChosen(action, currentlyEnabled)
        }
    }

    function rebuild() {
        while (noteMenu.count > 0) noteMenu.removeItem(noteMenu.itemAt(noteMenu.count - 1))
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            const made = row.kind === "divider" ? dividerRow.createObject(noteMenu.contentItem)
                                                : entryRow.createObject(noteMenu.contentItem, { row: row })
            noteMenu.addItem(made)
        }
    }

    onRowsChanged: rebuild()
    Component.onCompleted: rebuild()

    Component {
        id: entryRow
        ActionMenuItem {
            property var row
            objectName: row.kind === "action" ? "noteMenuRow_" + row.action : "noteMenuRowUnavailable"
            title: row.label
            icon.name: row.icon
            isDestructive: row.destructive
            enabled: row.kind === "action"
            Accessible.name: row.accessibleName
            actionHandler: row.kind === "action" ? noteMenu.chooser(row.action, row.currentlyEnabled) : null
        }
    }
    Component {
        id: dividerRow
        ContextMenuSeparator {
            objectName: "noteMenuDivider"
        }
    }
}
