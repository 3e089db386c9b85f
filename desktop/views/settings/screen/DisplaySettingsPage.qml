import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The display page the settings screen pushes: whether the note tree shows
// file names. Each change is stored, and announced, at once.
SettingsScreenPage {
    id: page
    objectName: "displaySettingsPage"
    title: "Display"

    // The SettingsController.
    property var controller: null

    SettingsSection {
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            SafeText {
                text: "Display file name"
                color: Theme.colors.text
                font: Typography.body
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            Switch {
                objectName: "showFileNameSwitch"
                checked: page.controller !== null && page.controller.showFileName
                enabled: page.controller !== null
                Accessible.name: "Display file name"
                onToggled: {
                    page.controller.showFileName = checked
                    checked = Qt.binding(function() {
                        return page.controller !== null && page.controller.showFileName
                    })
                }
            }
        }
    }
    SettingsCaption {
        text: "Show file names instead of display names in the note tree."
        Layout.leftMargin: 12
    }
}
