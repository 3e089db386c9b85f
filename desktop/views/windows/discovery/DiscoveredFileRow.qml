import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One listed file: its checkbox, its name and folder, its size and date.
// The whole row takes taps (`tapped`); the checkbox asks to flip the tick
// (`toggled`). A symbolic link is drawn greyed with a link symbol, and its
// checkbox takes no clicks: it cannot be tracked.
Item {
    id: row

    property string name
    property string folder
    property string sizeText
    property string dateText
    property bool isSelected: false
    property bool isLink: false
    property bool isPreviewed: false
    // A ticked checkbox's colour.
    property color themeColor: Theme.colors.primary

    signal tapped()
    signal toggled()

    readonly property color highlight: Theme.colors.primary

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight + 8

    Rectangle {
        objectName: "rowHighlight"
        anchors.fill: parent
        radius: 6
        color: row.isPreviewed ? Qt.rgba(row.highlight.r, row.highlight.g, row.highlight.b, 0.2) : "transparent"
    }

    MouseArea {
        objectName: "rowTapArea"
        anchors.fill: parent
        onClicked: row.tapped()
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 12
        opacity: row.isLink ? 0.45 : 1.0

        AbstractButton {
            id: checkbox
            objectName: "rowCheckbox"
            enabled: !row.isLink
            // Tab reaches each file's tick, showing the file; Space ticks it.
            // Return is left to the window (Track Selected).
            onActiveFocusChanged: if (activeFocus) row.tapped()
            implicitWidth: 22
            implicitHeight: 22
            Accessible.role: Accessible.CheckBox
            Accessible.name: row.name
            Accessible.checked: row.isSelected
            contentItem: ThemeIcon {
                objectName: "rowCheckboxIcon"
                symbol: row.isSelected ? "checkmark.square.fill" : "square"
                size: 20
                color: row.isSelected ? row.themeColor : Theme.colors.textSecondary
            }
            background: Item {}
            FocusRing { radius: 6 }
            onClicked: row.toggled()
        }

        ThemeIcon {
            objectName: "rowSymbol"
            symbol: row.isLink ? "link" : "doc.text"
            size: 20
            color: Theme.colors.textSecondary
            Accessible.ignored: true
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            SafeText {
                objectName: "rowName"
                text: row.name
                font: Typography.subheadline
                color: Theme.colors.text
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "rowFolder"
                text: row.folder
                font: Typography.caption2
                color: Theme.colors.textTertiary
                maximumLineCount: 1
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            spacing: 2
            Layout.alignment: Qt.AlignVCenter
            SafeText {
                objectName: "rowSize"
                text: row.sizeText
                font: Typography.caption
                color: Theme.colors.textSecondary
                Layout.alignment: Qt.AlignRight
            }
            SafeText {
                objectName: "rowDate"
                text: row.dateText
                font: Typography.caption2
                color: Theme.colors.textTertiary
                Layout.alignment: Qt.AlignRight
            }
        }
    }
}
