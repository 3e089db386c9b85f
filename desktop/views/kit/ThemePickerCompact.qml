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
        // Worked out from the list itself: indexOfValue() is not bound to
        // the model, so before the model is in it answers -1 for good.
        currentIndex: {
            const themes = Theme.themes
            for (let i = 0; i < themes.length; ++i) {
                if (themes[i].id === Theme.currentThemeId) return i
            }
            return -1
        }
        onActivated: Theme.setTheme(currentValue)
        palette.highlight: Theme.colors.primary
        palette.highlightedText: Theme.colors.buttonText
        palette.button: Theme.colors.backgroundSecondary
        palette.buttonText: Theme.colors.text
        palette.base: Theme.colors.backgroundSecondary
        palette.text: Theme.colors.text
        palette.window: Theme.colors.backgroundSecondary
        palette.windowText: Theme.colors.text
    }
}
