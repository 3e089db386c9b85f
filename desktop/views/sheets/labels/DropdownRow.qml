import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One row of a filter menu: an optional check mark column, a symbol, the
// label's own icon (a symbol name when it has a dot, else its text) and
// the label. The whole row is the click; it lights while hovered.
Item {
    id: row

    property bool selected: false
    // A symbol name; "" for none.
    property string icon: ""
    property color iconColor: Theme.colors.text
    property bool hasIconColor: false
    property string label: ""
    // A symbol name when it holds a ".", else text shown as it is; "" none.
    property string emoji: ""
    property bool showCheckmarkSpace: false

    signal activated()

    readonly property bool hovered: hover.hovered
    readonly property color symbolColor: selected ? Theme.colors.primary
                                                  : hasIconColor ? iconColor : Theme.colors.text
    readonly property bool emojiIsSymbol: emoji.indexOf(".") >= 0
    readonly property int symbolSize: Math.round(Typography.caption2.pixelSize)

    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 8
    Layout.fillWidth: true

    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selected: selected
    Accessible.onPressAction: activated()

    Rectangle {
        objectName: "dropdownRowFill"
        anchors.fill: parent
        radius: 4
        color: row.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.1)
                           : "transparent"
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 4

        // Kept as wide when empty, so the labels line up.
        Item {
            objectName: "dropdownCheckmarkSpace"
            visible: row.showCheckmarkSpace
            implicitWidth: 12
            implicitHeight: row.symbolSize
            Layout.preferredWidth: 12
            Layout.alignment: Qt.AlignVCenter
            ThemeIcon {
                objectName: "dropdownCheckmark"
                anchors.centerIn: parent
                visible: row.selected
                symbol: row.selected ? "checkmark" : ""
                size: row.symbolSize
                color: Theme.colors.primary
                Accessible.ignored: true
            }
        }
        ThemeIcon {
            objectName: "dropdownIcon"
            visible: row.icon !== ""
            symbol: row.icon
            size: row.symbolSize
            color: row.symbolColor
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
        ThemeIcon {
            objectName: "dropdownEmojiSymbol"
            visible: row.emoji !== "" && row.emojiIsSymbol
            symbol: visible ? row.emoji : ""
            size: row.symbolSize
            color: row.symbolColor
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "dropdownEmoji"
            visible: row.emoji !== "" && !row.emojiIsSymbol
            text: visible ? row.emoji : ""
            font: Typography.caption2
            color: Theme.colors.text
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "dropdownLabel"
            text: row.label
            font: Typography.footnote
            color: Theme.colors.text
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            Accessible.ignored: true
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }

    // A hover handler, not the click area's hover: that one could stay lit
    // on the last row of a menu opened under a resting pointer.
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.activated()
    }
}
