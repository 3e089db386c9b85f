import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The settings tabs in the sidebar, in the order of the panes, narrowed by
// the search text (a title or a keyword holding it, case ignored, nothing
// trimmed); a click selects the tab's pane. A tab filtered out stays
// selected.
ListView {
    id: list

    property var view: typeof contentView !== "undefined" ? contentView : null
    readonly property string searchText: view ? view.searchText : ""

    clip: true
    spacing: 0
    topMargin: 8
    model: SettingsTabs.filtered(searchText)

    delegate: AbstractButton {
        id: row
        required property var modelData
        readonly property bool selected: !!list.view && list.view.selectedSettingsTab === modelData.index

        objectName: "settingsTab_" + modelData.title
        width: ListView.view.width
        implicitHeight: Math.max(28, content.implicitHeight + 16)
        text: modelData.title
        focusPolicy: Qt.NoFocus
        onClicked: if (list.view) list.view.selectedSettingsTab = modelData.index

        background: Rectangle {
            radius: 6
            color: row.selected ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.15)
                                : "transparent"
        }
        contentItem: RowLayout {
            id: content
            spacing: 8
            ThemeIcon {
                symbol: row.modelData.symbol
                size: Math.round(Typography.body.pixelSize)
                color: row.selected ? Theme.colors.primary : Theme.colors.textSecondary
                Layout.preferredWidth: 20
                Accessible.ignored: true
            }
            SafeText {
                text: row.text
                color: row.selected ? Theme.colors.primary : Theme.colors.text
                font: Typography.body
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        leftPadding: 8
        rightPadding: 8
        topPadding: 8
        bottomPadding: 8
    }

    footer: SafeText {
        objectName: "settingsNoMatch"
        visible: list.count === 0 && list.searchText !== ""
        width: list.width
        height: visible ? implicitHeight + 16 : 0
        leftPadding: 8
        topPadding: 8
        text: "No settings match \"" + list.searchText + "\""
        color: Theme.colors.textSecondary
        font: Typography.subheadline
        wrapMode: Text.Wrap
    }
}
