import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One theme of the picker: its symbol and preview in its own colours, its
// name and the selection mark in the current theme's.
AbstractButton {
    id: row
    property string themeId
    property string themeLabel
    property string themeIcon
    property bool isSelected: false
    signal selected()

    readonly property var own: Theme.colorsFor(themeId)

    implicitHeight: Math.max(44, content.implicitHeight + topPadding + bottomPadding)
    implicitWidth: content.implicitWidth + leftPadding + rightPadding
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    onClicked: selected()

    Accessible.name: "Theme: " + themeLabel
    Accessible.description: "Double-tap to select this theme"
    Accessible.selected: isSelected

    background: Rectangle {
        radius: 8
        color: row.isSelected ? Theme.colors.highlight : "transparent"
    }

    contentItem: RowLayout {
        id: content
        spacing: 12

        ThemeIcon {
            symbol: row.themeIcon
            size: 20
            color: row.own.primary
            Layout.preferredWidth: 28
        }
        SafeText {
            objectName: "themeLabel"
            text: row.themeLabel
            color: Theme.colors.text
            font.pixelSize: 17
            Layout.fillWidth: true
        }
        Row {
            objectName: "preview"
            spacing: 4
            Repeater {
                model: [
                    { fill: row.own.background, ring: true },
                    { fill: row.own.primary, ring: false },
                    { fill: row.own.secondary, ring: false },
                    { fill: row.own.text, ring: true }
                ]
                delegate: Rectangle {
                    required property var modelData
                    width: 16; height: 16; radius: 8
                    color: modelData.fill
                    border.width: modelData.ring ? 1 : 0
                    border.color: row.own.border
                }
            }
        }
        ThemeIcon {
            objectName: "selectedMark"
            visible: row.isSelected
            symbol: "checkmark.circle.fill"
            size: 20
            color: Theme.colors.primary
        }
    }
}
