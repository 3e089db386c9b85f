import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sidebar's two small menus, "add" (a note or a folder) and "files"
// (track or mirror files): two rows and a divider. A click only signals
// its entry; whoever shows the menu closes it.
Item {
    id: popover

    // "add" or "files".
    property string menu: "add"

    signal addNote()
    signal addFolder()
    signal trackFiles()
    signal mirrorFiles()

    readonly property bool filesMenu: menu === "files"
    readonly property var entries: filesMenu
        ? [{ name: "trackFilesEntry", label: "Track Files", icon: "plus.circle",
             accessibleName: "Track existing files" },
           { name: "mirrorFilesEntry", label: "Mirror Files", icon: "arrow.triangle.2.circlepath",
             accessibleName: "Mirror files from another location" }]
        : [{ name: "newNoteEntry", label: "New Note", icon: "doc.badge.plus",
             accessibleName: "Create new note" },
           { name: "newFolderEntry", label: "New Folder", icon: "folder.badge.plus",
             accessibleName: "Create new folder" }]

    // Fixed, whatever the labels say.
    width: 140
    implicitWidth: 140
    implicitHeight: column.implicitHeight + 8

    // The kit's small shadow (black at 0.3, 1 px, no offset), drawn as a
    // rim just outside the menu.
    Rectangle {
        objectName: "optionsPopoverShadow"
        anchors.fill: parent
        anchors.margins: -1
        radius: 9
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    // Stands in for a glass material.
    Rectangle {
        objectName: "optionsPopoverBackground"
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(Theme.colors.backgroundSecondary.r, Theme.colors.backgroundSecondary.g,
                       Theme.colors.backgroundSecondary.b, 0.92)
    }

    component MenuRow: AbstractButton {
        id: row
        property string label
        property string symbol
        property string accessibleName

        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName

        background: Rectangle {
            objectName: "optionsRowFill"
            radius: 4
            color: row.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.1)
                               : "transparent"
        }

        contentItem: RowLayout {
            spacing: 6
            ThemeIcon {
                symbol: row.symbol
                size: Math.round(Typography.footnote.pixelSize * 0.9)
                color: Theme.colors.text
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                objectName: "optionsRowLabel"
                text: row.label
                font: Typography.footnote
                color: Theme.colors.text
                elide: Text.ElideRight
                Accessible.ignored: true
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 4
        spacing: 0

        MenuRow {
            objectName: popover.entries[0].name
            label: popover.entries[0].label
            symbol: popover.entries[0].icon
            accessibleName: popover.entries[0].accessibleName
            onClicked: popover.filesMenu ? popover.trackFiles() : popover.addNote()
        }
        Rectangle {
            objectName: "optionsPopoverDivider"
            color: Theme.colors.separator
            implicitHeight: 1
            Layout.fillWidth: true
        }
        MenuRow {
            objectName: popover.entries[1].name
            label: popover.entries[1].label
            symbol: popover.entries[1].icon
            accessibleName: popover.entries[1].accessibleName
            onClicked: popover.filesMenu ? popover.mirrorFiles() : popover.addFolder()
        }
    }
}
