import QtQuick
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The theme page the settings screen pushes: the kit's theme chooser.
SettingsScreenPage {
    objectName: "themePickerPage"
    title: "Theme"

    SettingsSection {
        ThemePicker {
            objectName: "themePicker"
            Layout.fillWidth: true
        }
    }
    SettingsCaption {
        text: "Choose a theme that suits your preferences."
        Layout.leftMargin: 12
    }
}
