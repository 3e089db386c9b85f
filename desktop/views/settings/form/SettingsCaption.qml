import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// A settings pane's small line under its controls: a description, or an
// error in the error colour.
SafeText {
    property bool isError: false

    color: isError ? Theme.colors.error : Theme.colors.textSecondary
    font: Typography.caption
    wrapMode: Text.Wrap
    Layout.fillWidth: true
}
