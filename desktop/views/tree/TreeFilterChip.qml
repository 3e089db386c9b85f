import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One part of the tree's filter, in a capsule: its symbol, its name on one
// line, and a button that removes it (remove()).
Rectangle {
    id: chip
    // A system symbol's name.
    property string icon
    property string title
    // The symbol's colour; undefined draws it in `primary`.
    property var tint: undefined

    signal remove()

    readonly property color iconColor: chip.tint === undefined || chip.tint === null ? Theme.colors.primary : chip.tint

    implicitWidth: line.implicitWidth + 8 + 4
    implicitHeight: line.implicitHeight + 4 + 4
    radius: height / 2
    color: Theme.colors.backgroundTertiary

    Accessible.role: Accessible.Grouping
    Accessible.name: chip.title

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 4
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 4

        ThemeIcon {
            objectName: "filterChipIcon"
            symbol: chip.icon
            size: Typography.caption2.pixelSize
            color: chip.iconColor
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }
        SafeText {
            objectName: "filterChipTitle"
            text: chip.title
            font: Typography.caption2
            color: Theme.colors.text
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Accessible.ignored: true
        }
        AbstractButton {
            objectName: "filterChipRemove"
            focusPolicy: Qt.NoFocus
            implicitWidth: removeIcon.width
            implicitHeight: removeIcon.height
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.Button
            Accessible.name: "Clear filter"
            onClicked: chip.remove()
            background: null
            contentItem: ThemeIcon {
                id: removeIcon
                symbol: "xmark.circle.fill"
                size: Typography.caption.pixelSize
                color: Theme.colors.textTertiary
                Accessible.ignored: true
            }
        }
    }
}
