import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The Appearance pane: "Display file name" and the theme, picked through
// the kit's theme rows. A pick goes to the pane's controller, which sets
// the theme for every window and tells the ping dialogs its accent colour.
Item {
    id: pane
    objectName: "appearanceSettingsPane"

    // An AppearancePaneController.
    property var controller: null

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    component SectionHeader: SafeText {
        color: Theme.colors.primary
        font: Typography.captionMedium
        Layout.leftMargin: 12
        Layout.topMargin: 8
    }

    component Section: Rectangle {
        default property alias rows: sectionColumn.data
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 16
        radius: 10
        color: Theme.colors.backgroundSecondary
        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent
            anchors.margins: 8
            spacing: 4
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            SectionHeader { text: "Display" }
            Section {
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    RowLayout {
                        Layout.fillWidth: true
                        SafeText {
                            text: "Display file name"
                            color: Theme.colors.text
                            font: Typography.body
                            Layout.fillWidth: true
                        }
                        Switch {
                            id: fileNameSwitch
                            objectName: "displayFileNameSwitch"
                            checked: pane.controller ? pane.controller.showFileName : false
                            enabled: pane.controller !== null
                            palette.highlight: Theme.colors.primary
                            Accessible.name: "Display file name"
                            onToggled: pane.controller.showFileName = checked
                            // The switch shows what is stored, also after a toggle.
                            Connections {
                                target: pane.controller
                                function onShowFileNameChanged() { fileNameSwitch.checked = pane.controller.showFileName }
                            }
                        }
                    }
                    SafeText {
                        objectName: "displayFileNameCaption"
                        text: "Show file names instead of display names in the tree."
                        color: Theme.colors.textSecondary
                        font: Typography.caption
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }

            SectionHeader { text: "Theme"; Layout.topMargin: 16 }
            Section {
                objectName: "themePicker"
                Repeater {
                    objectName: "themeRows"
                    model: Theme.themes
                    delegate: ThemePickerRow {
                        required property var modelData
                        objectName: "themeRow_" + modelData.id
                        Layout.fillWidth: true
                        themeId: modelData.id
                        themeLabel: modelData.label
                        themeIcon: modelData.icon
                        // The pane's pick, not the manager's: the pane does
                        // not follow a change made elsewhere.
                        isSelected: pane.controller !== null && pane.controller.selectedTheme === modelData.id
                        enabled: pane.controller !== null
                        onSelected: pane.controller.selectTheme(modelData.id)
                    }
                }
                // The theme changed; only the ping dialogs' copy of its
                // colour could not be written.
                SafeText {
                    objectName: "accentColorError"
                    visible: text !== ""
                    text: pane.controller ? pane.controller.accentColorError : ""
                    color: Theme.colors.error
                    font: Typography.caption
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                }
            }
        }
    }
}
