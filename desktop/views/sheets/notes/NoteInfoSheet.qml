import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// A read-only summary of one note: its own fields at once, then its tags,
// workspaces, folder and file path once they have loaded (each showing of
// the sheet loads them again), the button that shows the file in the file
// manager, and a failed load's message with Retry. Done and Escape run the
// owner's dismissal; the sheet closes nothing itself.
FocusScope {
    id: infoSheet
    // A NoteInfoSheetState.
    property var sheet: null
    readonly property var extras: sheet ? sheet.extras : null
    readonly property bool loadingExtras: extras !== null && extras.isLoadingExtras

    width: 400
    height: 500
    focus: true

    // Read through `sheet`: when it changes, `extras` may not follow yet.
    function loadExtras() {
        const extras = infoSheet.sheet ? infoSheet.sheet.extras : null
        if (extras) extras.load_extras()
    }
    property bool shown: false
    Component.onCompleted: {
        shown = true
        loadExtras()
    }
    onSheetChanged: if (shown) loadExtras()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (infoSheet.sheet) infoSheet.sheet.dismiss()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // The label of a value that is still loading, its spinner at the end.
    component FieldLoadingRow: RowLayout {
        property string label
        property string loadingName
        spacing: 8
        SafeText {
            text: parent.label
            font: Typography.caption
            color: Theme.colors.textSecondary
        }
        Item { Layout.fillWidth: true }
        BusyIndicator {
            running: visible
            implicitWidth: 14
            implicitHeight: 14
            padding: 0
            palette.dark: Theme.colors.primary
            palette.text: Theme.colors.primary
            Accessible.name: parent.loadingName
        }
    }

    // A whole section that is still loading.
    component SectionLoadingRow: RowLayout {
        property string loadingName
        spacing: 8
        BusyIndicator {
            running: visible
            implicitWidth: 14
            implicitHeight: 14
            padding: 0
            palette.dark: Theme.colors.primary
            palette.text: Theme.colors.primary
            Accessible.name: parent.loadingName
        }
        SafeText {
            text: "Loading..."
            font: Typography.caption
            color: Theme.colors.textSecondary
        }
        Item { Layout.fillWidth: true }
    }

    // A titled group of rows on a card.
    component Section: ColumnLayout {
        property string header
        default property alias rows: card.data
        spacing: 6
        Layout.fillWidth: true
        SafeText {
            visible: parent.header !== ""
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
        objectName: "noteInfoToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        DialogButton {
            objectName: "noteInfoDone"
            text: "Done"
            focusPolicy: Qt.TabFocus
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (infoSheet.sheet) infoSheet.sheet.dismiss()
        }
        SafeText {
            objectName: "noteInfoTitle"
            text: "Note Info"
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

    Flickable {
        id: scroller
        objectName: "noteInfoList"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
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
                objectName: "noteInfoDetails"
                header: "Details"
                InfoRow {
                    objectName: "noteInfoName"
                    label: "Name"
                    value: infoSheet.sheet ? infoSheet.sheet.name : ""
                    Layout.fillWidth: true
                }
                InfoRow {
                    objectName: "noteInfoAlias"
                    visible: infoSheet.sheet !== null && infoSheet.sheet.hasAlias
                    label: "Alias"
                    value: infoSheet.sheet ? infoSheet.sheet.alias : ""
                    Layout.fillWidth: true
                }
                InfoRow {
                    objectName: "noteInfoCreated"
                    label: "Created"
                    value: infoSheet.sheet ? infoSheet.sheet.created : ""
                    Layout.fillWidth: true
                }
                InfoRow {
                    objectName: "noteInfoUpdated"
                    label: "Updated"
                    value: infoSheet.sheet ? infoSheet.sheet.updated : ""
                    Layout.fillWidth: true
                }
            }

            Section {
                objectName: "noteInfoMetadata"
                header: "Metadata"
                InfoRow {
                    objectName: "noteInfoVersion"
                    label: "Version"
                    value: infoSheet.sheet ? infoSheet.sheet.version : ""
                    Layout.fillWidth: true
                }
                InfoRow {
                    objectName: "noteInfoOrigin"
                    label: "Origin"
                    value: infoSheet.sheet ? infoSheet.sheet.origin : ""
                    Layout.fillWidth: true
                }
                FieldLoadingRow {
                    objectName: "noteInfoDirectoryLoading"
                    visible: infoSheet.loadingExtras
                    label: "Directory"
                    loadingName: "Loading directory"
                    Layout.fillWidth: true
                }
                InfoRow {
                    objectName: "noteInfoDirectory"
                    visible: infoSheet.extras !== null && !infoSheet.loadingExtras && infoSheet.extras.hasDirectory
                    label: "Directory"
                    value: infoSheet.extras ? infoSheet.extras.directoryName : ""
                    Layout.fillWidth: true
                }
                InfoRow {
                    objectName: "noteInfoId"
                    label: "ID"
                    value: infoSheet.sheet ? infoSheet.sheet.noteId : ""
                    isMonospace: true
                    Layout.fillWidth: true
                }
                FieldLoadingRow {
                    objectName: "noteInfoPathLoading"
                    visible: infoSheet.loadingExtras
                    label: "Path"
                    loadingName: "Loading path"
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    objectName: "noteInfoPath"
                    visible: infoSheet.extras !== null && !infoSheet.loadingExtras && infoSheet.extras.hasLocalPath
                    spacing: 4
                    Layout.fillWidth: true
                    SafeText {
                        text: "Path"
                        font: Typography.caption
                        color: Theme.colors.textSecondary
                    }
                    TextEdit {
                        objectName: "noteInfoPathValue"
                        text: infoSheet.extras ? infoSheet.extras.localPath : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        font: Typography.code
                        color: Theme.colors.text
                        selectionColor: Theme.colors.primary
                        selectedTextColor: Theme.colors.buttonText
                        wrapMode: TextEdit.WrapAnywhere
                        // At most three lines.
                        clip: true
                        Layout.fillWidth: true
                        Layout.maximumHeight: Math.ceil(fontMetrics.lineSpacing * 3)
                        FontMetrics {
                            id: fontMetrics
                            font: Typography.code
                        }
                    }
                }
            }

            Section {
                objectName: "noteInfoTags"
                visible: infoSheet.loadingExtras || (infoSheet.extras !== null && infoSheet.extras.tags.length > 0)
                header: "Tags"
                SectionLoadingRow {
                    objectName: "noteInfoTagsLoading"
                    visible: infoSheet.loadingExtras
                    loadingName: "Loading tags"
                    Layout.fillWidth: true
                }
                Repeater {
                    model: infoSheet.extras && !infoSheet.loadingExtras ? infoSheet.extras.tags : []
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "noteInfoTag"
                        spacing: 4
                        Layout.fillWidth: true
                        Rectangle {
                            objectName: "noteInfoSwatch"
                            implicitWidth: 8
                            implicitHeight: 8
                            radius: 4
                            color: modelData.color ? HexColors.fromHex(modelData.color) : Theme.colors.primary
                            Accessible.ignored: true
                        }
                        SafeText {
                            objectName: "noteInfoLabelName"
                            text: modelData.name
                            font: Typography.footnote
                            color: Theme.colors.text
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            Section {
                objectName: "noteInfoWorkspaces"
                visible: infoSheet.loadingExtras
                         || (infoSheet.extras !== null && infoSheet.extras.workspaces.length > 0)
                header: "Workspaces"
                SectionLoadingRow {
                    objectName: "noteInfoWorkspacesLoading"
                    visible: infoSheet.loadingExtras
                    loadingName: "Loading workspaces"
                    Layout.fillWidth: true
                }
                Repeater {
                    model: infoSheet.extras && !infoSheet.loadingExtras ? infoSheet.extras.workspaces : []
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "noteInfoWorkspace"
                        spacing: 4
                        Layout.fillWidth: true
                        Rectangle {
                            objectName: "noteInfoSwatch"
                            implicitWidth: 10
                            implicitHeight: 10
                            radius: 2
                            color: modelData.color ? HexColors.fromHex(modelData.color) : Theme.colors.primary
                            Accessible.ignored: true
                        }
                        SafeText {
                            objectName: "noteInfoLabelName"
                            text: modelData.name
                            font: Typography.footnote
                            color: Theme.colors.text
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            Section {
                objectName: "noteInfoReveal"
                visible: infoSheet.extras !== null && infoSheet.extras.hasLocalPath
                AbstractButton {
                    id: revealButton
                    objectName: "noteInfoShowInFileManager"
                    text: "Show in File Manager"
                    enabled: infoSheet.sheet !== null && !infoSheet.sheet.isRevealing
                    // Tab reaches it; Space or Return opens the file manager.
                    focusPolicy: Qt.TabFocus
                    Keys.onReturnPressed: revealButton.clicked()
                    Keys.onEnterPressed: revealButton.clicked()
                    FocusRing { radius: 6 }
                    implicitHeight: 24
                    Layout.fillWidth: true
                    onClicked: infoSheet.sheet.showInFileManager()
                    contentItem: RowLayout {
                        spacing: 8
                        ThemeIcon {
                            symbol: "folder"
                            size: 14
                            color: revealButton.enabled ? Theme.colors.primary : Theme.colors.textTertiary
                            Accessible.ignored: true
                        }
                        SafeText {
                            text: revealButton.text
                            font: Typography.footnote
                            color: revealButton.enabled ? Theme.colors.primary : Theme.colors.textTertiary
                            Layout.fillWidth: true
                        }
                    }
                    background: Item {}
                }
                SafeText {
                    objectName: "noteInfoRevealError"
                    visible: text !== ""
                    text: infoSheet.sheet ? infoSheet.sheet.revealError : ""
                    font: Typography.caption
                    color: Theme.colors.error
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                objectName: "noteInfoError"
                visible: infoSheet.extras !== null && infoSheet.extras.hasError
                spacing: 8
                Layout.fillWidth: true
                SafeText {
                    objectName: "noteInfoErrorText"
                    text: infoSheet.extras ? infoSheet.extras.error : ""
                    font: Typography.caption
                    color: Theme.colors.error
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                DialogButton {
                    objectName: "noteInfoRetry"
                    text: "Retry"
                    variant: "secondary"
                    font: Typography.caption
                    focusPolicy: Qt.TabFocus
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: infoSheet.loadExtras()
                }
            }
        }
    }
}
