import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The note tree's right-click menu for one folder. The chosen action is
// reported by name ("newNote", "newFolder", "rename", "moveTo", "delete")
// once the menu has closed.
ContextMenu {
    id: folderMenu

    signal actionChosen(string action)

    function chooser(action) {
        return function () {
            folderMenu.actionChosen(action)
        }
    }

    ActionMenuItem {
        objectName: "folderMenuRow_newNote"
        title: "New Note"
        icon.name: "doc.badge.plus"
        actionHandler: folderMenu.chooser("newNote")
    }
    ActionMenuItem {
        objectName: "folderMenuRow_newFolder"
        title: "New Folder"
        icon.name: "folder.badge.plus"
        actionHandler: folderMenu.chooser("newFolder")
    }
    ContextMenuSeparator {
        objectName: "folderMenuDivider"
    }
    ActionMenuItem {
        objectName: "folderMenuRow_rename"
        title: "Rename"
        icon.name: "pencil.line"
        actionHandler: folderMenu.chooser("rename")
    }
    ActionMenuItem {
        objectName: "folderMenuRow_moveTo"
        title: "Move to..."
        icon.name: "folder"
        actionHandler: folderMenu.chooser("moveTo")
    }
    ContextMenuSeparator {
        objectName: "folderMenuDivider"
    }
    ActionMenuItem {
        objectName: "folderMenuRow_delete"
        title: "Delete"
        icon.name: "trash"
        isDestructive: true
        actionHandler: folderMenu.chooser("delete")
    }
}
