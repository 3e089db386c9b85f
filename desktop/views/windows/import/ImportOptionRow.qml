import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One processing option: its title, what it does and its switch.
Rectangle {
    id: row

    property string title
    property string subtitle
    property bool checked: false
    signal toggled(bool on)

    radius: 6
    color: Theme.colors.backgroundSecondary
    implicitHeight: content.implicitHeight + 24

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SafeText {
                text: row.title
                font: Typography.body
                color: Theme.colors.text
            }
            SafeText {
                text: row.subtitle
                font: Typography.caption
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Switch {
            id: optionSwitch
            objectName: "optionSwitch"
            // Tab reaches it; Space or Return turns it.
            focusPolicy: Qt.TabFocus
            Keys.onReturnPressed: { optionSwitch.toggle(); optionSwitch.toggled() }
            Keys.onEnterPressed: { optionSwitch.toggle(); optionSwitch.toggled() }
            FocusRing { target: optionSwitch }
            checked: row.checked
            palette.highlight: Theme.colors.primary
            Accessible.name: row.title
            onToggled: row.toggled(checked)
        }
    }
}
