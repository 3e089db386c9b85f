import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The selected mirror in full: both paths, the sync status with the last
// error as plain text, when it was made (scrolling when the window is
// short), and below them, always in sight, the three actions, handed back
// to the window through its signals.
Rectangle {
    id: detail

    property string sourceFileName
    property string sourcePath
    property string targetFileName
    property string targetPath
    property bool mirrorEnabled: false
    property bool isSyncing: false
    property bool hasError: false
    property string lastError
    property bool hasSynced: false
    property string lastSyncedText
    property string createdText

    signal syncRequested()
    signal toggleRequested()
    signal removeRequested()

    readonly property color statusColor: hasError ? Theme.colors.error
                                        : mirrorEnabled ? Theme.colors.success : Theme.colors.textTertiary
    readonly property string statusWord: hasError ? "Error" : mirrorEnabled ? "Enabled" : "Disabled"

    color: Theme.colors.background

    component SectionTitle: SafeText {
        property string title
        text: title.toUpperCase()
        font: Typography.caption
        color: Theme.colors.textTertiary
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            SafeText {
                text: "Mirror Details"
                font: Typography.subheadline
                color: Theme.colors.textSecondary
            }
            Item { Layout.fillWidth: true }
            Row {
                spacing: 4
                Rectangle {
                    objectName: "badgeDot"
                    width: 8
                    height: 8
                    radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: detail.statusColor
                }
                SafeText {
                    objectName: "statusWord"
                    text: detail.statusWord
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: 16

                Item { height: 0 }
                ColumnLayout {
                    spacing: 4
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    SectionTitle { title: "Source File" }
                    SafeText { text: detail.sourceFileName; font: Typography.headline; color: Theme.colors.text }
                    TextEdit {
                        objectName: "sourcePath"
                        text: detail.sourcePath
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font: Typography.code
                        color: Theme.colors.textSecondary
                        Layout.fillWidth: true
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    SectionTitle { title: "Target File" }
                    SafeText { text: detail.targetFileName; font: Typography.headline; color: Theme.colors.text }
                    TextEdit {
                        objectName: "targetPath"
                        text: detail.targetPath
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font: Typography.code
                        color: Theme.colors.textSecondary
                        Layout.fillWidth: true
                    }
                }
                ColumnLayout {
                    spacing: 8
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    SectionTitle { title: "Sync Status" }
                    SafeText {
                        objectName: "neverSynced"
                        visible: !detail.hasSynced
                        text: "🕒 Never synced"
                        font: Typography.subheadline
                        color: Theme.colors.textTertiary
                    }
                    RowLayout {
                        visible: detail.hasSynced
                        spacing: 4
                        SafeText { text: "✓"; color: Theme.colors.success; Accessible.ignored: true }
                        SafeText { text: "Last synced:"; font: Typography.subheadline; color: Theme.colors.textSecondary }
                        SafeText {
                            objectName: "lastSyncedText"
                            text: detail.lastSyncedText
                            font: Typography.subheadline
                            color: Theme.colors.text
                        }
                    }
                    RowLayout {
                        visible: detail.hasError
                        spacing: 4
                        Layout.fillWidth: true
                        SafeText {
                            text: "⚠"
                            color: Theme.colors.error
                            Accessible.ignored: true
                            Layout.alignment: Qt.AlignTop
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            SafeText { text: "Last error:"; font: Typography.subheadline; color: Theme.colors.textSecondary }
                            SafeText {
                                objectName: "lastError"
                                text: detail.lastError
                                font: Typography.caption
                                color: Theme.colors.error
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    SectionTitle { title: "Created" }
                    SafeText { text: detail.createdText; font: Typography.subheadline; color: Theme.colors.textSecondary }
                }
                Item { Layout.preferredHeight: 4 }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }
        // The actions stay in sight below the details, which scroll.
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.margins: 12
            DialogButton {
                objectName: "syncButton"
                variant: "primary"
                text: detail.isSyncing ? "Syncing..." : "Sync Now"
                enabled: !detail.isSyncing && detail.mirrorEnabled
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: detail.syncRequested()
            }
            DialogButton {
                objectName: "toggleButton"
                text: detail.mirrorEnabled ? "Disable" : "Enable"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: detail.toggleRequested()
            }
            DialogButton {
                objectName: "removeButton"
                text: "Remove Mirror"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: detail.removeRequested()
            }
        }
    }
}
