import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The About pane: version and build, the update check, the product site's
// pages and the two contact sheets, and the copyright line. Everything it
// shows and does is its controller's.
Item {
    id: pane
    objectName: "aboutSettingsPane"

    // An AboutPaneController, or a test's stand-in with the same members.
    property var controller: null
    readonly property alias errorAlert: errorAlert
    readonly property alias contactPopup: contactPopup
    readonly property alias contactLoader: contactLoader

    implicitWidth: 420
    implicitHeight: 560

    // A link by its key, as the controller lists them.
    function link(key) {
        const links = pane.controller ? pane.controller.links : []
        for (let i = 0; i < links.length; ++i) {
            if (links[i].key === key) return links[i]
        }
        return null
    }

    component SectionHeader: SafeText {
        color: Theme.colors.textSecondary
        font: Typography.caption
        Layout.topMargin: 12
        Layout.leftMargin: 12
    }

    component Section: Rectangle {
        default property alias rows: sectionColumn.data
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 8
        radius: 10
        color: Theme.colors.backgroundSecondary
        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent
            anchors.margins: 4
            spacing: 0
        }
    }

    // A label and a value that can be selected and copied.
    component ValueRow: RowLayout {
        property string label
        property string value
        property alias valueItem: valueText
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        implicitHeight: 36
        spacing: 12
        SafeText {
            text: parent.label
            color: Theme.colors.text
            font: Typography.body
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        TextEdit {
            id: valueText
            textFormat: TextEdit.PlainText
            text: parent.value
            readOnly: true
            selectByMouse: true
            color: Theme.colors.textSecondary
            selectionColor: Theme.colors.primary
            font: Typography.body
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: parent.label + ": " + text
        }
    }

    // One entry of the links section: a symbol and a title in the theme's
    // primary colour.
    component LinkRow: AbstractButton {
        id: row
        property string symbol: ""
        Layout.fillWidth: true
        implicitHeight: 36
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        opacity: enabled ? 1.0 : 0.5
        Accessible.role: Accessible.Link
        Accessible.name: text
        background: Rectangle {
            color: row.down ? Theme.colors.backgroundTertiary : "transparent"
            radius: 8
        }
        contentItem: RowLayout {
            spacing: 12
            SettingsIcon { systemName: row.symbol }
            SafeText {
                text: row.text
                color: Theme.colors.primary
                font: Typography.body
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 4

            SectionHeader { text: "Marblewick"; Layout.topMargin: 0 }
            Section {
                ValueRow {
                    objectName: "aboutVersionRow"
                    label: "Version"
                    value: pane.controller ? pane.controller.version : ""
                }
                ValueRow {
                    objectName: "aboutBuildRow"
                    label: "Build"
                    value: pane.controller ? pane.controller.build : ""
                }
            }

            SectionHeader { text: "Updates" }
            Section {
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 12
                    implicitHeight: 40
                    spacing: 8
                    Button {
                        id: checkButton
                        objectName: "aboutCheckForUpdatesButton"
                        text: "Check for Updates"
                        enabled: pane.controller !== null && !pane.controller.isCheckingForUpdates
                        Layout.alignment: Qt.AlignVCenter
                        Accessible.name: text
                        contentItem: RowLayout {
                            spacing: 6
                            ThemeIcon {
                                symbol: "arrow.triangle.2.circlepath"
                                size: Math.round(Typography.body.pixelSize)
                                color: Theme.colors.primary
                                Accessible.ignored: true
                            }
                            SafeText {
                                text: checkButton.text
                                color: Theme.colors.text
                                font: Typography.body
                            }
                        }
                        onClicked: pane.controller.checkForUpdates()
                    }
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        objectName: "aboutCheckingIndicator"
                        visible: pane.controller !== null && pane.controller.isCheckingForUpdates
                        running: visible
                        implicitWidth: 20
                        implicitHeight: 20
                        palette.dark: Theme.colors.primary
                        Accessible.name: "Checking for updates"
                    }
                }
                SafeText {
                    objectName: "aboutUpdateStatus"
                    visible: pane.controller !== null && pane.controller.hasUpdateStatus
                    text: pane.controller ? pane.controller.updateStatusMessage : ""
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.bottomMargin: 8
                }
            }

            SectionHeader { text: "Links" }
            Section {
                LinkRow {
                    objectName: "aboutWebsiteLink"
                    text: "Website"
                    symbol: "globe"
                    enabled: pane.link("website") !== null && pane.link("website").enabled
                    onClicked: pane.controller.openLink("website")
                }
                LinkRow {
                    objectName: "aboutDocumentationLink"
                    text: "Documentation"
                    symbol: "book"
                    enabled: pane.link("documentation") !== null && pane.link("documentation").enabled
                    onClicked: pane.controller.openLink("documentation")
                }
                LinkRow {
                    objectName: "aboutReportBugButton"
                    text: "Report a Bug"
                    symbol: "ladybug"
                    enabled: pane.controller !== null
                    Accessible.role: Accessible.Button
                    onClicked: pane.controller.reportBug()
                }
                LinkRow {
                    objectName: "aboutGetSupportButton"
                    text: "Get Support"
                    symbol: "questionmark.circle"
                    enabled: pane.controller !== null
                    Accessible.role: Accessible.Button
                    onClicked: pane.controller.getSupport()
                }
                LinkRow {
                    objectName: "aboutPrivacyLink"
                    text: "Privacy Policy"
                    symbol: "hand.raised"
                    enabled: pane.link("privacy") !== null && pane.link("privacy").enabled
                    onClicked: pane.controller.openLink("privacy")
                }
                LinkRow {
                    objectName: "aboutTermsLink"
                    text: "Terms of Service"
                    symbol: "doc.text"
                    enabled: pane.link("terms") !== null && pane.link("terms").enabled
                    onClicked: pane.controller.openLink("terms")
                }
            }

            SectionHeader { text: "Legal" }
            Section {
                SafeText {
                    objectName: "aboutCopyright"
                    text: pane.controller ? pane.controller.copyrightNotice : ""
                    color: Theme.colors.textTertiary
                    font: Typography.caption
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.margins: 12
                }
            }
        }
    }

    MessageAlert {
        id: errorAlert
        objectName: "aboutUpdateCheckFailed"
        title: "Update Check Failed"
        shown: pane.controller !== null && pane.controller.showErrorAlert
        message: pane.controller ? pane.controller.errorMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel" }
        ]
        onClosed: if (pane.controller) pane.controller.showErrorAlert = false
    }

    // The contact sheet over the window while one is open; each sheet
    // state gets a view of its own.
    Popup {
        id: contactPopup
        objectName: "aboutContactSheetPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: null
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        visible: pane.controller !== null && pane.controller.contactSheet !== null
        contentItem: Loader {
            id: contactLoader
            objectName: "aboutContactSheetLoader"
            focus: true
            function follow() {
                sourceComponent = undefined
                if (pane.controller && pane.controller.contactSheet) sourceComponent = contactSheetView
            }
            Connections {
                target: pane.controller
                ignoreUnknownSignals: true
                function onContactSheetChanged() { contactLoader.follow() }
            }
            Component.onCompleted: follow()
        }
    }

    Component {
        id: contactSheetView
        BugReportSheet {
            focus: true
            model: pane.controller.contactSheet
        }
    }
}
