import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// A note's actions as the More Options popover lists them: icon and label
// rows in groups, the chosen one reported once per click. It only reports:
// its owner closes the popup around it and acts.
Item {
    id: popover
    // The note's fields the rows go by: isPinned and origin (NoteMenuRows).
    property var note: ({})
    // Null or undefined while the owner is still reading it, else a bool.
    property var isSyncEnabled: null
    property bool isSyncGloballyEnabled: false

    // `currentlyEnabled` is the sync flag the row showed (toggleSync only).
    signal actionChosen(string action, bool currentlyEnabled)

    readonly property var rows: NoteMenuRows.rows(popover.note ? popover.note : ({}), popover.isSyncEnabled,
                                                  popover.isSyncGloballyEnabled)

    readonly property int iconSize: 14

    implicitWidth: Math.max(180, column.implicitWidth + column.anchors.margins * 2)
    implicitHeight: column.implicitHeight + column.anchors.margins * 2

    // Stands in for the platform's glass.
    Rectangle {
        objectName: "noteMenuBackground"
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(Theme.colors.backgroundSecondary.r, Theme.colors.backgroundSecondary.g,
                       Theme.colors.backgroundSecondary.b, 0.92)
        border.width: 1
        border.color: Theme.colors.border
    }

    ColumnLayout {
        id: column
        objectName: "noteMenuColumn"
        anchors.fill: parent
        anchors.margins: 4
        spacing: 0

        Repeater {
            objectName: "noteMenuRows"
            model: popover.rows
            delegate: Loader {
                id: rowLoader
                required property var modelData
                readonly property string rowKind: modelData.kind

                Layout.fillWidth: true
                sourceComponent: rowKind === "divider" ? dividerRow
                                                       : rowKind === "unavailable" ? unavailableRow : actionRow

                Component {
                    id: actionRow
                    AbstractButton {
                        id: button
                        objectName: "noteMenuRow_" + rowLoader.modelData.action
                        readonly property color tint: rowLoader.modelData.destructive ? Theme.colors.error
                                                                                      : Theme.colors.text
                        text: rowLoader.modelData.label
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 4
                        bottomPadding: 4
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        Accessible.name: rowLoader.modelData.accessibleName
                        onClicked: popover.actionChosen(rowLoader.modelData.action,
                                                        rowLoader.modelData.currentlyEnabled)

                        background: Rectangle {
                            objectName: "noteMenuRowHover"
                            radius: 4
                            color: button.hovered ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                            Theme.colors.primary.b, 0.1)
                                                  : "transparent"
                        }
                        contentItem: RowLayout {
                            spacing: 6
                            ThemeIcon {
                                objectName: "noteMenuRowIcon"
                                symbol: rowLoader.modelData.icon
                                size: popover.iconSize
                                color: button.tint
                            }
                            SafeText {
                                objectName: "noteMenuRowLabel"
                                text: rowLoader.modelData.label
                                color: button.tint
                                font: Typography.footnote
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                    }
                }

                // The sync flag is still loading: shown greyed, chooses
                // nothing and takes no hover.
                Component {
                    id: unavailableRow
                    Item {
                        objectName: "noteMenuUnavailableRow"
                        implicitWidth: unavailableContent.implicitWidth + 16
                        implicitHeight: unavailableContent.implicitHeight + 8
                        Accessible.role: Accessible.StaticText
                        Accessible.name: rowLoader.modelData.accessibleName
                        RowLayout {
                            id: unavailableContent
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            spacing: 6
                            ThemeIcon {
                                objectName: "noteMenuRowIcon"
                                symbol: rowLoader.modelData.icon
                                size: popover.iconSize
                                color: Theme.colors.textTertiary
                            }
                            SafeText {
                                objectName: "noteMenuRowLabel"
                                text: rowLoader.modelData.label
                                color: Theme.colors.textTertiary
                                font: Typography.footnote
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                    }
                }

                Component {
                    id: dividerRow
                    Rectangle {
                        objectName: "noteMenuDivider"
                        implicitHeight: 1
                        color: Theme.colors.border
                    }
                }
            }
        }
    }
}
