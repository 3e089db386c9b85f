import QtQuick
import Marblewick.Kit
import Marblewick.Sheets

// The workspaces as a row of pills that scrolls sideways, "All Notes"
// first. A tap signals its workspace (null for All Notes), even when it is
// already the selected one; the owner keeps `selectedId`.
Flickable {
    id: pills

    property var workspaces: []
    // null or undefined: All Notes; an id no workspace has selects none.
    property var selectedId: null

    signal selected(var workspace)

    readonly property bool allSelected: selectedId === null || selectedId === undefined

    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth + 24
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: row
        x: 12
        spacing: 8

        WorkspacePill {
            objectName: "workspacePillAll"
            workspace: ({ id: null, name: "All Notes", icon: "doc.text" })
            selected: pills.allSelected
            selectedColor: Theme.colors.primary
            Accessible.name: "All Notes"
            onTapped: pills.selected(null)
        }
        Repeater {
            model: pills.workspaces ? pills.workspaces : []

            WorkspacePill {
                required property var modelData

                objectName: "workspacePill_" + modelData.id
                workspace: modelData
                selected: !pills.allSelected && String(pills.selectedId) === String(modelData.id)
                onTapped: pills.selected(modelData)
            }
        }
    }
}
