import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// The themes as a list, the chosen one marked; a pick is kept and turns
// every window to its colours at once.
ColumnLayout {
    spacing: 12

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
            isSelected: Theme.currentThemeId === modelData.id
            onSelected: Theme.setTheme(modelData.id)
        }
    }
}
