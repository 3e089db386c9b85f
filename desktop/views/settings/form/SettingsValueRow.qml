import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// A label, a space, and what is on its right: a plain value by default,
// or the row's own items in place of it.
RowLayout {
    id: row

    property string label: ""
    property string value: ""
    property color valueColor: Theme.colors.textSecondary
    default property alias trailing: trailingRow.data

    Layout.fillWidth: true
    spacing: 8

    SafeText {
        objectName: "settingsRowLabel"
        text: row.label
        color: Theme.colors.text
        font: Typography.body
    }
    Item { Layout.fillWidth: true }
    SafeText {
        objectName: "settingsRowValue"
        visible: trailingRow.children.length === 0
        text: row.value
        color: row.valueColor
        font: Typography.body
        elide: Text.ElideMiddle
        Layout.maximumWidth: row.width * 0.6
    }
    Row {
        id: trailingRow
        spacing: 4
        Layout.alignment: Qt.AlignVCenter
    }
}
