import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The sheet that picks where one note or folder goes. It lists the
// folders it is given, in their order, and judges none of them: "Move"
// hands the chosen folder's id on and the caller does the moving. Return
// moves once a folder is chosen; Escape closes without moving.
FocusScope {
    id: moveSheet
    // The item's name for the subtitle.
    property string itemName: "item"
    // [{id, name, path, isRoot}]; the root's row reads "Top Level".
    property var directories: []
    // "" until a row is chosen; one folder at most.
    property string selectedDirectoryId: ""

    // The chosen folder, at most once per sheet.
    signal move(string directoryId)
    // The sheet is done, moved or not.
    signal dismissed()

    readonly property bool hasSelection: selectedDirectoryId !== ""
    property bool moved: false

    function performMove() {
        if (hasSelection && !moved) {
            moved = true
            move(selectedDirectoryId)
        }
        dismissed()
    }

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            moveSheet.dismissed()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            // Return is the Move button's: off without a choice.
            if (moveSheet.hasSelection) moveSheet.performMove()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            SafeText {
                objectName: "moveSheetTitle"
                text: "Move to..."
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "moveSheetSubtitle"
                text: "Select destination for \"" + moveSheet.itemName + "\""
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        ListView {
            id: folders
            objectName: "moveSheetFolders"
            visible: moveSheet.directories.length > 0
            model: moveSheet.directories
            clip: true
            topMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            focus: false
            activeFocusOnTab: false
            keyNavigationEnabled: false
            Layout.fillWidth: true
            Layout.preferredHeight: 150

            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property bool isSelected: moveSheet.selectedDirectoryId === row.modelData.id

                objectName: "moveSheetRow"
                // Tab reaches each folder and Space chooses it; Return stays
                // the Move button's.
                activeFocusOnTab: true
                Keys.onSpacePressed: moveSheet.selectedDirectoryId = row.modelData.id
                onActiveFocusChanged: if (activeFocus) folders.positionViewAtIndex(row.index, ListView.Contain)
                FocusRing { anchors.margins: 0; radius: 6 }
                width: ListView.view ? ListView.view.width : 0
                height: label.implicitHeight + 16

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: row.isSelected ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.15) : "transparent"
                }
                RowLayout {
                    id: label
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 8
                    ThemeIcon {
                        objectName: "moveSheetRowIcon"
                        symbol: row.modelData.isRoot === true ? "house.fill" : "folder.fill"
                        color: Theme.colors.primary
                        Accessible.ignored: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                    SafeText {
                        objectName: "moveSheetRowName"
                        // Its folders too: two of one name in different places differ.
                        text: row.modelData.isRoot === true ? "Top Level" : (row.modelData.path || row.modelData.name)
                        color: Theme.colors.text
                        font: Typography.body
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                    ThemeIcon {
                        objectName: "moveSheetRowCheck"
                        symbol: "checkmark"
                        color: Theme.colors.primary
                        visible: row.isSelected
                        Accessible.ignored: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
                // The whole row is the button.
                TapHandler {
                    onTapped: moveSheet.selectedDirectoryId = row.modelData.id
                }
            }
        }

        Item {
            visible: moveSheet.directories.length === 0
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            SafeText {
                objectName: "moveSheetNoFolders"
                anchors.centerIn: parent
                text: "No folders available"
                color: Theme.colors.textSecondary
                font: Typography.caption
            }
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 8
            DialogButton {
                objectName: "moveSheetCancelButton"
                text: "Cancel"
                variant: "secondary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: moveSheet.dismissed()
            }
            DialogButton {
                objectName: "moveSheetMoveButton"
                text: "Move"
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: moveSheet.hasSelection
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: moveSheet.performMove()
            }
        }
    }
}
