import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One version of the note: its badge and title, its size when it has one
// and when it was made; a tap selects it, the Diff button (from the second
// version on) shows its changes, Restore asks to bring it back.
AbstractButton {
    id: row
    property int versionNumber: 0
    // "" leaves the size out.
    property string sizeText
    property string dateText
    property bool diffable: versionNumber >= 2
    property bool selected: false
    // Off while any restore runs.
    property bool restoreEnabled: true

    signal diffRequested()
    signal restoreRequested()

    objectName: "versionRow_" + versionNumber
    // Tab reaches the row and its buttons; Space or Return acts.
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    implicitHeight: Math.max(44, rowContent.implicitHeight + 16)
    Accessible.role: Accessible.ListItem
    Accessible.name: "Version " + versionNumber
    Accessible.selected: selected

    background: Rectangle {
        objectName: "versionRowBackground"
        radius: 6
        color: row.selected ? Theme.colors.highlight
             : row.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.08) : "transparent"
    }
    contentItem: Item {}

    FocusRing { anchors.margins: 0; radius: 6 }

    RowLayout {
        id: rowContent
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 10

        Rectangle {
            objectName: "versionRowBadge"
            implicitWidth: Math.max(32, badgeText.implicitWidth + 12)
            implicitHeight: 24
            radius: 6
            color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.15)
            Accessible.ignored: true
            SafeText {
                id: badgeText
                objectName: "versionRowBadgeText"
                anchors.centerIn: parent
                text: "v" + row.versionNumber
                font: Typography.captionMedium
                color: Theme.colors.primary
            }
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            SafeText {
                objectName: "versionRowTitle"
                text: "Version " + row.versionNumber
                font: Typography.subheadlineMedium
                color: Theme.colors.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                SafeText {
                    objectName: "versionRowSize"
                    visible: row.sizeText !== ""
                    text: row.sizeText
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                SafeText {
                    objectName: "versionRowDate"
                    text: row.dateText
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }

        AbstractButton {
            id: diffButton
            objectName: "versionRowDiff"
            visible: row.diffable
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            implicitWidth: 28
            implicitHeight: 28
            Accessible.role: Accessible.Button
            Accessible.name: "Show diff for version " + row.versionNumber
            background: Rectangle {
                radius: 6
                color: diffButton.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.1) : "transparent"
            }
            FocusRing { radius: 8 }
            contentItem: Item {
                ThemeIcon {
                    anchors.centerIn: parent
                    symbol: "plus.forwardslash.minus"
                    size: 14
                    color: Theme.colors.textSecondary
                    Accessible.ignored: true
                }
            }
            onClicked: row.diffRequested()
        }

        DialogButton {
            objectName: "versionRowRestore"
            text: "Restore"
            enabled: row.restoreEnabled
            font: Typography.caption
            Accessible.name: "Restore to version " + row.versionNumber
            onClicked: row.restoreRequested()
        }
    }
}
