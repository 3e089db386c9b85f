import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that reports one note id carried by two files: the id, both
// paths and the three ways out. It is shown while its state object is set
// and not yet dismissed, and closes itself when that object says so: after
// Cancel or Escape, or once the presenter applied the resolution (Return
// or the button). While the presenter works every button is off.
Popup {
    id: duplicateIdSheet
    // A DuplicateIdSheetState.
    property var sheet: null
    readonly property bool resolving: sheet !== null && sheet.isResolving
    readonly property color warningFill: Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g,
                                                 Theme.colors.warning.b, 0.1)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    height: 300
    padding: 0
    modal: true
    focus: true
    // Only its own buttons and keys close it.
    closePolicy: Popup.NoAutoClose
    visible: sheet !== null && !sheet.isDismissed
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    onOpened: keys.forceActiveFocus()

    Connections {
        target: duplicateIdSheet.sheet
        function onDismissRequested() { duplicateIdSheet.close() }
    }

    background: Rectangle {
        radius: 10
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }

    // A file's card: what it is, why, and its path on one line, cut in the
    // middle, whole in the tooltip.
    component FileCard: Rectangle {
        id: card
        property string symbol
        property color iconColor
        property string title
        property string subtitle
        property string path

        radius: 8
        color: Theme.colors.backgroundSecondary
        implicitHeight: cardRow.implicitHeight + 32
        Layout.fillWidth: true

        RowLayout {
            id: cardRow
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Item {
                implicitWidth: 32
                implicitHeight: Typography.title2.pixelSize
                Layout.alignment: Qt.AlignTop
                ThemeIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: card.symbol
                    size: Math.round(Typography.title2.pixelSize)
                    color: card.iconColor
                    Accessible.ignored: true
                }
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                SafeText {
                    text: card.title
                    font: Typography.headline
                    color: Theme.colors.text
                    Layout.fillWidth: true
                }
                SafeText {
                    text: card.subtitle
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                SafeText {
                    id: pathText
                    objectName: card.objectName + "Path"
                    text: card.path
                    font: Typography.code
                    color: Theme.colors.text
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                    HoverHandler { id: pathHover }
                    SafeToolTip {
                        objectName: card.objectName + "PathTip"
                        text: card.path
                        visible: pathHover.hovered && card.path !== ""
                        delay: 500
                    }
                }
            }
        }
    }

    // One way out: its indicator, title (and the recommended mark), and
    // the description, never cut.
    component OptionRow: AbstractButton {
        id: row
        property int resolution
        property string title
        property string description
        property bool recommended
        readonly property bool isSelected: duplicateIdSheet.sheet !== null
                                           && duplicateIdSheet.sheet.selectedResolution === resolution

        // Tab reaches each choice and Space picks it; Return stays the
        // sheet's, resolving by the choice.
        focusPolicy: Qt.TabFocus
        FocusRing { radius: 8 }
        enabled: !duplicateIdSheet.resolving
        padding: 8
        Layout.fillWidth: true
        Accessible.role: Accessible.RadioButton
        Accessible.name: title
        Accessible.checkable: true
        Accessible.checked: isSelected
        Accessible.selected: isSelected
        onClicked: if (duplicateIdSheet.sheet) duplicateIdSheet.sheet.select(resolution)

        background: Rectangle {
            radius: 6
            color: row.isSelected ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                            Theme.colors.primary.b, 0.1) : "transparent"
            border.width: 1
            border.color: row.isSelected ? Theme.colors.primary : "transparent"
        }

        contentItem: RowLayout {
            spacing: 8
            ThemeIcon {
                objectName: "optionIndicator"
                readonly property bool checkmark: row.isSelected
                symbol: row.isSelected ? "checkmark.circle.fill" : "circle"
                size: Math.round(Typography.subheadline.pixelSize)
                color: row.isSelected ? Theme.colors.primary : Theme.colors.textSecondary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.minimumHeight: 44 - 16
                Layout.alignment: Qt.AlignTop
                RowLayout {
                    spacing: 4
                    SafeText {
                        text: row.title
                        font: Typography.footnote
                        color: Theme.colors.text
                        Accessible.ignored: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Rectangle {
                        objectName: "recommendedMark"
                        visible: row.recommended
                        radius: height / 2
                        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.2)
                        implicitWidth: markText.implicitWidth + 8
                        implicitHeight: markText.implicitHeight + 2
                        Layout.alignment: Qt.AlignVCenter
                        SafeText {
                            id: markText
                            anchors.centerIn: parent
                            text: "Recommended"
                            font: Typography.caption2
                            color: Theme.colors.primary
                            Accessible.ignored: true
                        }
                    }
                }
                SafeText {
                    objectName: "optionDescription"
                    text: row.description
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                    Layout.fillWidth: true
                }
            }
        }
    }

    contentItem: FocusScope {
        id: keys
        focus: true
        clip: true

        Keys.onPressed: (event) => {
            if (!duplicateIdSheet.sheet) return
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                duplicateIdSheet.sheet.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                duplicateIdSheet.sheet.resolve()
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // The window's toolbar: the title, Cancel where a sheet cancels.
            Rectangle {
                objectName: "duplicateIdToolbar"
                color: Theme.colors.backgroundSecondary
                radius: 10
                implicitHeight: 40
                Layout.fillWidth: true
                // Square below, round above like the sheet.
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.radius
                    color: parent.color
                }
                DialogButton {
                    objectName: "duplicateIdCancelButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Cancel"
                    variant: "secondary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    enabled: !duplicateIdSheet.resolving
                    onClicked: if (duplicateIdSheet.sheet) duplicateIdSheet.sheet.cancel()
                }
                SafeText {
                    objectName: "duplicateIdTitle"
                    anchors.centerIn: parent
                    text: "Duplicate ID Detected"
                    font: Typography.headline
                    color: Theme.colors.text
                }
            }

            ScrollView {
                id: scroll
                objectName: "duplicateIdScroll"
                clip: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AsNeeded
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    width: scroll.availableWidth
                    spacing: 0

                    // Header band.
                    Rectangle {
                        color: duplicateIdSheet.warningFill
                        implicitHeight: header.implicitHeight + 32
                        Layout.fillWidth: true
                        ColumnLayout {
                            id: header
                            anchors.fill: parent
                            anchors.margins: 16
                            spacing: 8
                            RowLayout {
                                spacing: 8
                                ThemeIcon {
                                    symbol: "doc.on.doc.fill"
                                    size: Math.round(Typography.headline.pixelSize)
                                    color: Theme.colors.warning
                                    Accessible.ignored: true
                                }
                                SafeText {
                                    text: "UUID Collision"
                                    font: Typography.headline
                                    color: Theme.colors.text
                                }
                            }
                            SafeText {
                                text: "Two files have the same marblewick.id in their frontmatter. Each file must have a unique ID for proper tracking."
                                font: Typography.subheadline
                                color: Theme.colors.textSecondary
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }

                    // The id and both files.
                    ColumnLayout {
                        spacing: 16
                        Layout.fillWidth: true
                        Layout.margins: 16
                        ColumnLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            SafeText {
                                text: "Duplicate ID"
                                font: Typography.caption
                                color: Theme.colors.textSecondary
                            }
                            SafeText {
                                objectName: "duplicateIdValue"
                                text: duplicateIdSheet.sheet ? duplicateIdSheet.sheet.duplicateId : ""
                                font: Typography.code
                                color: Theme.colors.warning
                                wrapMode: Text.WrapAnywhere
                                Layout.fillWidth: true
                            }
                        }
                        Rectangle {
                            color: Theme.colors.separator
                            implicitHeight: 1
                            Layout.fillWidth: true
                        }
                        FileCard {
                            objectName: "newOwnerCard"
                            symbol: "doc.fill"
                            iconColor: Theme.colors.primary
                            title: "New Owner"
                            subtitle: "This file now has the ID mapping"
                            path: duplicateIdSheet.sheet ? duplicateIdSheet.sheet.newOwnerPath : ""
                        }
                        FileCard {
                            objectName: "displacedCard"
                            symbol: "doc"
                            iconColor: Theme.colors.textSecondary
                            title: "Displaced File"
                            subtitle: "This file lost its ID mapping"
                            path: duplicateIdSheet.sheet ? duplicateIdSheet.sheet.displacedPath : ""
                        }
                    }

                    // The three ways out.
                    ColumnLayout {
                        spacing: 16
                        Layout.fillWidth: true
                        Layout.margins: 16
                        SafeText {
                            text: "Choose Resolution"
                            font: Typography.headline
                            color: Theme.colors.text
                        }
                        Repeater {
                            objectName: "resolutionOptions"
                            model: duplicateIdSheet.sheet ? duplicateIdSheet.sheet.options : []
                            OptionRow {
                                objectName: "resolutionOption" + index
                                resolution: index
                                title: modelData.title
                                description: modelData.description
                                recommended: modelData.recommended
                            }
                        }
                    }
                }
            }

            // The resolve bar, below the scrolling content.
            Rectangle {
                objectName: "duplicateIdResolveBar"
                color: Qt.rgba(Theme.colors.backgroundSecondary.r, Theme.colors.backgroundSecondary.g,
                               Theme.colors.backgroundSecondary.b, 0.92)
                radius: 10
                implicitHeight: bar.implicitHeight + 32
                Layout.fillWidth: true
                // Square above, round below like the sheet.
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: parent.radius
                    color: parent.color
                }
                ColumnLayout {
                    id: bar
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8
                    SafeText {
                        objectName: "duplicateIdError"
                        visible: duplicateIdSheet.sheet !== null && duplicateIdSheet.sheet.hasError
                        text: duplicateIdSheet.sheet ? duplicateIdSheet.sheet.errorMessage : ""
                        font: Typography.caption
                        color: Theme.colors.error
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    DialogButton {
                        objectName: "duplicateIdResolveButton"
                        text: duplicateIdSheet.sheet ? duplicateIdSheet.sheet.resolveButtonText : ""
                        variant: duplicateIdSheet.sheet ? duplicateIdSheet.sheet.resolveButtonVariant : "primary"
                        font: Typography.subheadline
                        focusPolicy: Qt.TabFocus
                        enabled: !duplicateIdSheet.resolving
                        Layout.fillWidth: true
                        onClicked: if (duplicateIdSheet.sheet) duplicateIdSheet.sheet.resolve()
                    }
                }
            }
        }
    }
}
