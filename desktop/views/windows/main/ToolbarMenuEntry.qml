import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One entry of a toolbar popover: a symbol, the title (names of labels are
// shown as they are) and an optional subtitle; a check for the chosen one.
ItemDelegate {
    id: entry

    property string title: ""
    property string subtitle: ""
    property string symbol: ""
    property color symbolColor: Theme.colors.primary
    property bool checkedEntry: false

    text: title
    Accessible.name: title
    Accessible.description: subtitle
    focusPolicy: Qt.NoFocus
    padding: 6
    leftPadding: 8
    rightPadding: 8
    Layout.fillWidth: true

    background: Rectangle {
        radius: 4
        color: entry.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.15)
                             : "transparent"
    }

    contentItem: RowLayout {
        spacing: 8
        Item {
            implicitWidth: 16
            implicitHeight: 16
            Layout.alignment: Qt.AlignVCenter
            ThemeIcon {
                anchors.fill: parent
                size: 16
                symbol: entry.symbol
                color: entry.symbolColor
                visible: entry.symbol !== ""
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            SafeText {
                objectName: "menuEntryTitle"
                text: entry.title
                color: entry.enabled ? Theme.colors.text : Theme.colors.textTertiary
                font: Typography.body
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "menuEntrySubtitle"
                text: entry.subtitle
                visible: text !== ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                Layout.fillWidth: true
            }
        }
        ThemeIcon {
            symbol: "checkmark"
            size: 12
            color: Theme.colors.primary
            visible: entry.checkedEntry
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
