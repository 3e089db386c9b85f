import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sidebar while the notebook holds no notes: the logo, what to do, and
// the two ways to begin.
Item {
    id: emptyNotes
    objectName: "sidebarEmptyNotes"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, emptyNotes.width)
        spacing: 16

        ThemeIcon {
            objectName: "emptyNotesLogo"
            symbol: "Logo"
            size: 64
            color: Theme.colors.textSecondary
            Accessible.ignored: true
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "emptyNotesTitle"
            text: "No Notes Yet"
            font: Typography.face("Inter-SemiBold", 17)
            color: Theme.colors.text
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "emptyNotesDescription"
            text: "Create a note or discover existing files"
            font: Typography.face("Inter-Regular", 15)
            color: Theme.colors.textSecondary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: emptyNotes.width
        }
        RowLayout {
            spacing: 12
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignHCenter

            PlaceholderButton {
                objectName: "emptyNotesNewNote"
                text: "New Note"
                onClicked: creationFlows.createNewNote()
            }
            DialogButton {
                id: addFilesButton
                objectName: "emptyNotesAddFiles"
                text: "Add Files"
                onClicked: addFilesMenu.popup(addFilesButton, 0, addFilesButton.height)

                ContextMenu {
                    id: addFilesMenu
                    objectName: "emptyNotesAddFilesMenu"
                    ActionMenuItem {
                        objectName: "emptyNotesTrackFiles"
                        title: "Track Files"
                        icon.name: "plus.circle"
                        actionHandler: function () { windows.open("discovery") }
                    }
                    ActionMenuItem {
                        objectName: "emptyNotesMirrorFiles"
                        title: "Mirror Files"
                        icon.name: "arrow.triangle.2.circlepath"
                        actionHandler: function () { windows.open("mirrors") }
                    }
                }
            }
        }
    }
}
