import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One tracking method in the sheet: its mark, symbol, name, badge and
// description. A click asks for it to become the choice (`clicked`); the
// row keeps no choice of its own.
AbstractButton {
    id: row

    // One entry of TrackingMethods.all.
    property var method: ({})
    property bool isSelected: false

    readonly property color primary: Theme.colors.primary
    readonly property color secondary: Theme.colors.textSecondary

    // Tab reaches it and Space chooses it; Return stays the sheet's Track.
    focusPolicy: Qt.TabFocus
    padding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.RadioButton
    Accessible.name: method.displayName !== undefined ? method.displayName : ""
    Accessible.checked: isSelected

    contentItem: RowLayout {
        spacing: 12

        ThemeIcon {
            objectName: "methodMark"
            symbol: row.isSelected ? "checkmark.circle.fill" : "circle"
            size: 20
            color: row.isSelected ? row.primary : row.secondary
            Layout.alignment: Qt.AlignVCenter
        }

        Item {
            implicitWidth: 32
            implicitHeight: methodIcon.height
            Layout.alignment: Qt.AlignVCenter
            ThemeIcon {
                id: methodIcon
                objectName: "methodIcon"
                anchors.centerIn: parent
                symbol: row.method.icon !== undefined ? row.method.icon : ""
                size: 22
                color: row.secondary
                Accessible.ignored: true
            }
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.minimumWidth: 0

            RowLayout {
                spacing: 8
                SafeText {
                    objectName: "methodName"
                    text: row.method.displayName !== undefined ? row.method.displayName : ""
                    font: Typography.subheadlineMedium
                    color: Theme.colors.text
                }
                SafeText {
                    objectName: "methodBadge"
                    text: row.method.badge !== undefined ? row.method.badge : ""
                    font: Typography.caption
                    color: row.secondary
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 2
                    bottomPadding: 2
                    Rectangle {
                        anchors.fill: parent
                        z: -1
                        radius: 4
                        color: Qt.rgba(row.secondary.r, row.secondary.g, row.secondary.b, 0.15)
                    }
                }
            }
            SafeText {
                objectName: "methodDescription"
                text: row.method.description !== undefined ? row.method.description : ""
                font: Typography.caption
                color: row.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    background: Rectangle {
        objectName: "methodBackground"
        radius: 8
        color: row.isSelected ? Qt.rgba(row.primary.r, row.primary.g, row.primary.b, 0.1) : "transparent"
        border.width: row.isSelected ? 2 : 1
        border.color: row.isSelected ? row.primary : Qt.rgba(row.secondary.r, row.secondary.g, row.secondary.b, 0.2)
    }
    FocusRing { target: row }
}
