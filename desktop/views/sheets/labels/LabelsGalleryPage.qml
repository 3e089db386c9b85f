import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// The kit gallery's page of the tag and workspace views over sample labels:
// chips in each state, a list that wraps, the workspace pills keeping their
// own selection, both filter menus and the editor sheet. One tag's name is
// markup, shown as its text.
Item {
    id: page

    readonly property var sampleTags: [
        { id: "t1", name: "Work", color: "#C4B5FD", icon: "" },
        { id: "t2", name: "Reading list", color: "#6EE7B7", icon: "star.fill" },
        { id: "t3", name: "No colour", color: "", icon: "" },
        { id: "t5", name: "<img src=http://127.0.0.1:9/x>", color: "#FDA4AF", icon: "" },
        { id: "t6", name: "Ideas", color: "#7DD3FC", icon: "" },
        { id: "t7", name: "Someday", color: "#FDE68A", icon: "" },
    ]
    readonly property var sampleWorkspaces: [
        { id: "w1", name: "Launch", color: "#6EE7B7", icon: "🚀", isShared: false },
        { id: "w2", name: "Team", color: "#A5B4FC", icon: "star.fill", isShared: true },
        { id: "w3", name: "Plain", color: "", icon: "", isShared: false },
        { id: "w4", name: "Research", color: "#F0ABFC", icon: "book.fill", isShared: false },
    ]
    // The application's palette, as the pickers offer it.
    readonly property var samplePalette: [
        { name: "Rose", hex: "#FDA4AF" }, { name: "Peach", hex: "#FDBA74" }, { name: "Amber", hex: "#FCD34D" },
        { name: "Lime", hex: "#BEF264" }, { name: "Mint", hex: "#6EE7B7" }, { name: "Cyan", hex: "#67E8F9" },
        { name: "Sky", hex: "#7DD3FC" }, { name: "Lavender", hex: "#C4B5FD" }, { name: "Pink", hex: "#F0ABFC" },
        { name: "Gray", hex: "#D1D5DB" },
    ]

    property var listTags: sampleTags
    property var workspaceId: null
    property var tagFilter: null
    property var workspaceFilter: null
    property string lastEvent: ""

    component Caption: SafeText {
        font: Typography.caption
        color: Theme.colors.textSecondary
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 16

            Caption { text: "Chips: unselected, selected, with remove, colourless, unreadable colour, own symbol" }
            Flow {
                spacing: 8
                Layout.fillWidth: true
                TagChip { tag: page.sampleTags[0]; onTap: function () { page.lastEvent = "Tapped Work" } }
                TagChip { tag: page.sampleTags[0]; selected: true }
                TagChip {
                    tag: page.sampleTags[5]
                    onTap: function () { page.lastEvent = "Tapped Ideas" }
                    onRemove: function () { page.lastEvent = "Removed Ideas" }
                }
                TagChip { tag: page.sampleTags[2] }
                TagChip { tag: page.sampleTags[2]; selected: true }
                TagChip { tag: page.sampleTags[3] }
                TagChip { tag: page.sampleTags[3]; selected: true }
                TagChip { tag: page.sampleTags[1] }
                TagChip { tag: page.sampleTags[4]; selected: true }
            }

            Caption { text: "A list with remove buttons, wrapping at 320" }
            RowLayout {
                spacing: 12
                TagChipList {
                    objectName: "galleryLabelsChipList"
                    Layout.preferredWidth: 320
                    tags: page.listTags
                    showRemoveButtons: true
                    onTap: function (tag) { page.lastEvent = "Tapped " + tag.name }
                    onRemove: function (tag) {
                        page.listTags = page.listTags.filter(function (other) { return other.id !== tag.id })
                        page.lastEvent = "Removed " + tag.name
                    }
                }
                DialogButton {
                    text: "Restore Tags"
                    font: Typography.subheadline
                    onClicked: page.listTags = page.sampleTags
                }
            }

            Caption { text: "Workspace pills" }
            WorkspacePills {
                Layout.preferredWidth: 420
                workspaces: page.sampleWorkspaces
                selectedId: page.workspaceId
                onSelected: (workspace) => {
                    page.workspaceId = workspace ? workspace.id : null
                    page.lastEvent = "Workspace " + (workspace ? workspace.name : "All Notes")
                }
            }

            Caption { text: "Filter menus" }
            RowLayout {
                spacing: 24
                Layout.alignment: Qt.AlignTop
                FilterDropdown {
                    kind: "tag"
                    items: page.sampleTags
                    selectedId: page.tagFilter
                    hasEdit: true
                    Layout.alignment: Qt.AlignTop
                    onChosen: (id) => { page.tagFilter = id; page.lastEvent = "Tag filter " + id }
                    onCreateRequested: { editor.kind = "tag"; editor.editing = false; editor.shown = true }
                    onEditRequested: page.lastEvent = "Edit Tags"
                }
                FilterDropdown {
                    kind: "workspace"
                    items: page.sampleWorkspaces
                    selectedId: page.workspaceFilter
                    Layout.alignment: Qt.AlignTop
                    onChosen: (id) => { page.workspaceFilter = id; page.lastEvent = "Workspace filter " + id }
                    onCreateRequested: { editor.kind = "workspace"; editor.editing = false; editor.shown = true }
                }
                FilterDropdown {
                    kind: "workspace"
                    items: []
                    hasEdit: true
                    Layout.alignment: Qt.AlignTop
                    onEditRequested: { editor.kind = "workspace"; editor.editing = true; editor.shown = true }
                }
            }

            SafeText {
                objectName: "galleryLabelsLastEvent"
                text: page.lastEvent === "" ? "Nothing yet" : page.lastEvent
                font: Typography.footnote
                color: Theme.colors.text
            }
        }
    }

    // The page stands in for the presenter: it keeps what the sheet signals.
    LabelEditorSheet {
        id: editor
        colorPalette: page.samplePalette
        onNameEdited: (text) => { name = text }
        onColorChosen: (hex) => { selectedColor = hex }
        onSaveRequested: { page.lastEvent = "Saved " + name; shown = false; name = "" }
        onCancelRequested: shown = false
    }
}
