import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// A dialog's one-line text field; a password field is this with
// `echoMode: TextInput.Password`. It looks the same focused or not, valid
// or not.
TextField {
    padding: 8
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    color: Theme.colors.text
    selectionColor: Theme.colors.primary
    selectedTextColor: Theme.colors.buttonText
    placeholderTextColor: Theme.colors.textTertiary

    background: Rectangle {
        radius: 8
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: Theme.colors.border
    }
}
