import QtQuick
import Marblewick.Kit

// One tag as a capsule: its symbol and name, lit in its colour while
// selected, and a remove control when the owner gives `onRemove`. The item
// is at least 44 tall, the capsule centred in it. A click on the capsule
// calls `onTap`; one on the remove control calls `onRemove` only.
Item {
    id: chip

    // {id, name, color ("" or absent: none), icon ("" or absent: none)}.
    property var tag: ({})
    property bool selected: false
    // Functions, or null for none.
    property var onTap: null
    property var onRemove: null

    readonly property string tagName: chip.tag && chip.tag.name !== undefined && chip.tag.name !== null
                                      ? String(chip.tag.name) : ""
    readonly property bool hasColor: !!chip.tag && typeof chip.tag.color === "string" && chip.tag.color !== ""
    readonly property color tagColor: hasColor ? HexColors.fromHex(chip.tag.color) : Theme.colors.textSecondary
    readonly property string symbol: !!chip.tag && typeof chip.tag.icon === "string" && chip.tag.icon !== ""
                                     ? chip.tag.icon : "tag.fill"
    readonly property bool tappable: typeof onTap === "function"
    readonly property bool removable: typeof onRemove === "function"

    // Not "tap" and "remove": a method of that name would take an `onTap`
    // given at creation as its handler instead of this property.
    function callTap() { if (tappable) onTap() }
    function callRemove() { if (removable) onRemove() }

    implicitWidth: capsule.width
    implicitHeight: Math.max(44, capsule.height)

    Accessible.role: Accessible.Button
    Accessible.name: "Tag: " + tagName
    Accessible.onPressAction: callTap()

    Rectangle {
        id: capsule
        objectName: "tagChipCapsule"
        anchors.verticalCenter: parent.verticalCenter
        width: row.implicitWidth + 16
        height: row.implicitHeight + 8
        radius: height / 2
        color: chip.selected ? Qt.rgba(chip.tagColor.r, chip.tagColor.g, chip.tagColor.b, 0.15)
                             : Theme.colors.backgroundSecondary
        border.width: chip.selected ? 1.5 : 0.5
        border.color: chip.selected ? chip.tagColor : Theme.colors.border

        MouseArea {
            objectName: "tagChipTapArea"
            anchors.fill: parent
            enabled: chip.tappable
            cursorShape: chip.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: chip.callTap()
        }

        Row {
            id: row
            x: 8
            y: 4
            spacing: 4

            ThemeIcon {
                objectName: "tagChipIcon"
                anchors.verticalCenter: parent.verticalCenter
                symbol: chip.symbol
                size: Math.round(Typography.caption2.pixelSize)
                width: 12
                color: chip.selected ? Theme.colors.primary : chip.tagColor
                Accessible.ignored: true
            }
            SafeText {
                objectName: "tagChipName"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.tagName
                font: chip.selected ? Typography.captionMedium : Typography.caption
                color: chip.selected ? chip.tagColor : Theme.colors.textSecondary
                Accessible.ignored: true
            }
            // Above the capsule's own area, and it takes the press: a click
            // here never reaches the tap.
            Item {
                objectName: "tagChipRemove"
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.removable
                width: 28
                height: 28
                Accessible.role: Accessible.Button
                Accessible.name: "Remove tag " + chip.tagName
                Accessible.onPressAction: chip.callRemove()

                ThemeIcon {
                    anchors.centerIn: parent
                    symbol: "xmark"
                    size: Math.round(Typography.caption2.pixelSize)
                    color: Theme.colors.textSecondary
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: (mouse) => {
                        mouse.accepted = true
                        chip.callRemove()
                    }
                }
            }
        }
    }
}
