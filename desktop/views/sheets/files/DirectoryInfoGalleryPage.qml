import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// The kit gallery's folder details page: three sample folders in the
// notebook, the details sheet of the deepest, what the sheet asked for and
// told its owner, and a switch that makes the note count fail.
Item {
    id: page
    // A DirectoryInfoGalleryHost.
    property var host: null

    RowLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        ColumnLayout {
            spacing: 12
            Layout.preferredWidth: 280
            Layout.fillHeight: true

            DialogButton {
                objectName: "galleryDirectoryInfoShow"
                text: "Show Sample Folder"
                variant: "primary"
                font: Typography.subheadline
                enabled: page.host !== null
                onClicked: page.host.showSample()
            }
            Switch {
                objectName: "galleryDirectoryInfoFail"
                id: failSwitch
                contentItem: SafeText {
                    leftPadding: failSwitch.indicator.width + failSwitch.spacing
                    text: failSwitch.text
                    font: failSwitch.font
                    color: Theme.colors.text
                    verticalAlignment: Text.AlignVCenter
                }
                text: "Fail the note count"
                font: Typography.caption
                checked: page.host !== null && page.host.failCounts
                onToggled: if (page.host) page.host.failCounts = checked
            }
            SafeText {
                objectName: "galleryDirectoryInfoStatus"
                visible: text.length > 0
                text: page.host ? page.host.status : ""
                color: Theme.colors.textSecondary
                font: Typography.caption
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 8
                SafeText {
                    text: "Calls"
                    font: Typography.captionMedium
                    color: Theme.colors.textSecondary
                }
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "galleryDirectoryInfoClearCalls"
                    text: "Clear"
                    variant: "secondary"
                    font: Typography.caption
                    enabled: page.host !== null && page.host.calls.length > 0
                    onClicked: page.host.clearCalls()
                }
            }
            ListView {
                objectName: "galleryDirectoryInfoCalls"
                model: page.host ? page.host.calls : []
                clip: true
                spacing: 2
                Layout.fillWidth: true
                Layout.fillHeight: true
                delegate: SafeText {
                    required property string modelData
                    width: ListView.view.width
                    text: modelData
                    font: Typography.code
                    color: Theme.colors.text
                    elide: Text.ElideMiddle
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 502
            Layout.preferredHeight: 402
            Layout.alignment: Qt.AlignTop
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.border
            DirectoryInfoSheet {
                objectName: "galleryDirectoryInfoSheet"
                x: 1
                y: 1
                visible: sheet !== null
                sheet: page.host ? page.host.sheet : null
            }
        }

        Item { Layout.fillWidth: true }
    }
}
