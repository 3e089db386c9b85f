import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// A read-only summary of one folder: its name and dates, how many notes and
// folders lie directly in it, the folders from the root down to it, and its
// ids. Nothing shows below the title bar until the first load ends; then
// the list, or the failure with "Try Again", fades in, and later loads keep
// it shown. Done and Escape run the owner's dismissal; the sheet closes
// nothing itself.
FocusScope {
    id: infoSheet
    // A DirectoryInfoState.
    property var sheet: null
    // Wide enough for "Subdirectories" whole.
    readonly property real labelWidth: 100
    readonly property bool hasLoaded: sheet !== null && sheet.hasLoaded
    readonly property bool failed: hasLoaded && sheet.hasError

    width: 500
    height: 400
    focus: true

    function load() { if (infoSheet.sheet) infoSheet.sheet.load() }
    function dismiss() { if (infoSheet.sheet) infoSheet.sheet.dismiss() }

    // Each showing loads again, and so does each new folder.
    property bool shown: false
    Component.onCompleted: {
        shown = true
        load()
    }
    onSheetChanged: if (shown) load()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            infoSheet.dismiss()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // A titled group of rows on a card.
    component Section: ColumnLayout {
        property string header
        default property alias rows: card.data
        spacing: 6
        Layout.fillWidth: true
        SafeText {
            objectName: "directoryInfoSectionHeader"
            text: parent.header
            font: Typography.captionMedium
            color: Theme.colors.textSecondary
            Layout.leftMargin: 4
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight + 20
            radius: 8
            color: Theme.colors.backgroundSecondary
            ColumnLayout {
                id: card
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 8
            }
        }
    }

    // The toolbar: Done in the cancellation place, the title in the middle.
    Rectangle {
        id: toolbar
        objectName: "directoryInfoToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        DialogButton {
            objectName: "directoryInfoDone"
            text: "Done"
            focusPolicy: Qt.TabFocus
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: infoSheet.dismiss()
        }
        SafeText {
            objectName: "directoryInfoTitle"
            text: "Directory Info"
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

    Item {
        id: content
        objectName: "directoryInfoContent"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        opacity: infoSheet.hasLoaded ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        ErrorView {
            objectName: "directoryInfoError"
            anchors.fill: parent
            shown: infoSheet.failed
            message: infoSheet.sheet ? infoSheet.sheet.error : ""
            onRetry: function() { infoSheet.load() }
        }

        Flickable {
            id: scroller
            objectName: "directoryInfoList"
            anchors.fill: parent
            visible: infoSheet.hasLoaded && !infoSheet.failed
            topMargin: 8
            contentWidth: width
            contentHeight: sections.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: sections
                x: 16
                width: scroller.width - 32
                spacing: 16

                Section {
                    objectName: "directoryInfoDetails"
                    header: "Details"
                    InfoRow {
                        labelWidth: infoSheet.labelWidth
                        objectName: "directoryInfoName"
                        label: "Name"
                        value: infoSheet.sheet ? infoSheet.sheet.name : ""
                        Layout.fillWidth: true
                    }
                    InfoRow {
                        labelWidth: infoSheet.labelWidth
                        objectName: "directoryInfoCreated"
                        label: "Created"
                        value: infoSheet.sheet ? infoSheet.sheet.created : ""
                        Layout.fillWidth: true
                    }
                    InfoRow {
                        labelWidth: infoSheet.labelWidth
                        objectName: "directoryInfoUpdated"
                        label: "Updated"
                        value: infoSheet.sheet ? infoSheet.sheet.updated : ""
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        objectName: "directoryInfoType"
                        visible: infoSheet.sheet !== null && infoSheet.sheet.isRoot
                        spacing: 8
                        Layout.fillWidth: true
                        SafeText {
                            text: "Type"
                            font: Typography.caption
                            color: Theme.colors.textSecondary
                        }
                        Item { Layout.fillWidth: true }
                        SafeText {
                            objectName: "directoryInfoTypeValue"
                            text: "Root Directory"
                            font: Typography.footnote
                            color: Theme.colors.primary
                        }
                    }
                }

                Section {
                    objectName: "directoryInfoStatistics"
                    header: "Statistics"
                    InfoRow {
                        labelWidth: infoSheet.labelWidth
                        objectName: "directoryInfoNotes"
                        label: "Notes"
                        value: infoSheet.sheet ? String(infoSheet.sheet.noteCount) : "0"
                        Layout.fillWidth: true
                    }
                    InfoRow {
                        labelWidth: infoSheet.labelWidth
                        objectName: "directoryInfoSubdirectories"
                        label: "Subdirectories"
                        value: infoSheet.sheet ? String(infoSheet.sheet.subdirectoryCount) : "0"
                        Layout.fillWidth: true
                    }
                }

                Section {
                    objectName: "directoryInfoPath"
                    visible: infoSheet.sheet !== null && infoSheet.sheet.path.length > 0
                    header: "Path"
                    Repeater {
                        model: infoSheet.sheet ? infoSheet.sheet.path : []
                        delegate: RowLayout {
                            id: pathRow
                            required property var modelData
                            objectName: "directoryInfoPathRow"
                            spacing: 4
                            Layout.fillWidth: true
                            // One two-space text a level.
                            Repeater {
                                model: pathRow.modelData.depth
                                delegate: SafeText {
                                    objectName: "directoryInfoPathIndent"
                                    text: "  "
                                    font: Typography.caption2
                                    Accessible.ignored: true
                                }
                            }
                            ThemeIcon {
                                objectName: "directoryInfoPathArrow"
                                visible: pathRow.modelData.depth > 0
                                symbol: "arrow.turn.down.right"
                                size: 11
                                color: Theme.colors.textTertiary
                                Accessible.ignored: true
                                Layout.alignment: Qt.AlignVCenter
                            }
                            ThemeIcon {
                                symbol: "folder"
                                size: 11
                                color: Theme.colors.textSecondary
                                Accessible.ignored: true
                                Layout.alignment: Qt.AlignVCenter
                            }
                            SafeText {
                                id: pathName
                                // The whole name, shown on hover when cut.
                                property alias toolTip: pathTip
                                objectName: "directoryInfoPathName"
                                text: pathRow.modelData.name
                                font: Typography.footnote
                                color: pathRow.modelData.isCurrent ? Theme.colors.primary : Theme.colors.text
                                elide: Text.ElideMiddle
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                HoverHandler { id: pathHover }
                                SafeToolTip {
                                    id: pathTip
                                    visible: pathHover.hovered && pathName.truncated
                                    text: pathRow.modelData.name
                                }
                            }
                        }
                    }
                }

                Section {
                    objectName: "directoryInfoMetadata"
                    header: "Metadata"
                    InfoRow {
                        labelWidth: infoSheet.labelWidth
                        objectName: "directoryInfoId"
                        label: "ID"
                        value: infoSheet.sheet ? infoSheet.sheet.directoryId : ""
                        isMonospace: true
                        Layout.fillWidth: true
                    }
                    InfoRow {
                        labelWidth: infoSheet.labelWidth
                        objectName: "directoryInfoParentId"
                        visible: infoSheet.sheet !== null && infoSheet.sheet.showsParentId
                        label: "Parent ID"
                        value: infoSheet.sheet ? infoSheet.sheet.parentId : ""
                        isMonospace: true
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
