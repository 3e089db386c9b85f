import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// The kit gallery's page of the tracked files' problem sheets over a
// presenter that records each call: the missing-files sheet over real
// sample files (one of which the page can create again, to show the row
// that keeps it tracked) and the malformed front matter sheet. A switch
// makes the presenter's answers fail.
Item {
    id: page
    // A FileProblemsGalleryHost.
    property var host: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            spacing: 12
            Switch {
                id: failSwitch
                objectName: "galleryFileProblemsFail"
                text: "Presenter fails"
                checked: page.host !== null && page.host.failCalls
                onToggled: if (page.host) page.host.failCalls = checked
                contentItem: SafeText {
                    leftPadding: failSwitch.indicator.width + failSwitch.spacing
                    text: failSwitch.text
                    font: Typography.subheadline
                    color: Theme.colors.text
                    verticalAlignment: Text.AlignVCenter
                }
            }
            DialogButton {
                objectName: "galleryFileProblemsRecreate"
                text: page.host && page.host.recreated ? "File exists again" : "Create the file again"
                enabled: page.host !== null && !page.host.recreated
                font: Typography.subheadline
                onClicked: page.host.recreateFile()
            }
            DialogButton {
                objectName: "galleryFileProblemsReopenOrphaned"
                text: "Show Missing Files"
                font: Typography.subheadline
                onClicked: if (page.host) page.host.openOrphanedPaths()
            }
            DialogButton {
                objectName: "galleryFileProblemsReopenParseError"
                text: "Show Malformed Frontmatter"
                font: Typography.subheadline
                onClicked: if (page.host) page.host.openParseError()
            }
            DialogButton {
                objectName: "galleryFileProblemsClear"
                text: "Clear Calls"
                font: Typography.subheadline
                onClicked: if (page.host) page.host.clearCalls()
            }
        }

        SafeText {
            objectName: "galleryFileProblemsRecreatable"
            visible: page.host !== null
            text: page.host ? "Created again by the button: " + page.host.recreatablePath : ""
            color: Theme.colors.textSecondary
            font: Typography.caption
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 24
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                Layout.preferredWidth: 460
                Layout.fillHeight: true
                OrphanedPathsSheet {
                    objectName: "galleryOrphanedPathsSheet"
                    sheet: page.host ? page.host.orphanedPathsSheet : null
                    height: Math.max(400, Math.min(parent.height, 520))
                }
            }
            Item {
                Layout.preferredWidth: 400
                Layout.fillHeight: true
                ParseErrorSheet {
                    objectName: "galleryParseErrorSheet"
                    sheet: page.host ? page.host.parseErrorSheet : null
                }
            }

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.fillHeight: true
                SafeText {
                    text: "Presenter calls"
                    font: Typography.captionMedium
                    color: Theme.colors.textSecondary
                }
                Repeater {
                    model: page.host ? page.host.calls : []
                    delegate: SafeText {
                        required property string modelData
                        objectName: "galleryFileProblemsCall"
                        text: modelData
                        font: Typography.caption
                        color: Theme.colors.text
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
    }
}
