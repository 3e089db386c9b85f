import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// A toolbar button: its symbol and title (a workspace or tag name shown as
// it is), its tooltip on hover while the menu it opens is closed.
ToolButton {
    id: button

    property string title: ""
    property string symbol: ""
    property string tip: ""
    property color tint: Theme.colors.primary
    // The menu this button opens is up: the tooltip would sit beside it.
    property bool menuOpen: false

    text: title
    Accessible.name: title
    Accessible.description: tip
    focusPolicy: Qt.NoFocus

    contentItem: RowLayout {
        spacing: 6
        ThemeIcon {
            objectName: "toolbarButtonIcon"
            symbol: button.symbol
            size: 14
            color: button.tint
            visible: button.symbol !== ""
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "toolbarButtonTitle"
            text: button.title
            color: button.tint
            font: Typography.subheadline
            elide: Text.ElideRight
            Layout.maximumWidth: 180
            Layout.alignment: Qt.AlignVCenter
        }
    }

    SafeToolTip {
        objectName: "toolbarButtonTip"
        visible: button.hovered && button.tip !== "" && !button.menuOpen
        text: button.tip
        delay: 600
    }
}
