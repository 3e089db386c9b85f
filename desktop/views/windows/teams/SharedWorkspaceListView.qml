import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Teams

// One team's shared workspaces over the list's controller: a row opens the
// workspace's page on the surrounding stack, "plus" opens the sheet that
// makes one, and Delete or Backspace (or the row menu's "Delete") asks
// before the picked rows go. A click picks one row, Ctrl+click adds or
// drops one, Shift+click picks the run from the last row picked. Blank
// until the first load ends, then it fades in. It loads each time it is
// shown, on F5 or Ctrl+R, and on "Try Again".
FocusScope {
    id: page
    objectName: "sharedWorkspaceListView"

    // The list's controller.
    property QtObject controller: null
    // Set by whoever made the page for a stack: gone from the stack, it goes.
    property bool destroyOnRemoval: false

    readonly property bool hasController: controller !== null
    readonly property bool hasLoaded: hasController && controller.hasLoaded === true
    readonly property var workspaces: hasController && controller.workspaces ? controller.workspaces : []

    // The picked rows, by workspace id, and the row a Shift+click runs from.
    property var selectedIds: []
    property int anchorRow: -1

    function load() { if (controller) controller.load() }
    function offers(flag) { return hasController && controller[flag] === true }
    function goBack() {
        const stack = page.StackView.view
        if (stack && stack.currentItem === page) stack.pop()
    }

    function isSelected(id) { return selectedIds.indexOf(id) >= 0 }
    // The rows picked, top to bottom.
    function selectedPositions() {
        const positions = []
        for (let i = 0; i < workspaces.length; ++i) {
            if (isSelected(String(workspaces[i].id))) positions.push(i)
        }
        return positions
    }
    function select(row, modifiers) {
        const id = String(workspaces[row].id)
        if (modifiers & Qt.ShiftModifier && anchorRow >= 0 && anchorRow < workspaces.length) {
            const ids = []
            const from = Math.min(anchorRow, row)
            const to = Math.max(anchorRow, row)
            for (let i = from; i <= to; ++i) ids.push(String(workspaces[i].id))
            selectedIds = ids
            return
        }
        if (modifiers & Qt.ControlModifier) {
            selectedIds = isSelected(id) ? selectedIds.filter(function (kept) { return kept !== id })
                                         : selectedIds.concat([id])
        } else {
            selectedIds = [id]
        }
        anchorRow = row
    }
    // The rows the menu of `row` acts on: the picked ones when it is one of
    // them, else that row alone.
    function menuPositions(row) {
        return isSelected(String(workspaces[row].id)) ? selectedPositions() : [row]
    }
    function askDelete(positions) {
        if (controller && positions.length > 0) controller.askDelete(positions)
    }
    // The workspace's page over its own controller, which lives as long as
    // the page does.
    function openWorkspace(id) {
        const stack = page.StackView.view
        if (!stack || !controller) return
        const detailPage = workspaceDetailPage.createObject(page, { visible: false, destroyOnRemoval: true })
        const detail = controller.newWorkspaceDetail(id, detailPage)
        if (!detail) {
            detailPage.destroy()
            return
        }
        detailPage.detail = detail
        stack.push(detailPage)
    }

    focus: true

    // Shown again from the stack, or first shown alone.
    StackView.onActivated: load()
    StackView.onRemoved: if (destroyOnRemoval) destroy()
    Component.onCompleted: Qt.callLater(function () { if (!page.StackView.view) page.load() })

    // Picks of rows that have gone are dropped.
    onWorkspacesChanged: {
        const present = []
        for (let i = 0; i < workspaces.length; ++i) present.push(String(workspaces[i].id))
        selectedIds = selectedIds.filter(function (id) { return present.indexOf(id) >= 0 })
        if (anchorRow >= workspaces.length) anchorRow = -1
    }

    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) && page.selectedIds.length > 0) {
            event.accepted = true
            page.askDelete(page.selectedPositions())
        }
    }

    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        enabled: page.visible
        onActivated: page.load()
        // Where the platform's Refresh is Ctrl+R too, both claim it.
        onActivatedAmbiguously: page.load()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Rectangle {
        id: header
        objectName: "workspaceListHeader"
        width: page.width
        height: 44
        color: Theme.colors.backgroundSecondary

        DialogButton {
            id: backButton
            objectName: "workspaceListBackButton"
            visible: !!page.StackView.view && page.StackView.index > 0
            text: "Back"
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.goBack()
        }
        SafeText {
            objectName: "workspaceListTitle"
            text: page.hasController && page.controller.title !== undefined ? page.controller.title : "Workspaces"
            font: Typography.headline
            color: Theme.colors.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            width: Math.max(0, parent.width - 2 * (backButton.width + 24))
            anchors.centerIn: parent
        }
        ToolButton {
            id: createButton
            objectName: "workspaceListCreateButton"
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
            Accessible.name: "Create new workspace"
            onClicked: if (page.controller) page.controller.openCreateSheet()
            contentItem: Item {
                ThemeIcon {
                    anchors.centerIn: parent
                    symbol: "plus"
                    size: 18
                    color: Theme.colors.primary
                    Accessible.ignored: true
                }
            }
            background: Item {
                FocusRing { target: createButton }
            }
        }
        Rectangle {
            width: header.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    Item {
        id: body
        objectName: "workspaceListBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Blank until the first load has ended, then fading in.
        opacity: page.hasLoaded ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        BusyIndicator {
            objectName: "workspaceListProgress"
            anchors.centerIn: parent
            visible: !page.hasLoaded
            running: visible
            palette.dark: Theme.colors.primary
        }

        ErrorView {
            objectName: "workspaceListError"
            anchors.fill: parent
            shown: page.offers("showErrorView")
            message: page.hasController && page.controller.error !== undefined ? page.controller.error : ""
            onRetry: function () { page.load() }
        }

        ListView {
            id: list
            objectName: "workspaceList"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            visible: page.hasLoaded && !page.offers("showErrorView")
            topMargin: 8
            bottomMargin: 8
            spacing: 4
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: page.workspaces

            // The one row of a team without workspaces.
            header: Item {
                width: list.width
                height: emptyText.visible ? emptyText.implicitHeight + 8 : 0
                SafeText {
                    id: emptyText
                    objectName: "workspaceListEmptyText"
                    visible: page.offers("showEmptyText")
                    width: parent.width
                    leftPadding: 4
                    topPadding: 8
                    text: page.hasController && page.controller.emptyText !== undefined ? page.controller.emptyText : ""
                    font: Typography.subheadline
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                }
            }

            delegate: Item {
                id: entry
                required property var modelData
                required property int index
                readonly property string workspaceId: String(modelData.id)
                readonly property bool selected: page.isSelected(workspaceId)

                objectName: "workspaceListRow_" + workspaceId
                width: list.width
                implicitHeight: row.implicitHeight

                SharedWorkspaceRow {
                    id: row
                    objectName: "workspaceListRowContent"
                    anchors.fill: parent
                    workspace: entry.modelData
                    Accessible.selectable: true
                    Accessible.selected: entry.selected
                    // From the keys, as a plain click: picked and opened.
                    onClicked: {
                        page.select(entry.index, Qt.NoModifier)
                        page.openWorkspace(entry.workspaceId)
                    }
                    onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(entry.index, ListView.Contain)
                }
                Rectangle {
                    objectName: "workspaceListRowSelection"
                    anchors.fill: parent
                    visible: entry.selected
                    radius: 8
                    color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
                    border.width: 1
                    border.color: Theme.colors.primary
                }
                // Left clicks, with their modifiers: the row itself offers none.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    cursorShape: Qt.PointingHandCursor
                    onClicked: (mouse) => {
                        page.forceActiveFocus()
                        const modifiers = mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)
                        page.select(entry.index, modifiers)
                        if (modifiers === Qt.NoModifier) page.openWorkspace(entry.workspaceId)
                    }
                }
                RightClickableArea {
                    anchors.fill: parent
                    menuBuilder: function (parent) {
                        return rowMenu.createObject(parent, { positions: page.menuPositions(entry.index) })
                    }
                }
            }
        }
    }

    Component {
        id: rowMenu
        ContextMenu {
            id: menu
            objectName: "workspaceRowMenu"
            // The rows "Delete" asks about, as they were when the menu opened.
            property var positions: []
            ActionMenuItem {
                objectName: "workspaceRowMenuDelete"
                title: "Delete"
                icon.name: "trash"
                isDestructive: true
                actionHandler: function () { page.askDelete(menu.positions) }
            }
        }
    }

    Component {
        id: workspaceDetailPage
        SharedWorkspaceDetailView {}
    }

    CreateSharedWorkspaceSheet {
        objectName: "createWorkspaceSheet"
        sheet: page.hasController && page.controller.createSheet ? page.controller.createSheet : null
        shown: page.offers("showCreateSheet") && !!page.controller.createSheet
        // Gone from under the sheet while it still showed: the sheet is over.
        onClosed: if (page.offers("showCreateSheet")) page.controller.dismissCreateSheet()
    }

    // Deleting takes the workspaces from every member for good: asked first.
    // Return answers Cancel; however the alert closes without "Delete", that
    // counts as Cancel.
    MessageAlert {
        id: deleteAlert
        objectName: "deleteWorkspaceAlert"
        property bool answered: false
        title: page.hasController && page.controller.deleteTitle !== undefined ? page.controller.deleteTitle : ""
        shown: page.offers("showDeleteAlert")
        message: page.hasController && page.controller.deleteMessage !== undefined ? page.controller.deleteMessage : ""
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel",
              action: function () {
                  deleteAlert.answered = true
                  page.controller.cancelDelete()
              } },
            { name: "Delete", text: "Delete", role: "destructive",
              action: function () {
                  deleteAlert.answered = true
                  page.controller.confirmDelete()
              } }
        ]
        onOpened: answered = false
        onClosed: if (!answered && page.offers("showDeleteAlert")) page.controller.cancelDelete()
    }

    MessageAlert {
        objectName: "deleteFailedAlert"
        title: page.hasController && page.controller.errorAlertTitle !== undefined ? page.controller.errorAlertTitle : ""
        shown: page.offers("showErrorAlert")
        message: page.hasController && page.controller.errorAlertMessage !== undefined
                 ? page.controller.errorAlertMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function () { page.controller.dismissError() } }
        ]
        onClosed: if (page.offers("showErrorAlert")) page.controller.showErrorAlert = false
    }
}
