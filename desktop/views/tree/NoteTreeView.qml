import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets
import Marblewick.Tree

// The sidebar's outline over a NoteTreeController: its rows indented by
// depth, each note and folder with its right-click menu, the rows that
// stand under an open folder, the filter bar while the tree is narrowed,
// and in place of the rows the error with a retry or the empty notebook's
// "New Note". Transparent until the first load has ended, then it fades in.
// A row or a menu only tells the controller what was asked for; the
// sheets and alerts it asks for stand over the window while its flags say
// so. Each node row is also a drag source and a drop target.
//
// With the keys (once a row is clicked, or the tree is given the focus):
// the arrows move the mark, Left and Right close and open a folder, Return
// opens the marked row as a click does, Delete asks to delete it, and the
// menu key or Shift+F10 opens its menu.
FocusScope {
    id: view
    // A NoteTreeController.
    property var tree: null
    // Given, a printable key typed here is offered as (marked id, text) to
    // the note the row stands for; it answers whether the note took it.
    property var typeIntoNote: null

    // Each level of the outline is indented by this much.
    readonly property int indentPerLevel: 20
    // "blank" while the first load runs, "error", "empty" or "list".
    readonly property string content: tree ? tree.content : "blank"
    readonly property bool isFiltered: !!tree && (!!tree.filterWorkspace || !!tree.filterTag)

    // The tree whose first load this view started: once for each tree.
    property var loadedTree: null
    function startLoading() {
        if (!tree || tree === loadedTree) return
        loadedTree = tree
        tree.reload()
    }
    Component.onCompleted: startLoading()
    onTreeChanged: startLoading()

    function noteMenu(parent, noteId, fields) {
        view.tree.noteMenuOpening(noteId)
        const syncState = view.tree.noteSyncState(noteId)
        const menu = noteMenuComponent.createObject(parent, {
            note: view.tree.noteFields(noteId) || fields,
            isSyncEnabled: syncState === null ? undefined : syncState,
            isSyncGloballyEnabled: view.tree.isSyncGloballyEnabled()
        })
        menu.actionChosen.connect(function (action, currentlyEnabled) {
            if (view.tree) view.tree.noteMenuAction(noteId, action, currentlyEnabled)
        })
        menu.closed.connect(view.takeKeysBackLater)
        return menu
    }

    // A closing popup leaves the keys with the window itself: the tree takes
    // them back, unless another popup (the sheet a menu entry asked for) or
    // a control clicked meanwhile has them.
    function takeKeysBack() {
        const window = view.Window.window
        const focused = window ? window.activeFocusItem : null
        if (focused === null || focused === window.contentItem || focused === view.Overlay.overlay || !focused.visible)
            view.forceActiveFocus()
    }
    function takeKeysBackLater() { Qt.callLater(view.takeKeysBack) }

    // The marked row's menu, as a right click at its start opens it.
    function openSelectedMenu() {
        if (!view.tree) return
        const index = view.tree.selectedRowIndex()
        if (index < 0) return
        list.positionViewAtIndex(index, ListView.Contain)
        // Rows just added are laid out on the next frame.
        list.forceLayout()
        const row = list.itemAtIndex(index)
        if (row && row.isNode) row.openMenu()
    }
    function showSelected() {
        const index = view.tree ? view.tree.selectedRowIndex() : -1
        if (index >= 0) list.positionViewAtIndex(index, ListView.Contain)
    }
    // The marked row's id, "" when none is marked; its row may be scrolled
    // away. Only the open note's id (or "" for the note chosen last, which
    // could not be opened) is taken by `typeIntoNote`.
    function markedId() {
        return view.tree && view.tree.selectedItemId ? view.tree.selectedItemId : ""
    }

    // A key that types a character (a capital with Shift too), not a chord.
    function isTyping(event) {
        return !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
               && event.text.length > 0 && event.text.charCodeAt(0) >= 32 && event.text !== "\u007f"
    }

    Keys.onPressed: (event) => {
        if (!view.tree || view.content !== "list") return
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier)) {
            view.openSelectedMenu()
        } else if (view.typeIntoNote && view.isTyping(event)) {
            // Unmarked too: a note chosen that could not open is unmarked.
            if (!view.typeIntoNote(view.markedId(), event.text)) return
        } else if (!plain) {
            return
        } else if (event.key === Qt.Key_Down) {
            view.tree.selectNextRow()
            view.showSelected()
        } else if (event.key === Qt.Key_Up) {
            view.tree.selectPreviousRow()
            view.showSelected()
        } else if (event.key === Qt.Key_Home) {
            view.tree.selectFirstRow()
            view.showSelected()
        } else if (event.key === Qt.Key_End) {
            view.tree.selectLastRow()
            view.showSelected()
        } else if (event.key === Qt.Key_Left) {
            view.tree.collapseOrSelectParent()
            view.showSelected()
        } else if (event.key === Qt.Key_Right) {
            view.tree.expandOrSelectFirstChild()
            view.showSelected()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            // Nothing marked: a line break typed for the note chosen last.
            if (view.markedId() === "" && view.typeIntoNote) view.typeIntoNote("", "\n")
            else view.tree.openSelected()
        } else if (event.key === Qt.Key_Delete) {
            view.tree.confirmDeleteSelected()
        } else {
            return
        }
        event.accepted = true
    }

    function folderMenu(parent, folderId) {
        const menu = folderMenuComponent.createObject(parent)
        menu.actionChosen.connect(function (action) {
            if (view.tree) view.tree.folderMenuAction(folderId, action)
        })
        menu.closed.connect(view.takeKeysBackLater)
        return menu
    }

    // A sheet over the window while `shown`; it closes itself through the
    // tree, never by a click outside.
    component TreeSheetPopup: SheetPopup {
        onClosed: view.takeKeysBackLater()
    }

    TreeSheetPopup {
        objectName: "treeCreateNotePopup"
        shown: !!view.tree && view.tree.showingCreateNote
        sheet: Component {
            CreateItemSheet {
                objectName: "treeCreateNoteSheet"
                tree: view.tree
                isFolder: false
            }
        }
    }
    TreeSheetPopup {
        objectName: "treeCreateFolderPopup"
        shown: !!view.tree && view.tree.showingCreateDirectory
        sheet: Component {
            CreateItemSheet {
                objectName: "treeCreateFolderSheet"
                tree: view.tree
                isFolder: true
            }
        }
    }
    TreeSheetPopup {
        objectName: "treeMovePopup"
        shown: !!view.tree && view.tree.showingMoveSheet
        sheet: Component {
            MoveItemSheet {
                objectName: "treeMoveSheet"
                itemName: view.moveItemName(view.tree.contextItem)
                directories: view.moveChoices(view.tree.moveDirectories)
                onMove: (directoryId) => view.tree.moveItemTo(directoryId)
                onDismissed: view.tree.showingMoveSheet = false
            }
        }
    }
    // The rename and alias sheets stand while the controller holds them.
    TreeSheetPopup {
        objectName: "treeRenamePopup"
        shown: !!view.tree && !!view.tree.renameSheet
        sheet: Component {
            RenameSheet {
                objectName: "treeRenameSheet"
                sheet: view.tree.renameSheet
            }
        }
    }
    TreeSheetPopup {
        objectName: "treeAliasPopup"
        shown: !!view.tree && !!view.tree.aliasSheet
        sheet: Component {
            NoteAliasSheet {
                objectName: "treeAliasSheet"
                sheet: view.tree.aliasSheet
            }
        }
    }
    TreeConfirmations {
        objectName: "treeConfirmations"
        tree: view.tree
        onDeleteAnswered: view.forceActiveFocus()
    }

    // The move sheet's subtitle: a folder by its name, a note by its alias
    // whenever it has one (an empty one too), else by its file name.
    function moveItemName(item) {
        if (!item || !item.fields) return "item"
        if (item.kind === "directory") return item.fields.name
        if (item.kind === "note") {
            const alias = item.fields.alias
            return alias !== undefined && alias !== null ? alias : item.fields.name
        }
        return "item"
    }
    // The root comes first when the tree has one.
    function moveChoices(folders) {
        const hasRoot = !!view.tree && view.tree.hasRootDirectory
        return (folders || []).map((folder, index) => ({
            id: folder.id,
            name: folder.name,
            path: folder.path,
            isRoot: folder.isRoot === true || (folder.isRoot === undefined && index === 0 && hasRoot)
        }))
    }

    Component {
        id: noteMenuComponent
        NoteContextMenu {}
    }
    Component {
        id: folderMenuComponent
        FolderContextMenu {}
    }

    Item {
        id: body
        objectName: "noteTreeBody"
        anchors.fill: parent
        opacity: view.tree && !view.tree.isInitialLoading ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        ErrorView {
            objectName: "noteTreeError"
            anchors.fill: parent
            shown: view.content === "error"
            // Fading out, it still stands over the others: it takes no clicks.
            enabled: shown
            message: view.tree ? view.tree.error : ""
            onRetry: function () { view.tree.reload() }
        }

        EmptyStateView {
            objectName: "noteTreeEmpty"
            anchors.fill: parent
            shown: view.content === "empty"
            enabled: shown
            icon: "doc.text"
            title: "No Notes Yet"
            description: "Create a note to get started."
            actionTitle: "New Note"
            backgroundColor: Theme.colors.background
            // "" is the root folder.
            onAction: function () { view.tree.prepareCreateNote("") }
        }

        EmptyStateView {
            objectName: "noteTreeNoMatches"
            anchors.fill: parent
            z: 1
            shown: view.content === "noMatches"
            enabled: shown
            icon: "magnifyingglass"
            title: "No Notes Match"
            description: "No note or folder name holds this search."
            backgroundColor: Theme.colors.background
        }

        ColumnLayout {
            objectName: "noteTreeList"
            anchors.fill: parent
            spacing: 0
            visible: view.content === "list" || view.content === "blank" || view.content === "noMatches"

            TreeFilterBar {
                objectName: "noteTreeFilterBar"
                visible: view.isFiltered
                workspace: view.tree ? view.tree.filterWorkspace : null
                tag: view.tree ? view.tree.filterTag : null
                isLoading: !!view.tree && view.tree.isLoadingFilter
                onClearWorkspace: view.tree.clearWorkspaceFilter()
                onClearTag: view.tree.clearTagFilter()
                Layout.fillWidth: true
            }

            Rectangle {
                color: Theme.colors.backgroundSecondary
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: list
                    objectName: "noteTreeRows"
                    anchors.fill: parent
                    clip: true
                    focus: false
                    activeFocusOnTab: false
                    keyNavigationEnabled: false
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.tree ? view.tree.rows : null
                    delegate: treeRow
                }
            }
        }
    }

    Component {
        id: treeRow

        Item {
            id: entry
            required property string rowId
            required property string kind
            required property int depth
            required property var fields

            objectName: "treeRow"
            readonly property int leadingInset: entry.depth * view.indentPerLevel
            readonly property bool isNode: entry.kind === "note" || entry.kind === "directory"
            // A pinned note keeps its place: it is never dragged.
            readonly property bool draggable: entry.kind === "directory"
                                              || (entry.kind === "note" && entry.fields.isPinned !== true)

            width: ListView.view ? ListView.view.width : 0
            height: content.item ? content.item.implicitHeight : 0

            function openMenu() { rightClick.openMenu(Qt.point(Math.min(24, rightClick.width), entry.height)) }

            Loader {
                id: content
                objectName: "treeRowContent"
                x: entry.leadingInset
                width: Math.max(0, entry.width - entry.leadingInset)
                height: entry.height
                sourceComponent: {
                    switch (entry.kind) {
                    case "note": return noteContent
                    case "directory": return folderContent
                    case "empty": return emptyContent
                    case "loading": return loadingContent
                    case "failed": return failedContent
                    default: return null
                    }
                }
            }

            RightClickableArea {
                id: rightClick
                objectName: "treeRowRightClick"
                x: content.x
                width: content.width
                height: entry.height
                enabled: entry.isNode
                menuBuilder: entry.kind === "note"
                             ? function (parent) { return view.noteMenu(parent, entry.rowId, entry.fields) }
                             : entry.kind === "directory"
                               ? function (parent) { return view.folderMenu(parent, entry.rowId) }
                               : null
            }

            // Over the row, so its drop highlight shows on top; a click still
            // reaches the row, and only a press that moves becomes a drag.
            TreeRowDragDrop {
                objectName: "treeRowDragDrop"
                x: content.x
                width: content.width
                height: entry.height
                rowId: entry.rowId
                kind: entry.kind
                // Read again whenever the row's fields change (a pin).
                draggable: entry.draggable && view.tree.canDrag(entry.rowId)
                tree: view.tree
            }

            Component {
                id: noteContent
                NoteRow {
                    objectName: "treeNoteRow"
                    note: entry.fields
                    tags: {
                        view.tree.cachesRevision
                        return view.tree.noteTags(entry.rowId)
                    }
                    isSelected: view.tree.selectedItemId === entry.rowId
                    showFilenameForNote: {
                        view.tree.cachesRevision
                        const preference = view.tree.filenamePreference(entry.rowId)
                        return preference === null ? undefined : preference
                    }
                    onTap: {
                        view.forceActiveFocus()
                        view.tree.selectNode(entry.rowId)
                    }
                }
            }
            Component {
                id: folderContent
                DirectoryRow {
                    objectName: "treeDirectoryRow"
                    directory: entry.fields
                    isExpanded: {
                        view.tree.cachesRevision
                        return view.tree.isShownOpen(entry.rowId)
                    }
                    isSelected: view.tree.selectedItemId === entry.rowId
                    onTap: {
                        view.forceActiveFocus()
                        view.tree.selectNode(entry.rowId)
                    }
                    onToggleExpand: view.tree.toggleExpansion(entry.rowId)
                }
            }
            Component {
                id: emptyContent
                EmptyFolderRow {
                    TapHandler {
                        objectName: "emptyFolderTap"
                        onTapped: view.tree.prepareCreateNote(entry.fields.parentId)
                    }
                }
            }
            Component {
                id: loadingContent
                LoadingFolderRow {}
            }
            Component {
                id: failedContent
                FailedFolderRow {}
            }
        }
    }
}
