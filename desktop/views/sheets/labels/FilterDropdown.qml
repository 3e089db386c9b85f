import QtQuick
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// The toolbar's filter menu of tags or workspaces: the all-items row, the
// labels in their order, then editing and creating. A click only signals
// its row; whoever shows the menu closes it.
Item {
    id: dropdown

    // "tag" or "workspace".
    property string kind: "tag"
    // [{id, name, color, icon, isShared}].
    property var items: []
    // null, undefined or "": no filter.
    property var selectedId: null
    property bool hasEdit: false

    // null for the all-items row.
    signal chosen(var id)
    signal createRequested()
    signal editRequested()

    readonly property bool isTag: kind !== "workspace"
    readonly property bool hasFilter: selectedId !== null && selectedId !== undefined && selectedId !== ""
    readonly property bool hasItems: !!items && items.length > 0

    function present(text) { return typeof text === "string" && text !== "" }

    width: 140
    implicitWidth: 140
    implicitHeight: column.implicitHeight + 8

    // The kit's small shadow, drawn as a rim just outside the menu.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -1
        radius: 9
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    // Stands in for a glass material.
    Rectangle {
        objectName: "dropdownBackground"
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(Theme.colors.backgroundSecondary.r, Theme.colors.backgroundSecondary.g,
                       Theme.colors.backgroundSecondary.b, 0.92)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 4
        spacing: 0

        DropdownRow {
            objectName: "dropdownAll"
            label: dropdown.isTag ? "All Tags" : "All Notes"
            selected: !dropdown.hasFilter
            showCheckmarkSpace: true
            onActivated: dropdown.chosen(null)
        }
        Rectangle {
            objectName: "dropdownItemsDivider"
            visible: dropdown.hasItems
            color: Theme.colors.separator
            implicitHeight: 1
            Layout.fillWidth: true
        }
        Repeater {
            model: dropdown.hasItems ? dropdown.items : []

            DropdownRow {
                required property var modelData

                objectName: "dropdownItem_" + modelData.id
                label: modelData.name !== undefined && modelData.name !== null ? String(modelData.name) : ""
                selected: dropdown.hasFilter && String(dropdown.selectedId) === String(modelData.id)
                // A workspace shows what kind it is; its own icon is the emoji.
                icon: dropdown.isTag ? (dropdown.present(modelData.icon) ? modelData.icon : "tag.fill")
                                     : (modelData.isShared === true ? "person.3.fill" : "diamond.fill")
                emoji: !dropdown.isTag && dropdown.present(modelData.icon) ? modelData.icon : ""
                hasIconColor: true
                iconColor: dropdown.present(modelData.color) ? HexColors.fromHex(modelData.color) : Theme.colors.primary
                onActivated: dropdown.chosen(modelData.id)
            }
        }
        Rectangle {
            objectName: "dropdownActionsDivider"
            color: Theme.colors.separator
            implicitHeight: 1
            Layout.fillWidth: true
        }
        DropdownRow {
            objectName: "dropdownEdit"
            visible: dropdown.hasEdit
            icon: "pencil"
            hasIconColor: true
            iconColor: Theme.colors.primary
            label: dropdown.isTag ? "Edit Tags" : "Edit"
            onActivated: dropdown.editRequested()
        }
        DropdownRow {
            objectName: "dropdownCreate"
            icon: "plus"
            hasIconColor: true
            iconColor: Theme.colors.primary
            label: dropdown.isTag ? "New Tag" : "New Workspace"
            onActivated: dropdown.createRequested()
        }
    }
}
