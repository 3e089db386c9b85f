import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Discovery
import Marblewick.Import

// The Import from Obsidian window over its wizard: the current step's
// header and body, and the footer with Back (or Cancel) and the step's
// right button. Escape presses the left button, Return the right one,
// each while it is enabled. Errors show in the "Error" alert; the
// in-place question lists the files it would rewrite.
FocusScope {
    id: sheet

    // The window's ObsidianImportModel.
    property QtObject wizard: null

    readonly property bool ready: sheet.wizard !== null
    readonly property int step: ready ? sheet.wizard.step : 0
    readonly property bool canGoBack: ready && sheet.wizard.canGoBack === true
    readonly property bool canProceed: ready && sheet.wizard.canProceed === true

    implicitWidth: 520
    implicitHeight: 440
    focus: true

    function goBack() { if (canGoBack) sheet.wizard.goBack() }
    function goNext() { if (canProceed) sheet.wizard.goNext() }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            sheet.goBack()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            sheet.goNext()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "stepHeader"
            spacing: 4
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
            SafeText {
                objectName: "stepTitle"
                text: sheet.ready ? sheet.wizard.stepTitle : ""
                font: Typography.subheadline
                color: Theme.colors.text
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "stepSubtitle"
                text: sheet.ready ? sheet.wizard.stepSubtitle : ""
                font: Typography.caption
                color: Theme.colors.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }
        }

        Divider {}

        StackLayout {
            objectName: "stepBody"
            currentIndex: sheet.step
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 300

            // ---- the vault ----
            Item {
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 16
                    spacing: 8
                    SafeText {
                        text: "Vault Path"
                        font: Typography.subheadlineMedium
                        color: Theme.colors.text
                    }
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        DialogTextField {
                            objectName: "vaultPathField"
                            text: sheet.ready ? sheet.wizard.vaultPath : ""
                            placeholderText: "Select vault folder..."
                            enabled: false
                            Layout.fillWidth: true
                        }
                        DialogButton {
                            objectName: "browseButton"
                            text: "Browse..."
                            focusPolicy: Qt.TabFocus
                            keysBackTo: sheet
                            onClicked: if (sheet.ready) sheet.wizard.browse()
                        }
                    }
                    RowLayout {
                        objectName: "vaultStatus"
                        spacing: 4
                        visible: sheet.ready && (sheet.wizard.isValidating || sheet.wizard.hasVaultInfo)
                        BusyIndicator {
                            visible: sheet.ready && sheet.wizard.isValidating
                            running: visible
                            implicitWidth: 18
                            implicitHeight: 18
                            palette.dark: Theme.colors.primary
                            Accessible.name: "Validating vault"
                        }
                        ThemeIcon {
                            visible: sheet.ready && !sheet.wizard.isValidating
                            symbol: sheet.ready && sheet.wizard.vaultValid ? "checkmark.circle.fill" : "xmark.circle.fill"
                            size: 12
                            color: sheet.ready && sheet.wizard.vaultValid ? Theme.colors.success : Theme.colors.error
                            Accessible.ignored: true
                        }
                        SafeText {
                            objectName: "vaultStatusText"
                            text: !sheet.ready ? "" : sheet.wizard.isValidating ? "Validating..." : sheet.wizard.vaultStatusText
                            font: Typography.caption
                            color: sheet.ready && !sheet.wizard.isValidating && !sheet.wizard.vaultValid
                                   ? Theme.colors.error : Theme.colors.textSecondary
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            // ---- the files ----
            ColumnLayout {
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    SafeText {
                        objectName: "selectionText"
                        text: sheet.ready ? sheet.wizard.selectionText : ""
                        font: Typography.caption
                        color: Theme.colors.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    AbstractButton {
                        id: selectAllButton
                        objectName: "selectAllButton"
                        focusPolicy: Qt.TabFocus
                        Keys.onReturnPressed: selectAllButton.clicked()
                        Keys.onEnterPressed: selectAllButton.clicked()
                        FocusRing { radius: 4 }
                        contentItem: SafeText {
                            text: sheet.ready ? sheet.wizard.selectAllLabel : ""
                            font: Typography.caption
                            color: Theme.colors.primary
                        }
                        background: Item {}
                        onClicked: if (sheet.ready) sheet.wizard.toggleSelectAll()
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    BusyIndicator {
                        objectName: "scanningIndicator"
                        anchors.centerIn: parent
                        visible: sheet.ready && sheet.wizard.isScanning
                        running: visible
                        palette.dark: Theme.colors.primary
                        Accessible.name: "Scanning vault..."
                    }
                    SafeText {
                        objectName: "noFilesText"
                        anchors.centerIn: parent
                        visible: sheet.ready && !sheet.wizard.isScanning && sheet.wizard.fileCount === 0
                        text: "No markdown files found"
                        font: Typography.body
                        color: Theme.colors.textSecondary
                    }
                    ListView {
                        objectName: "vaultFileList"
                        anchors.fill: parent
                        anchors.margins: 8
                        visible: sheet.ready && !sheet.wizard.isScanning && sheet.wizard.fileCount > 0
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: sheet.ready ? sheet.wizard.files : null
                        ScrollBar.vertical: ScrollBar {}
                        delegate: ObsidianFileRow {
                            required property int index
                            required property var model
                            objectName: "vaultFileRow_" + index
                            width: ListView.view.width
                            relativePath: model.relativePath
                            sizeText: model.sizeText
                            showsLinkMark: model.showsLinkMark
                            linkCount: model.linkCount
                            alreadyTracked: model.alreadyTracked
                            isSelected: model.isSelected
                            onClicked: sheet.wizard.toggleSelection(index)
                        }
                    }
                }
            }

            // ---- the tracking method ----
            ScrollView {
                clip: true
                ColumnLayout {
                    width: parent ? parent.width : 0
                    spacing: 8
                    Item { implicitHeight: 8 }
                    Repeater {
                        // The two methods that write the note id into the file.
                        model: TrackingMethods.all.slice(0, 2)
                        delegate: ImportMethodRow {
                            required property int index
                            required property var modelData
                            objectName: "importMethodRow_" + index
                            method: modelData
                            isSelected: sheet.ready && sheet.wizard.trackingMethod === index
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            onClicked: if (sheet.ready) sheet.wizard.trackingMethod = index
                        }
                    }
                }
            }

            // ---- the options ----
            ColumnLayout {
                spacing: 12
                Item { implicitHeight: 4 }
                ImportOptionRow {
                    objectName: "convertWikiLinksOption"
                    title: "Convert wiki links"
                    subtitle: "Convert [[wiki links]] to standard markdown"
                    checked: sheet.ready && sheet.wizard.convertWikiLinks
                    onToggled: (on) => { if (sheet.ready) sheet.wizard.convertWikiLinks = on }
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
                ImportOptionRow {
                    objectName: "preserveStructureOption"
                    title: "Preserve folder structure"
                    subtitle: "Keep folder hierarchy as directories"
                    checked: sheet.ready && sheet.wizard.preserveStructure
                    onToggled: (on) => { if (sheet.ready) sheet.wizard.preserveStructure = on }
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
                ImportOptionRow {
                    objectName: "inPlaceOption"
                    title: "Modify in place"
                    subtitle: "Apply changes to original files"
                    checked: sheet.ready && sheet.wizard.inPlace
                    onToggled: (on) => { if (sheet.ready) sheet.wizard.inPlace = on }
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
                Item { Layout.fillHeight: true }
            }

            // ---- importing ----
            Item {
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 16
                    BusyIndicator {
                        running: sheet.step === 4
                        palette.dark: Theme.colors.primary
                        Accessible.name: "Importing files"
                        Layout.alignment: Qt.AlignHCenter
                    }
                    SafeText {
                        objectName: "importingText"
                        text: sheet.ready ? sheet.wizard.importingText : ""
                        font: Typography.body
                        color: Theme.colors.textSecondary
                        Layout.alignment: Qt.AlignHCenter
                    }
                }
            }

            // ---- the results ----
            ColumnLayout {
                spacing: 12
                Item { implicitHeight: 4 }
                SummaryRow {
                    objectName: "successRow"
                    symbol: "checkmark.circle.fill"
                    symbolColor: Theme.colors.success
                    text: sheet.ready ? sheet.wizard.successText : ""
                }
                SummaryRow {
                    objectName: "warningsRow"
                    visible: text !== ""
                    symbol: "exclamationmark.triangle.fill"
                    symbolColor: Theme.colors.warning
                    text: sheet.ready ? sheet.wizard.warningsText : ""
                }
                SummaryRow {
                    objectName: "failedRow"
                    visible: text !== ""
                    symbol: "xmark.circle.fill"
                    symbolColor: Theme.colors.error
                    text: sheet.ready ? sheet.wizard.failedText : ""
                }
                SafeText {
                    objectName: "conversionText"
                    visible: text !== ""
                    text: sheet.ready ? sheet.wizard.conversionText : ""
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    Layout.leftMargin: 16
                }
                SafeText {
                    objectName: "reloadWarning"
                    visible: text !== ""
                    text: sheet.ready ? sheet.wizard.reloadWarning : ""
                    font: Typography.caption
                    color: Theme.colors.warning
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
                ListView {
                    objectName: "resultFileList"
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: sheet.ready ? sheet.wizard.importedFiles.concat(sheet.wizard.warnings, sheet.wizard.failedFiles) : []
                    ScrollBar.vertical: ScrollBar {}
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    delegate: SafeText {
                        required property int index
                        required property string modelData
                        width: ListView.view.width
                        text: modelData
                        font: Typography.caption
                        readonly property int imported: sheet.ready ? sheet.wizard.importedFiles.length : 0
                        readonly property int warned: sheet.ready ? sheet.wizard.warnings.length : 0
                        color: index < imported ? Theme.colors.text
                                                : index < imported + warned ? Theme.colors.warning : Theme.colors.error
                        elide: Text.ElideMiddle
                    }
                }
            }
        }

        Divider {}

        RowLayout {
            objectName: "footer"
            spacing: 8
            Layout.fillWidth: true
            Layout.margins: 12
            DialogButton {
                objectName: "leftButton"
                text: sheet.ready ? sheet.wizard.leftLabel : ""
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: sheet.canGoBack
                onClicked: sheet.goBack()
            }
            Item { Layout.fillWidth: true }
            DialogButton {
                objectName: "rightButton"
                text: sheet.ready ? sheet.wizard.rightLabel : ""
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.TabFocus
                enabled: sheet.canProceed
                onClicked: sheet.goNext()
            }
        }
    }

    MessageAlert {
        objectName: "inPlaceAlert"
        title: "Modify files in place?"
        shown: sheet.ready && sheet.wizard.confirmingInPlace === true
        message: sheet.ready ? "These files in the vault will be changed:\n" + sheet.wizard.inPlaceFiles.join("\n") : ""
        buttons: [
            { name: "cancel", text: "Cancel", role: "cancel", action: function() { sheet.wizard.cancelInPlace() } },
            { name: "modify", text: "Modify Files", role: "default", action: function() { sheet.wizard.confirmInPlace() } }
        ]
        onClosed: {
            if (sheet.ready && sheet.wizard.confirmingInPlace === true) sheet.wizard.cancelInPlace()
            sheet.forceActiveFocus()
        }
    }

    MessageAlert {
        objectName: "importErrorAlert"
        title: "Error"
        shown: sheet.ready && sheet.wizard.hasError === true
        message: sheet.ready ? sheet.wizard.errorMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { sheet.wizard.dismissError() } }
        ]
        onClosed: {
            if (sheet.ready && sheet.wizard.hasError === true) sheet.wizard.dismissError()
            sheet.forceActiveFocus()
        }
    }

    // A line of the results: its symbol and text.
    component SummaryRow: RowLayout {
        property string symbol
        property color symbolColor
        property string text
        spacing: 8
        Layout.leftMargin: 16
        ThemeIcon {
            symbol: parent.symbol
            size: 16
            color: parent.symbolColor
            Accessible.ignored: true
        }
        SafeText {
            text: parent.text
            font: Typography.body
            color: Theme.colors.text
        }
    }

    component Divider: Rectangle {
        implicitHeight: 1
        color: Theme.colors.separator
        Layout.fillWidth: true
    }
}
