import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The auto-save page the settings screen pushes: the switch, and while it
// is on, the delay to save after. Turning it off keeps the delay stored.
SettingsScreenPage {
    id: page
    objectName: "editorSettingsPage"
    title: "Editor"

    // The SettingsController.
    property var controller: null

    SettingsSection {
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                SettingsIcon {
                    systemName: "arrow.clockwise"
                    Layout.alignment: Qt.AlignVCenter
                }
                SafeText {
                    text: "Auto-save"
                    color: Theme.colors.text
                    font: Typography.body
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
                Switch {
                    objectName: "autosaveSwitch"
                    checked: page.controller === null || page.controller.autosaveEnabled
                    enabled: page.controller !== null
                    Accessible.name: "Auto-save"
                    onToggled: {
                        page.controller.autosaveEnabled = checked
                        checked = Qt.binding(function() {
                            return page.controller === null || page.controller.autosaveEnabled
                        })
                    }
                }
            }
            SettingsCaption {
                text: "Automatically save after a period of inactivity."
            }
        }
        RowLayout {
            objectName: "saveAfterRow"
            visible: page.controller !== null && page.controller.autosaveEnabled
            spacing: 12
            Layout.fillWidth: true
            SettingsIcon {
                systemName: "clock"
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                text: "Save after"
                color: Theme.colors.text
                font: Typography.body
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            ComboBox {
                objectName: "saveAfterPicker"
                model: page.controller ? page.controller.autosaveDurationOptions : []
                textRole: "label"
                valueRole: "seconds"
                currentIndex: page.controller ? page.controller.autosaveDurationIndex : -1
                Accessible.name: "Save after"
                onActivated: function(index) {
                    page.controller.autosaveDuration = model[index].seconds
                    currentIndex = Qt.binding(function() {
                        return page.controller ? page.controller.autosaveDurationIndex : -1
                    })
                }
            }
        }
    }
}
