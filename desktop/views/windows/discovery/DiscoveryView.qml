import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Discovery

// The Discover Files window over its model: the header with the pickers,
// the listed files beside the preview of one of them,
// and the footer with the count, the method and Track Selected, which
// opens the tracking method sheet. Escape is Cancel; Return is Track
// Selected while it can be pressed. Errors show in the "Error" alert.
FocusScope {
    id: view

    // The window's DiscoveryWindowModel.
    property QtObject discovery: null

    readonly property bool ready: view.discovery !== null
    readonly property bool scanning: ready && view.discovery.isScanning === true
    readonly property int fileCount: ready ? view.discovery.fileCount : 0
    readonly property bool canTrack: ready && view.discovery.canTrack === true

    implicitWidth: 800
    implicitHeight: 500
    focus: true

    function trackSelected() { if (canTrack) view.discovery.openTrackingMethodSheet() }
    function cancel() { if (ready) view.discovery.cancel() }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            view.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            view.trackSelected()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        ColumnLayout {
            objectName: "discoveryHeader"
            spacing: 12
            Layout.fillWidth: true
            Layout.margins: 16

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    SafeText {
                        objectName: "discoveryTitle"
                        text: "Discover Files"
                        font: Typography.headline
                        color: Theme.colors.text
                    }
                    SafeText {
                        objectName: "discoverySubtitle"
                        text: "Find and track Markdown files"
                        font: Typography.caption
                        color: Theme.colors.textSecondary
                    }
                }
                Item { Layout.fillWidth: true }
                SymbolButton {
                    objectName: "browseButton"
                    text: "Browse..."
                    symbol: "folder"
                    onClicked: if (view.ready) view.discovery.pickFiles()
                }
                SymbolButton {
                    objectName: "scanFolderButton"
                    text: "Scan Folder"
                    symbol: "doc.text.magnifyingglass"
                    onClicked: if (view.ready) view.discovery.scanFolder()
                }
            }
        }

        Divider {}

        // ---- the list beside the preview ----
        SplitView {
            objectName: "discoverySplit"
            orientation: Qt.Horizontal
            Layout.fillWidth: true
            Layout.fillHeight: true

            handle: Rectangle {
                implicitWidth: 1
                color: Theme.colors.separator
            }

            ColumnLayout {
                objectName: "filesPane"
                spacing: 0
                SplitView.minimumWidth: 300
                SplitView.preferredWidth: 340

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    SafeText {
                        objectName: "filesHeader"
                        text: view.ready ? view.discovery.fileCountText : ""
                        font: Typography.subheadline
                        color: Theme.colors.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    PlainButton {
                        objectName: "selectAllButton"
                        visible: view.fileCount > 0
                        text: "Select All"
                        onClicked: view.discovery.selectAll()
                    }
                    PlainButton {
                        objectName: "deselectAllButton"
                        visible: view.fileCount > 0
                        text: "Deselect All"
                        onClicked: view.discovery.deselectAll()
                    }
                }

                Divider {}

                SafeText {
                    objectName: "capNotice"
                    visible: text !== ""
                    text: view.ready ? view.discovery.capNotice : ""
                    font: Typography.caption
                    color: Theme.colors.warning
                    wrapMode: Text.Wrap
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 6
                    bottomPadding: 6
                    Layout.fillWidth: true
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ColumnLayout {
                        objectName: "scanningIndicator"
                        anchors.centerIn: parent
                        visible: view.scanning
                        spacing: 8
                        BusyIndicator {
                            running: parent.visible
                            palette.dark: Theme.colors.primary
                            Layout.alignment: Qt.AlignHCenter
                        }
                        SafeText {
                            text: "Scanning..."
                            font: Typography.caption
                            color: Theme.colors.textSecondary
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }

                    ColumnLayout {
                        objectName: "noFilesPlaceholder"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 32)
                        visible: !view.scanning && view.fileCount === 0
                        spacing: 12
                        ThemeIcon {
                            symbol: "doc.text.magnifyingglass"
                            size: 34
                            color: Theme.colors.textSecondary
                            Accessible.ignored: true
                            Layout.alignment: Qt.AlignHCenter
                        }
                        SafeText {
                            text: "No files discovered"
                            font: Typography.headline
                            color: Theme.colors.textSecondary
                            Layout.alignment: Qt.AlignHCenter
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.alignment: Qt.AlignHCenter
                            SafeText {
                                text: "Click \"Browse...\" to select files or"
                                font: Typography.caption
                                color: Theme.colors.textTertiary
                                Layout.alignment: Qt.AlignHCenter
                            }
                            SafeText {
                                text: "\"Scan Folder\" to find Markdown files"
                                font: Typography.caption
                                color: Theme.colors.textTertiary
                                Layout.alignment: Qt.AlignHCenter
                            }
                        }
                    }

                    ListView {
                        id: fileList
                        objectName: "fileList"
                        anchors.fill: parent
                        anchors.margins: 8
                        visible: !view.scanning && view.fileCount > 0
                        clip: true
                        spacing: 2
                        boundsBehavior: Flickable.StopAtBounds
                        model: view.ready ? view.discovery.files : null
                        ScrollBar.vertical: ScrollBar {}
                        delegate: DiscoveredFileRow {
                            required property int index
                            required property var model
                            objectName: "fileRow_" + index
                            name: model.name
                            folder: model.folder
                            sizeText: model.sizeText
                            dateText: model.dateText
                            isSelected: model.isSelected
                            isLink: model.isLink
                            isPreviewed: model.isPreviewed
                            width: ListView.view.width
                            themeColor: Theme.colors.primary
                            onTapped: view.discovery.previewRow(index)
                            onToggled: view.discovery.toggleSelected(index)
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "previewPane"
                spacing: 0
                SplitView.minimumWidth: 400
                SplitView.fillWidth: true

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    SafeText {
                        text: "Preview"
                        font: Typography.subheadline
                        color: Theme.colors.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    SafeText {
                        objectName: "previewPath"
                        visible: view.ready && view.discovery.hasPreview
                        text: view.ready ? view.discovery.previewPath : ""
                        font: Typography.caption
                        color: Theme.colors.textTertiary
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                        horizontalAlignment: Text.AlignRight
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                    }
                }

                Divider {}

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ColumnLayout {
                        objectName: "noPreviewPlaceholder"
                        anchors.centerIn: parent
                        visible: !(view.ready && view.discovery.hasPreview)
                        spacing: 12
                        ThemeIcon {
                            symbol: "doc.text"
                            size: 34
                            color: Theme.colors.textSecondary
                            Accessible.ignored: true
                            Layout.alignment: Qt.AlignHCenter
                        }
                        SafeText {
                            text: "Select a file to preview"
                            color: Theme.colors.textSecondary
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }

                    ScrollView {
                        id: previewScroller
                        objectName: "previewScroller"
                        anchors.fill: parent
                        visible: view.ready && view.discovery.hasPreview
                        clip: true
                        contentWidth: availableWidth

                        TextEdit {
                            objectName: "previewText"
                            width: previewScroller.availableWidth
                            padding: 16
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: view.ready ? view.discovery.previewText : ""
                            font: Typography.code
                            color: Theme.colors.text
                            selectionColor: Theme.colors.primary
                            selectedTextColor: Theme.colors.buttonText
                        }
                    }
                }
            }
        }

        Divider {}

        // ---- footer ----
        RowLayout {
            objectName: "discoveryFooter"
            spacing: 8
            Layout.fillWidth: true
            Layout.margins: 16

            ColumnLayout {
                spacing: 2
                SafeText {
                    objectName: "selectionSummary"
                    text: view.ready ? view.discovery.selectionSummary : ""
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
                RowLayout {
                    spacing: 4
                    ThemeIcon {
                        objectName: "footerMethodIcon"
                        symbol: view.ready ? view.discovery.selectedMethodIcon : ""
                        size: 11
                        color: Theme.colors.textTertiary
                        Accessible.ignored: true
                    }
                    SafeText {
                        objectName: "footerMethodName"
                        text: view.ready ? view.discovery.selectedMethodName : ""
                        font: Typography.caption2
                        color: Theme.colors.textTertiary
                    }
                }
            }
            Item { Layout.fillWidth: true }
            DialogButton {
                objectName: "cancelButton"
                text: "Cancel"
                font: Typography.subheadline
                onClicked: view.cancel()
            }
            DialogButton {
                objectName: "trackSelectedButton"
                text: "Track Selected"
                variant: "primary"
                font: Typography.subheadline
                enabled: view.canTrack
                onClicked: view.trackSelected()
            }
        }
    }

    TrackingMethodSheet {
        objectName: "trackingMethodSheet"
        shown: view.ready && view.discovery.showingTrackingMethodSheet === true
        fileCount: view.ready ? view.discovery.selectedCount : 0
        selectedMethod: view.ready ? view.discovery.selectedTrackingMethod : 0
        onMethodChosen: (method) => { if (view.ready) view.discovery.selectedTrackingMethod = method }
        onTrack: if (view.ready) view.discovery.trackFiles()
        onCancel: if (view.ready) view.discovery.cancelTrackingMethodSheet()
        // Keys go back to the window once the sheet is gone.
        onClosed: view.forceActiveFocus()
    }

    MessageAlert {
        objectName: "discoveryErrorAlert"
        title: "Error"
        shown: view.ready && view.discovery.hasError === true
        message: view.ready ? view.discovery.errorMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { view.discovery.dismissError() } }
        ]
        onClosed: {
            if (view.ready && view.discovery.hasError === true) view.discovery.dismissError()
            view.forceActiveFocus()
        }
    }

    // A header button: a symbol and its text.
    component SymbolButton: Button {
        id: symbolButton
        property string symbol
        // Tab reaches it; Space or Return presses it.
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        font: Typography.subheadline
        leftPadding: 10
        rightPadding: 10
        implicitHeight: 28
        opacity: down ? 0.85 : 1.0
        contentItem: Row {
            spacing: 6
            ThemeIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: symbolButton.symbol
                size: 14
                color: Theme.colors.text
                Accessible.ignored: true
            }
            SafeText {
                anchors.verticalCenter: parent.verticalCenter
                text: symbolButton.text
                font: symbolButton.font
                color: Theme.colors.text
            }
        }
        background: Rectangle {
            radius: 8
            color: Theme.colors.backgroundSecondary
            border.width: 1
            border.color: Theme.colors.border
            FocusRing { target: symbolButton; radius: 10 }
        }
    }

    // A borderless text button in the theme's primary colour.
    component PlainButton: AbstractButton {
        id: plainButton
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        opacity: down ? 0.7 : 1.0
        contentItem: SafeText {
            id: label
            text: plainButton.text
            font: Typography.caption
            color: Theme.colors.primary
        }
        background: Item {
            FocusRing { target: plainButton; radius: 4 }
        }
    }

    component Divider: Rectangle {
        implicitHeight: 1
        color: Theme.colors.separator
        Layout.fillWidth: true
    }
}
