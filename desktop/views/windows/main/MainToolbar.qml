import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Auth
import Marblewick.Kit
import Marblewick.Sheets

// The toolbar at the top of the main content. In notes mode: the
// workspace and tag filters, "Add" and "Files", each with its popover
// bound to the toolbar object's flag, and the account control at the end; all
// of them transparent until the notebook is open, fading in then. In
// settings mode only "Back to Notes".
//
// Works on the context's `contentView`, `mainToolbar` and `creationFlows`
// unless given others.
ToolBar {
    id: bar

    property var view: typeof contentView !== "undefined" ? contentView : null
    property var toolbar: typeof mainToolbar !== "undefined" ? mainToolbar : null
    property var flows: typeof creationFlows !== "undefined" ? creationFlows : null

    readonly property bool settingsMode: !!view && view.showSettings === true
    readonly property bool initialized: !!view && view.initialized === true
    readonly property bool canEditLabels: !!toolbar && toolbar.canEditLabels === true
    readonly property string email: view && view.userEmail ? view.userEmail : ""

    // The settings tab the account control opens.
    readonly property int accountTab: 0
    // The application's avatar loader; none shows initials.
    readonly property var avatars: typeof avatarLoader !== "undefined" ? avatarLoader : null

    background: Item {}
    padding: 4

    RowLayout {
        anchors.fill: parent
        spacing: 4

        ToolbarButton {
            id: backButton
            objectName: "backToNotesButton"
            visible: bar.settingsMode
            title: "Back to Notes"
            symbol: "chevron.left"
            onClicked: if (bar.view) bar.view.backToNotes()
        }

        RowLayout {
            id: filterGroup
            objectName: "toolbarNotesButtons"
            visible: !bar.settingsMode
            spacing: 4

            ToolbarButton {
                id: workspaceButton
                menuOpen: workspacePopover.opened
                objectName: "workspaceFilterButton"
                title: bar.toolbar ? bar.toolbar.workspaceTitle : "Workspaces"
                symbol: bar.toolbar ? bar.toolbar.workspaceSymbol : "diamond"
                tip: "Filter by Workspace"
                opacity: bar.initialized ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                onClicked: if (bar.toolbar) bar.toolbar.toggleWorkspaceDropdown()

                ToolbarPopover {
                    id: workspacePopover
                    objectName: "workspacePopover"
                    bare: true
                    shown: !!bar.toolbar && bar.toolbar.showWorkspaceDropdown === true
                    onDismissed: bar.toolbar.showWorkspaceDropdown = false

                    FilterDropdown {
                        objectName: "workspaceDropdown"
                        kind: "workspace"
                        items: bar.toolbar ? bar.toolbar.workspaces : []
                        selectedId: bar.toolbar ? bar.toolbar.selectedWorkspaceId : ""
                        hasEdit: bar.canEditLabels
                        onChosen: (id) => bar.toolbar.selectWorkspaceFilter(id ? id : "")
                        onCreateRequested: {
                            bar.toolbar.showWorkspaceDropdown = false
                            bar.toolbar.createWorkspaceRequested()
                        }
                        onEditRequested: {
                            bar.toolbar.showWorkspaceDropdown = false
                            bar.toolbar.editWorkspaces()
                        }
                    }
                }
            }

            ToolbarButton {
                id: tagButton
                menuOpen: tagPopover.opened
                objectName: "tagFilterButton"
                title: bar.toolbar ? bar.toolbar.tagTitle : "Tags"
                symbol: bar.toolbar ? bar.toolbar.tagSymbol : "tag"
                tip: "Filter by Tag"
                opacity: bar.initialized ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                onClicked: if (bar.toolbar) bar.toolbar.toggleTagDropdown()

                ToolbarPopover {
                    id: tagPopover
                    objectName: "tagPopover"
                    bare: true
                    shown: !!bar.toolbar && bar.toolbar.showTagDropdown === true
                    onDismissed: bar.toolbar.showTagDropdown = false
                    // Each showing asks for fresh tags; the toolbar object
                    // keeps that to once in ten seconds.
                    onOpened: bar.toolbar.tagDropdownShown()

                    FilterDropdown {
                        objectName: "tagDropdown"
                        kind: "tag"
                        items: bar.toolbar ? bar.toolbar.tags : []
                        selectedId: bar.toolbar ? bar.toolbar.selectedTagId : ""
                        hasEdit: bar.canEditLabels
                        onChosen: (id) => bar.toolbar.selectTagFilter(id ? id : "")
                        onCreateRequested: {
                            bar.toolbar.showTagDropdown = false
                            bar.toolbar.createTagRequested()
                        }
                        onEditRequested: {
                            bar.toolbar.showTagDropdown = false
                            bar.toolbar.editTags()
                        }
                    }
                }
            }

            ToolbarButton {
                id: addButton
                menuOpen: addPopover.opened
                objectName: "addButton"
                title: "Add"
                symbol: "plus"
                tip: "Add Note or Folder"
                opacity: bar.initialized ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                onClicked: if (bar.toolbar) bar.toolbar.toggleAddPopover()

                ToolbarPopover {
                    id: addPopover
                    objectName: "addPopover"
                    bare: true
                    // The menu draws its own box.
                    padding: 0
                    background: Item {}
                    shown: !!bar.toolbar && bar.toolbar.showAddPopover === true
                    onDismissed: bar.toolbar.showAddPopover = false

                    OptionsPopover {
                        menu: "add"
                        onAddNote: {
                            bar.toolbar.showAddPopover = false
                            if (bar.flows) bar.flows.createNewNote()
                        }
                        onAddFolder: {
                            bar.toolbar.showAddPopover = false
                            if (bar.flows) bar.flows.createNewFolder()
                        }
                    }
                }
            }

            ToolbarButton {
                id: filesButton
                menuOpen: filesPopover.opened
                objectName: "filesButton"
                title: "Files"
                symbol: "doc.text.magnifyingglass"
                tip: "Track or Mirror Files"
                tint: Theme.colors.text
                opacity: bar.initialized ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                onClicked: if (bar.toolbar) bar.toolbar.toggleFilesDropdown()

                ToolbarPopover {
                    id: filesPopover
                    objectName: "filesPopover"
                    bare: true
                    // The menu draws its own box.
                    padding: 0
                    background: Item {}
                    shown: !!bar.toolbar && bar.toolbar.showFilesDropdown === true
                    onDismissed: bar.toolbar.showFilesDropdown = false

                    OptionsPopover {
                        menu: "files"
                        onTrackFiles: {
                            bar.toolbar.showFilesDropdown = false
                            bar.toolbar.trackFiles()
                        }
                        onMirrorFiles: {
                            bar.toolbar.showFilesDropdown = false
                            bar.toolbar.mirrorFiles()
                        }
                    }
                }
            }
        }

        Item { Layout.fillWidth: true }

        // The account: its avatar, which opens its settings, or "Sign In".
        AccountMenu {
            objectName: "accountMenuButton"
            visible: !bar.settingsMode
            email: bar.email !== "" ? bar.email : undefined
            avatarLoader: bar.avatars
            opacity: bar.initialized ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            Layout.alignment: Qt.AlignVCenter
            onSettingsRequested: if (bar.view) bar.view.openSettings(bar.accountTab)
            onSignInRequested: if (bar.view) bar.view.openSettings(bar.accountTab)
        }
    }
}
