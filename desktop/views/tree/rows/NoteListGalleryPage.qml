import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets
import Marblewick.Tree

// The kit gallery's note list page: the notebook's notes in the note list,
// a button that adds sample notes, the note last clicked, and the rename
// sheet for it.
Item {
    id: page
    // A NoteListGalleryHost.
    property var host: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            spacing: 8
            DialogButton {
                objectName: "galleryNoteListAddSamples"
                text: "Add Sample Notes"
                variant: "secondary"
                font: Typography.subheadline
                onClicked: if (page.host) page.host.addSampleNotes()
            }
            DialogButton {
                objectName: "galleryNoteListRename"
                text: "Rename"
                variant: "primary"
                font: Typography.subheadline
                enabled: page.host !== null && page.host.hasSelection
                onClicked: page.host.renameSelected()
            }
            SafeText {
                objectName: "galleryNoteListStatus"
                visible: text.length > 0
                text: page.host ? page.host.status : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
            }
        }

        RowLayout {
            spacing: 24
            Layout.fillHeight: true

            NoteListView {
                objectName: "galleryNoteList"
                controller: page.host ? page.host.controller : null
                Layout.preferredWidth: 320
                Layout.fillHeight: true
            }

            RenameSheet {
                id: renameSheet
                objectName: "galleryNoteListRenameSheet"
                visible: sheet !== null
                sheet: page.host ? page.host.renameSheet : null
                Layout.alignment: Qt.AlignTop
                // Typing goes to the open sheet.
                onSheetChanged: if (sheet !== null) renameSheet.forceActiveFocus()
            }
        }
    }
}
