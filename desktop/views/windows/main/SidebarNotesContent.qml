import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Teams
import Marblewick.Sheets
import Marblewick.Tree
import Marblewick.Ping

// The sidebar in notes mode: nothing while the notebook starts or loads,
// the first actions while it holds no notes, else the note tree with the
// pings button and the update notice below it. The tree's share and alias
// sheets stand over the window for the note they were opened for.
Item {
    id: sidebarNotes
    objectName: "sidebarNotesContent"

    // A key typed in the tree for the marked note: (noteId, text).
    signal typedIntoNote(string noteId, string text)

    // "clear", "empty" or "tree".
    readonly property string mode: !contentView.initialized || contentView.loading ? "clear"
        : sidebarTree.hasTreeItems ? "tree" : "empty"

    Item {
        objectName: "sidebarClear"
        anchors.fill: parent
        visible: sidebarNotes.mode === "clear"
    }

    Loader {
        objectName: "sidebarEmptyLoader"
        anchors.fill: parent
        anchors.margins: 16
        active: sidebarNotes.mode === "empty"
        sourceComponent: Component { SidebarEmptyNotes {} }
    }

    Loader {
        objectName: "sidebarTreeLoader"
        anchors.fill: parent
        active: sidebarNotes.mode === "tree"
        sourceComponent: Component {
            ColumnLayout {
                objectName: "sidebarTreeColumn"
                spacing: 0

                NoteTreeView {
                    id: noteTree
                    objectName: "sidebarNoteTree"
                    tree: sidebarTree.controller
                    typeIntoNote: (noteId, text) => sidebarNotes.typedIntoNote(noteId, text)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                // View > Focus Sidebar: the tree takes the keys.
                Connections {
                    target: typeof appSignals === "undefined" ? null : appSignals
                    function onFocusSidebar() { noteTree.forceActiveFocus() }
                }
                SidebarFooter {
                    Layout.fillWidth: true
                }
            }
        }
    }

    ShareToTeamSheet {
        objectName: "treeShareSheet"
        sheet: noteActions.shareSheet
        shown: noteActions.showTreeShareToTeam && !!noteActions.shareSheet
    }
    NoteSheetPopup {
        objectName: "treeAliasSheetPopup"
        shown: !!noteActions.aliasSheet
        sheet: Component {
            NoteAliasSheet {
                objectName: "treeAliasSheet"
                sheet: noteActions.aliasSheet
            }
        }
    }
}
