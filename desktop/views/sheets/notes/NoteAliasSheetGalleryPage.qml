import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// The kit gallery's alias sheet page: a note of the notebook opened by its
// id in the alias sheet, and the last announced change of a note's
// file-name choice, with the value stored when it was heard.
Item {
    id: page
    // An AliasSheetGalleryHost.
    property var host: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            id: aliasControls
            spacing: 8
            function openNote() { if (page.host) page.host.open(aliasNoteId.text) }
            DialogTextField {
                id: aliasNoteId
                objectName: "galleryAliasNoteId"
                placeholderText: "Note id"
                font: Typography.body
                Layout.preferredWidth: 360
                onAccepted: aliasControls.openNote()
            }
            DialogButton {
                objectName: "galleryAliasOpen"
                text: "Edit Alias"
                variant: "primary"
                font: Typography.subheadline
                onClicked: aliasControls.openNote()
            }
        }

        SafeText {
            objectName: "galleryAliasStatus"
            visible: text.length > 0
            text: page.host ? page.host.status : ""
            color: Theme.colors.textSecondary
            font: Typography.caption
        }

        SafeText {
            objectName: "galleryAliasAnnouncement"
            visible: text.length > 0
            text: page.host ? page.host.lastAnnouncement : ""
            color: Theme.colors.textSecondary
            font: Typography.code
        }

        NoteAliasSheet {
            objectName: "galleryAliasSheet"
            visible: sheet !== null
            sheet: page.host ? page.host.sheet : null
        }

        Item { Layout.fillHeight: true }
    }
}
