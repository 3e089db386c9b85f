import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The settings tabs in the sidebar, in the order of the panes, narrowed by
// the search text; a click selects the tab's pane.
ListView {
    id: list

    property var view: typeof contentView !== "undefined" ? contentView : null
    readonly property string searchText: view ? view.searchText : ""

    // Each tab's number and title; the number is what selectedSettingsTab holds.
    readonly property var allTabs: ["Account", "General", "Appearance", "Security", "Dictation", "Mirrors", "Sync",
                                    "Teams", "About"].map((title, index) => ({ index: index, title: title }))

    function matches(title) {
        const query = searchText.trim().toLowerCase()
        return query === "" || title.toLowerCase().indexOf(query) !== -1
    }

    clip: true
    spacing: 2
    model: allTabs.filter(entry => matches(entry.title))

    delegate: ItemDelegate {
        id: row
        required property var modelData
        readonly property bool selected: !!list.view && list.view.selectedSettingsTab === modelData.index

        objectName: "settingsTab_" + modelData.title
        width: ListView.view.width
        text: modelData.title
        focusPolicy: Qt.NoFocus
        onClicked: if (list.view) list.view.selectedSettingsTab = modelData.index

        background: Rectangle {
            radius: 6
            color: row.selected ? Theme.colors.primary : "transparent"
        }
        contentItem: SafeText {
            text: row.text
            color: row.selected ? Theme.colors.buttonText : Theme.colors.text
            font: Typography.body
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
