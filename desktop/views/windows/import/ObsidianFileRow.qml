import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One scanned file of the vault: its tick, path, size, link count and
// whether it is tracked already. The whole row is the hit area.
AbstractButton {
    id: row

    property string relativePath
    property string sizeText
    property bool showsLinkMark: false
    property string linkCount
    property bool alreadyTracked: false
    property bool isSelected: false

    focusPolicy: Qt.NoFocus
    topPadding: 4
    bottomPadding: 4
    leftPadding: 12
    rightPadding: 12
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.CheckBox
    Accessible.name: relativePath
    Accessible.checked: isSelected

    contentItem: RowLayout {
        spacing: 12
        ThemeIcon {
            objectName: "fileMark"
            symbol: row.isSelected ? "checkmark.circle.fill" : "circle"
            size: 18
            color: row.isSelected ? Theme.colors.primary : Theme.colors.textSecondary
            Accessible.ignored: true
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            SafeText {
                objectName: "fileRelativePath"
                text: row.relativePath
                font: Typography.body
                color: Theme.colors.text
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 8
                SafeText {
                    objectName: "fileSize"
                    text: row.sizeText
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                RowLayout {
                    visible: row.showsLinkMark
                    spacing: 4
                    ThemeIcon {
                        symbol: "link"
                        size: 11
                        color: Theme.colors.primary
                        Accessible.ignored: true
                    }
                    SafeText {
                        objectName: "fileLinkCount"
                        text: row.linkCount
                        font: Typography.caption
                        color: Theme.colors.primary
                    }
                }
                SafeText {
                    objectName: "fileAlreadyTracked"
                    visible: row.alreadyTracked
                    text: "Already tracked"
                    font: Typography.caption
                    color: Theme.colors.warning
                }
            }
        }
    }

    background: Rectangle {
        color: row.hovered ? Theme.colors.backgroundSecondary : "transparent"
        radius: 6
    }
}
