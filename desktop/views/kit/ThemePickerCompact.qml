import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The themes as one labelled choice.
RowLayout {
    spacing: 8
    SafeText { text: "Theme"; color: Theme.colors.text }
    ComboBox {
        objectName: "themeChoice"
        model: Theme.themes
        textRole: "label"
        valueRole: "id"
        currentIndex: indexOfValue(Theme.currentThemeId)
        onActivated: Theme.setTheme(currentValue)
        palette.highlight: Theme.colors.primary
    }
}
