import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// Tracked paths that are missing on disk, one row each: the person picks
// what happens to a path and applies it for that row alone. Return applies
// the row that holds the keyboard focus and no other; with no row focused
// it does nothing. A row goes once its choice took effect; one that could
// not says why and stays. Done and Escape close the sheet.
FocusScope {
    id: orphanedSheet
    // An OrphanedPathsState.
    property var sheet: null

    implicitWidth: 460
    implicitHeight: 480
    width: Math.max(380, implicitWidth)
    height: Math.max(400, implicitHeight)
    visible: sheet !== null && sheet.isOpen
    focus: true

    function tinted(colour, alpha) { return Qt.rgba(colour.r, colour.g, colour.b, alpha) }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (orphanedSheet.sheet) orphanedSheet.sheet.dismiss()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // One tracked path: where it was, the file that tracks it, the choice
    // and its Apply. Its whole card takes the keyboard focus when clicked.
    component OrphanedPathRow: FocusScope {
        id: row
        required property int index
        required property string orphanId
        required property string path
        required property string configFile
        required property int selectedAction
        required property bool isApplying
        required property string message

        objectName: "orphanedPathRow"
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: card.implicitHeight + 8
        activeFocusOnTab: true
        Accessible.role: Accessible.Grouping
        Accessible.name: row.path

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                if (orphanedSheet.sheet) orphanedSheet.sheet.apply(row.index)
            }
        }

        Rectangle {
            id: card
            objectName: "orphanedPathCard"
            x: 12
            width: parent.width - 24
            implicitHeight: Math.max(44, content.implicitHeight + 16)
            radius: 8
            color: Theme.colors.backgroundSecondary
            border.width: 1
            border.color: row.activeFocus ? Theme.colors.primary : "transparent"

            TapHandler {
                onTapped: row.forceActiveFocus(Qt.MouseFocusReason)
            }

            ColumnLayout {
                id: content
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 12

                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    SafeText {
                        objectName: "orphanedPath"
                        text: row.path
                        font: Typography.code
                        color: Theme.colors.text
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                        HoverHandler { id: pathHover }
                        SafeToolTip {
                            objectName: "orphanedPathToolTip"
                            visible: pathHover.hovered && row.path !== ""
                            delay: 500
                            text: row.path
                        }
                    }
                    RowLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        ThemeIcon {
                            symbol: "doc.text"
                            size: 12
                            color: Theme.colors.textSecondary
                            Accessible.ignored: true
                            Layout.alignment: Qt.AlignVCenter
                        }
                        SafeText {
                            objectName: "orphanedConfigFile"
                            text: row.configFile
                            font: Typography.caption
                            color: Theme.colors.textSecondary
                            wrapMode: Text.WrapAnywhere
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                }

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    // The segmented "Action" picker.
                    RowLayout {
                        objectName: "orphanedActionPicker"
                        spacing: 0
                        Accessible.role: Accessible.Grouping
                        Accessible.name: "Action"
                        Layout.maximumWidth: 300
                        ButtonGroup { id: segments }
                        Repeater {
                            model: orphanedSheet.sheet ? orphanedSheet.sheet.actionTitles : []
                            delegate: Button {
                                id: segment
                                required property int index
                                required property string modelData
                                objectName: "orphanedActionSegment"
                                text: modelData
                                checkable: true
                                checked: row.selectedAction === index
                                ButtonGroup.group: segments
                                enabled: !row.isApplying
                                font: Typography.footnote
                                padding: 6
                                leftPadding: 10
                                rightPadding: 10
                                Accessible.name: modelData
                                onClicked: {
                                    row.forceActiveFocus(Qt.MouseFocusReason)
                                    if (orphanedSheet.sheet) orphanedSheet.sheet.chooseAction(row.index, index)
                                    // The press checked it; the choice the sheet keeps decides.
                                    checked = Qt.binding(() => row.selectedAction === segment.index)
                                }
                                Keys.onLeftPressed: if (index > 0 && orphanedSheet.sheet)
                                    orphanedSheet.sheet.chooseAction(row.index, index - 1)
                                Keys.onRightPressed: if (index < segments.buttons.length - 1 && orphanedSheet.sheet)
                                    orphanedSheet.sheet.chooseAction(row.index, index + 1)
                                contentItem: SafeText {
                                    text: segment.text
                                    font: segment.font
                                    color: segment.checked ? Theme.colors.buttonText
                                        : segment.enabled ? Theme.colors.text : Theme.colors.textTertiary
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                                background: Rectangle {
                                    implicitHeight: 26
                                    radius: 6
                                    color: segment.checked ? Theme.colors.primary : Theme.colors.background
                                    opacity: segment.enabled ? 1.0 : 0.6
                                    border.width: segment.visualFocus ? 2 : 1
                                    border.color: segment.visualFocus ? Theme.colors.primary : Theme.colors.border
                                }
                            }
                        }
                    }

                    Item { Layout.fillWidth: true }

                    DialogButton {
                        objectName: "orphanedApply"
                        text: "Apply"
                        variant: "primary"
                        font: Typography.headline
                        enabled: !row.isApplying
                        onClicked: {
                            row.forceActiveFocus(Qt.MouseFocusReason)
                            if (orphanedSheet.sheet) orphanedSheet.sheet.apply(row.index)
                        }
                    }
                }

                SafeText {
                    objectName: "orphanedRowMessage"
                    visible: row.message !== ""
                    text: row.message
                    font: Typography.caption
                    color: Theme.colors.warning
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    // The toolbar: Done in the cancellation place, the title in the middle.
    Rectangle {
        id: toolbar
        objectName: "orphanedToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        DialogButton {
            objectName: "orphanedDone"
            text: "Done"
            focusPolicy: Qt.TabFocus
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (orphanedSheet.sheet) orphanedSheet.sheet.dismiss()
        }
        SafeText {
            objectName: "orphanedTitle"
            text: "Missing Files Detected"
            font: Typography.headline
            color: Theme.colors.text
            anchors.centerIn: parent
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    Rectangle {
        id: header
        objectName: "orphanedHeader"
        anchors.top: toolbar.bottom
        width: parent.width
        implicitHeight: headerColumn.implicitHeight + 32
        height: implicitHeight
        color: orphanedSheet.tinted(Theme.colors.warning, 0.1)
        ColumnLayout {
            id: headerColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
            RowLayout {
                spacing: 8
                ThemeIcon {
                    symbol: "exclamationmark.triangle.fill"
                    size: 16
                    color: Theme.colors.warning
                    Accessible.ignored: true
                    Layout.alignment: Qt.AlignVCenter
                }
                SafeText {
                    objectName: "orphanedHeading"
                    text: "Tracked files not found"
                    font: Typography.headline
                    color: Theme.colors.text
                    Layout.alignment: Qt.AlignVCenter
                }
            }
            SafeText {
                objectName: "orphanedExplanation"
                text: "The following files are tracked via TOML config but no longer exist on disk. They may have been renamed, moved, or deleted externally."
                font: Typography.subheadline
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    ListView {
        id: list
        objectName: "orphanedList"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        topMargin: 8
        visible: orphanedSheet.sheet !== null && !orphanedSheet.sheet.isEmpty
        model: orphanedSheet.sheet
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        // Return reaches only the row that holds the focus.
        keyNavigationEnabled: false
        currentIndex: -1
        ScrollBar.vertical: ScrollBar {}
        delegate: OrphanedPathRow {}
        // The rows below move up at once: a moving row would keep the height
        // it had when the move began, and a message shown meanwhile would
        // spill over the next row.
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 300; easing.type: Easing.InOutQuad }
        }
    }

    ColumnLayout {
        id: cleanedUp
        objectName: "orphanedCleanedUp"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: orphanedSheet.sheet !== null && orphanedSheet.sheet.isEmpty
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        spacing: 16
        Item { Layout.fillHeight: true }
        ThemeIcon {
            symbol: "checkmark.circle.fill"
            size: 48
            color: Theme.colors.success
            Accessible.ignored: true
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "orphanedCleanedUpTitle"
            text: "All Cleaned Up"
            font: Typography.headline
            color: Theme.colors.text
            Layout.alignment: Qt.AlignHCenter
        }
        SafeText {
            objectName: "orphanedCleanedUpText"
            text: "No more orphaned paths to resolve."
            font: Typography.subheadline
            color: Theme.colors.textSecondary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
    }
}
