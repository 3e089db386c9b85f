import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// A label and, at the far end, a plain value (cut in the middle only when
// the row has no room for it), or the row's own items in place of it.
RowLayout {
    id: row

    property string label: ""
    property string value: ""
    property color valueColor: Theme.colors.textSecondary
    default property alias trailing: trailingRow.data
    readonly property bool hasTrailing: trailingRow.children.length > 0

    Layout.fillWidth: true
    spacing: 8

    SafeText {
        objectName: "settingsRowLabel"
        text: row.label
        color: Theme.colors.text
        font: Typography.body
    }
    SafeText {
        objectName: "settingsRowValue"
        visible: !row.hasTrailing
        text: row.value
        color: row.valueColor
        font: Typography.body
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideMiddle
        Layout.fillWidth: true
    }
    Item {
        visible: row.hasTrailing
        Layout.fillWidth: true
    }
    // A layout, not a positioner: a value that grows (a name loaded after
    // the cached one) widens the row again.
    RowLayout {
        id: trailingRow
        visible: row.hasTrailing
        spacing: 4
        Layout.alignment: Qt.AlignVCenter
    }
}
