import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Tree

// One shared workspace's page over its controller: the workspace's name and
// the notes shared into it, drawn as the note tree draws them. A note opens
// nowhere from here; rows are only picked (a click, Ctrl toggling one,
// Shift a range) and taken out of the workspace with Delete or Backspace,
// or with the right-click menu on a row, which acts on the picked rows when
// the row is among them. The controller says what shows: the error view,
// the loading view, or the list. The page loads each time it is shown, on
// F5 or Ctrl+R, and on "Try Again".
FocusScope {
    id: page
    objectName: "workspaceDetailView"

    // The workspace page's controller (SharedWorkspaceDetailController).
    property QtObject detail: null
    // Set by whoever made the page for a stack: gone from the stack, it goes.
    property bool destroyOnRemoval: false

    // The picked notes, by id, so that a reload keeps them on their notes;
    // and the note a Shift range starts from.
    property var selectedIds: []
    property string anchorId: ""

    readonly property bool hasDetail: detail !== null
    readonly property bool showsErrorView: hasDetail && detail.showErrorView === true
    readonly property bool showsLoadingView: !hasDetail || detail.showLoadingView === true
    readonly property var notes: hasDetail && detail.notes ? detail.notes : []

    function load() { if (detail) detail.load() }
    // Off the stack, when the page is the one shown.
    function goBack() {
        const stack = page.StackView.view
        if (stack && stack.currentItem === page) stack.pop()
    }

    function rowOf(id) {
        for (let i = 0; i < notes.length; ++i) {
            if (notes[i].id === id) return i
        }
        return -1
    }
    function isSelected(id) { return selectedIds.indexOf(id) >= 0 }
    function pick(id, modifiers) {
        if (modifiers & Qt.ShiftModifier) {
            const from = rowOf(anchorId)
            const to = rowOf(id)
            if (from >= 0 && to >= 0) {
                const range = []
                for (let i = Math.min(from, to); i <= Math.max(from, to); ++i) range.push(notes[i].id)
                selectedIds = range
                return
            }
        } else if (modifiers & Qt.ControlModifier) {
            selectedIds = isSelected(id) ? selectedIds.filter(picked => picked !== id) : selectedIds.concat([id])
            anchorId = id
            return
        }
        selectedIds = [id]
        anchorId = id
    }
    // The rows of these notes in the list as it is now, in row order.
    function rowsOf(ids) {
        const rows = []
        for (let i = 0; i < notes.length; ++i) {
            if (ids.indexOf(notes[i].id) >= 0) rows.push(i)
        }
        return rows
    }
    function remove(ids) {
        const rows = rowsOf(ids)
        if (detail && rows.length > 0) detail.removeNotes(rows)
    }
    // The notes a right click on `id` acts on.
    function menuTargets(id) { return isSelected(id) ? selectedIds.slice() : [id] }
    function rowMenu(parent, id) {
        const targets = menuTargets(id)
        return menuComponent.createObject(parent, { targets: targets })
    }

    focus: true

    // Picks of notes that left the list are forgotten.
    onNotesChanged: {
        const kept = selectedIds.filter(id => rowOf(id) >= 0)
        if (kept.length !== selectedIds.length) selectedIds = kept
        if (anchorId !== "" && rowOf(anchorId) < 0) anchorId = ""
    }

    // Shown again from the stack, or first shown alone.
    StackView.onActivated: load()
    StackView.onRemoved: if (destroyOnRemoval) destroy()
    Component.onCompleted: Qt.callLater(function () { if (!page.StackView.view) page.load() })

    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) && page.selectedIds.length > 0) {
            event.accepted = true
            page.remove(page.selectedIds.slice())
        }
    }

    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        enabled: page.visible
        onActivated: page.load()
        // Where the platform's Refresh is Ctrl+R too, both claim it.
        onActivatedAmbiguously: page.load()
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.visible && !!page.StackView.view
        onActivated: page.goBack()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Rectangle {
        id: header
        objectName: "workspaceDetailHeader"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary

        DialogButton {
            id: backButton
            objectName: "workspaceDetailBackButton"
            text: "Back"
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.goBack()
        }
        SafeText {
            objectName: "workspaceDetailTitle"
            text: page.hasDetail && page.detail.title !== undefined ? page.detail.title : ""
            font: Typography.headline
            color: Theme.colors.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            // Centred in the header, clear of the buttons on both sides.
            width: Math.max(0, parent.width - 2 * (backButton.width + 24))
            anchors.centerIn: parent
        }
        ToolButton {
            id: refreshButton
            objectName: "workspaceDetailRefreshButton"
            flat: true
            // Tab reaches it; Space or Return presses it.
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            implicitWidth: 32
            implicitHeight: 32
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "Refresh"
            onClicked: page.load()
            contentItem: Item {
                ThemeIcon {
                    anchors.centerIn: parent
                    symbol: "arrow.clockwise"
                    size: 18
                    color: Theme.colors.primary
                    Accessible.ignored: true
                }
            }
            background: Item {
                FocusRing { target: refreshButton }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ErrorView {
            objectName: "workspaceDetailError"
            anchors.fill: parent
            shown: page.showsErrorView
            message: page.hasDetail && page.detail.error !== undefined ? page.detail.error : ""
            onRetry: function () { page.load() }
        }

        // During a refresh too, in place of the list.
        LoadingView {
            objectName: "workspaceDetailLoading"
            anchors.fill: parent
            shown: !page.showsErrorView && page.showsLoadingView
        }

        Fading {
            objectName: "workspaceDetailContent"
            anchors.fill: parent
            shown: !page.showsErrorView && !page.showsLoadingView

            SafeText {
                objectName: "workspaceNotesEmptyText"
                visible: page.hasDetail && page.detail.showEmptyText === true
                text: page.hasDetail && page.detail.emptyText !== undefined ? page.detail.emptyText : ""
                font: Typography.subheadline
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
                x: 16
                y: 16
                width: parent.width - 32
            }

            ListView {
                id: list
                objectName: "workspaceNotesList"
                anchors.fill: parent
                visible: page.notes.length > 0
                clip: true
                topMargin: 8
                bottomMargin: 8
                leftMargin: 8
                rightMargin: 8
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: page.notes

                delegate: Item {
                    id: entry
                    required property var modelData
                    required property int index
                    readonly property string noteId: modelData.id !== undefined ? String(modelData.id) : ""
                    readonly property bool picked: page.selectedIds.indexOf(noteId) >= 0

                    objectName: "workspaceNoteRow_" + noteId
                    width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                    height: noteRow.implicitHeight
                    // Tab reaches each note; Space picks it (Ctrl+Space adds or
                    // drops it, Shift+Space picks the run), and Delete takes the
                    // picked notes out.
                    activeFocusOnTab: true
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.name !== undefined ? String(modelData.name) : ""
                    Accessible.selectable: true
                    Accessible.selected: picked
                    Keys.onSpacePressed: (event) => page.pick(entry.noteId, event.modifiers)
                    onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)
                    FocusRing { anchors.margins: 0; radius: 6 }

                    // Beneath the row, which draws its hover over it.
                    Rectangle {
                        objectName: "workspaceNoteSelection"
                        anchors.fill: parent
                        radius: 6
                        visible: entry.picked
                        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.2)
                        border.width: 1
                        border.color: Theme.colors.primary
                    }
                    NoteRow {
                        id: noteRow
                        objectName: "workspaceNoteRow"
                        anchors.fill: parent
                        note: entry.modelData
                        tags: []
                        isSelected: false
                        showFileName: false
                        // A note is not opened from here.
                        onTap: {}
                    }
                    // Over the row: a click picks, and does no more.
                    MouseArea {
                        objectName: "workspaceNoteClick"
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        onClicked: (mouse) => {
                            page.forceActiveFocus()
                            page.pick(entry.noteId, mouse.modifiers)
                        }
                    }
                    RightClickableArea {
                        objectName: "workspaceNoteRightClick"
                        anchors.fill: parent
                        menuBuilder: function (parent) { return page.rowMenu(parent, entry.noteId) }
                    }
                }
            }
        }
    }

    Component {
        id: menuComponent
        ContextMenu {
            id: menu
            // The notes chosen when the menu opened, by id.
            property var targets: []
            ActionMenuItem {
                objectName: "workspaceNoteRemoveEntry"
                title: "Remove from Workspace"
                icon.name: "xmark.circle"
                isDestructive: true
                actionHandler: function () { page.remove(menu.targets) }
            }
        }
    }

    MessageAlert {
        objectName: "workspaceDetailErrorAlert"
        title: page.hasDetail && page.detail.errorAlertTitle !== undefined ? page.detail.errorAlertTitle : "Error"
        shown: page.hasDetail && page.detail.showErrorAlert === true
        message: page.hasDetail && page.detail.errorAlertMessage !== undefined ? page.detail.errorAlertMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function () { page.detail.dismissErrorAlert() } }
        ]
        onClosed: if (page.hasDetail && page.detail.showErrorAlert === true) page.detail.dismissErrorAlert()
    }
}
