import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One row of the settings screen: its symbol and title side by side, 12
// apart, then a plain value, the row's own items or a chevron at the far
// end. An information row (`interactive` false) is not a button.
AbstractButton {
    id: row

    property string symbol: ""
    property string title: ""
    property color titleColor: Theme.colors.text
    property string value: ""
    property bool chevron: false
    property bool interactive: true
    default property alias trailing: trailingRow.data

    Layout.fillWidth: true
    implicitHeight: Math.max(36, content.implicitHeight + 8)
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: interactive
    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: value !== "" ? title + ", " + value : title

    background: Rectangle {
        radius: 6
        color: row.interactive && (row.hovered || row.visualFocus) ? Theme.colors.backgroundTertiary : "transparent"
    }

    contentItem: RowLayout {
        id: content
        spacing: 12
        opacity: row.enabled ? 1 : 0.5

        SettingsIcon {
            objectName: "settingsRowSymbol"
            visible: row.symbol !== ""
            systemName: row.symbol
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "settingsRowTitle"
            text: row.title
            color: row.titleColor
            font: Typography.body
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        SafeText {
            objectName: "settingsRowValue"
            visible: row.value !== ""
            text: row.value
            color: Theme.colors.textSecondary
            font: Typography.body
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignRight
            Layout.maximumWidth: row.width / 2
            Layout.alignment: Qt.AlignVCenter
        }
        RowLayout {
            id: trailingRow
            spacing: 8
            visible: children.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
        ThemeIcon {
            visible: row.chevron
            symbol: visible ? "chevron.right" : ""
            size: Math.round(Typography.footnote.pixelSize)
            color: Theme.colors.textTertiary
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
