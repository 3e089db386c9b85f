import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The steps' one-line field: plain, on the secondary background with a
// thin border, its caret and selection in the accent.
TextField {
    padding: 8
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    font: Typography.body
    color: Theme.colors.text
    selectionColor: Theme.colors.primary
    selectedTextColor: Theme.colors.buttonText
    placeholderTextColor: Theme.colors.textSecondary
    selectByMouse: true

    background: Rectangle {
        radius: 8
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: Theme.colors.border
    }
}
