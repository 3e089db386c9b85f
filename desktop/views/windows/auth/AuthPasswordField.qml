import QtQuick
import QtQuick.Controls
import Marblewick.Kit
import Marblewick.Auth

// A step's field for a password: what is typed stays hidden and out of the
// input method's suggestions; a step may turn its outline red.
AuthField {
    id: field
    property color outlineColor: Theme.colors.border

    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase

    background: Rectangle {
        radius: 8
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: field.outlineColor
    }
}
