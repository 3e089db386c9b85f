import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets
import Marblewick.Tree

// The kit gallery's tree page: the notebook's sidebar tree, buttons that
// add a sample notebook, reload and filter it, a search field, what the
// owner was told, a note's info sheet, and, for a sheet the tree asks for
// that this page does not show (a picker, the history, sharing), a line
// naming it with a button that tells the tree it closed.
Item {
    id: page
    // A TreeGalleryHost.
    property var host: null
    readonly property var tree: host ? host.tree : null

    // The tree's sheets by the flags that ask for them.
    readonly property var sheets: [
        ["showingTagPicker", "The tag picker"],
        ["showingWorkspacePicker", "The workspace picker"],
        ["showingVersionHistory", "The version history"],
        ["showingShareToTeam", "The share to team sheet"]
    ]
    property string askedFor: ""

    function readAskedFor() {
        let asked = ""
        if (tree) {
            for (let i = 0; i < sheets.length; ++i) {
                if (tree[sheets[i][0]]) { asked = sheets[i][1]; break }
            }
        }
        askedFor = asked
    }
    function closeAskedFor() {
        for (let i = 0; i < sheets.length; ++i) tree[sheets[i][0]] = false
    }

    Connections {
        target: page.tree
        function onShowingChanged() { page.readAskedFor() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            spacing: 8
            DialogButton {
                objectName: "galleryTreeAddSamples"
                text: "Add Sample Notebook"
                variant: "secondary"
                font: Typography.subheadline
                onClicked: if (page.host) page.host.addSampleNotebook()
            }
            DialogButton {
                objectName: "galleryTreeReload"
                text: "Reload"
                variant: "secondary"
                font: Typography.subheadline
                onClicked: if (page.tree) page.tree.reload()
            }
            DialogButton {
                objectName: "galleryTreeFilter"
                text: "Filter: Work + urgent"
                variant: "secondary"
                font: Typography.subheadline
                onClicked: if (page.host) page.host.filterByWorkspaceAndTag()
            }
            DialogButton {
                objectName: "galleryTreeClearFilter"
                text: "Clear Filter"
                variant: "secondary"
                font: Typography.subheadline
                onClicked: if (page.host) page.host.clearFilter()
            }
            DialogTextField {
                objectName: "galleryTreeSearch"
                Layout.preferredWidth: 200
                placeholderText: "Search"
                onTextChanged: if (page.tree) page.tree.searchText = text
            }
        }

        SafeText {
            objectName: "galleryTreeStatus"
            visible: text.length > 0
            text: page.host ? page.host.status : ""
            color: Theme.colors.textSecondary
            font: Typography.caption
        }

        RowLayout {
            objectName: "galleryTreeStandIn"
            visible: page.askedFor.length > 0
            spacing: 8
            SafeText {
                objectName: "galleryTreeStandInText"
                text: page.askedFor + " is not shown in this gallery."
                color: Theme.colors.textSecondary
                font: Typography.caption
            }
            DialogButton {
                objectName: "galleryTreeStandInClose"
                text: "Close"
                variant: "secondary"
                font: Typography.caption
                onClicked: page.closeAskedFor()
            }
        }

        Rectangle {
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            color: Theme.colors.backgroundSecondary
            border.color: Theme.colors.border
            radius: 8
            clip: true

            NoteTreeView {
                objectName: "galleryTree"
                anchors.fill: parent
                anchors.margins: 1
                tree: page.tree
            }
        }
    }

    // The note's info sheet, while the host holds one.
    Popup {
        id: infoPopup
        objectName: "galleryTreeInfoPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        visible: !!page.host && !!page.host.infoSheet
        closePolicy: Popup.NoAutoClose
        // The sheet's own size, so that the popup centres it.
        contentWidth: 400
        contentHeight: 500
        background: Item {}
        NoteInfoSheet {
            objectName: "galleryTreeInfoSheet"
            sheet: page.host ? page.host.infoSheet : null
        }
    }
}
