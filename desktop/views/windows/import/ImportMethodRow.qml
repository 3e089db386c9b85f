import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One of the two ways an imported file carries its note id: its mark,
// symbol, name and description. A click asks for it (`clicked`).
AbstractButton {
    id: row

    // One entry of TrackingMethods.all.
    property var method: ({})
    property bool isSelected: false

    readonly property color primary: Theme.colors.primary

    focusPolicy: Qt.NoFocus
    padding: 12
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.RadioButton
    Accessible.name: (method.displayName !== undefined ? method.displayName : "") + ": "
                     + (method.description !== undefined ? method.description : "")
    Accessible.checked: isSelected

    contentItem: RowLayout {
        spacing: 12
        ThemeIcon {
            objectName: "methodMark"
            symbol: row.isSelected ? "circle.inset.filled" : "circle"
            size: 20
            color: row.isSelected ? row.primary : Theme.colors.textSecondary
            Accessible.ignored: true
        }
        Item {
            implicitWidth: 28
            implicitHeight: 28
            ThemeIcon {
                anchors.centerIn: parent
                symbol: row.method.icon !== undefined ? row.method.icon : ""
                size: 20
                color: row.isSelected ? row.primary : Theme.colors.text
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            SafeText {
                objectName: "methodName"
                text: row.method.displayName !== undefined ? row.method.displayName : ""
                font: Typography.body
                color: row.isSelected ? row.primary : Theme.colors.text
            }
            SafeText {
                objectName: "methodDescription"
                text: row.method.description !== undefined ? row.method.description : ""
                font: Typography.caption
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    background: Rectangle {
        radius: 6
        color: row.isSelected ? Qt.rgba(row.primary.r, row.primary.g, row.primary.b, 0.1)
                              : Theme.colors.backgroundSecondary
    }
}
