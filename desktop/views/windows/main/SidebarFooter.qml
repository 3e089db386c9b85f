import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Ping

// Below the tree: the pings button and, while a newer release is out, the
// update notice (for a recalled one, what the notice says about it).
Rectangle {
    id: footer
    objectName: "sidebarFooter"
    color: Theme.colors.backgroundSecondary
    implicitHeight: footerColumn.implicitHeight
    implicitWidth: footerColumn.implicitWidth

    readonly property bool hasUpdate: contentView.hasUpdate === true
    readonly property bool recalled: contentView.updateRecalled === true

    ColumnLayout {
        id: footerColumn
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "sidebarFooterDivider"
            color: Theme.colors.border
            implicitHeight: 1
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 0
            Layout.fillWidth: true

            PingSidebarButton {
                button: pings.sidebarButton
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            Rectangle {
                objectName: "sidebarUpdateDivider"
                visible: footer.hasUpdate
                color: Theme.colors.border
                implicitWidth: 1
                implicitHeight: 28
                Layout.alignment: Qt.AlignVCenter
            }
            UpdateSidebarButton {
                objectName: "sidebarUpdateButton"
                visible: footer.hasUpdate && !footer.recalled
                version: contentView.updateVersion
                updateAction: function () { contentView.openDownloadPage() }
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                SafeToolTip {
                    visible: parent.hovered && text !== ""
                    text: contentView.updateText
                }
            }
            AbstractButton {
                id: recallNotice
                objectName: "sidebarRecallNotice"
                visible: footer.hasUpdate && footer.recalled
                padding: 8
                Accessible.name: contentView.updateText
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                onClicked: contentView.openDownloadPage()
                contentItem: SafeText {
                    objectName: "sidebarRecallText"
                    text: contentView.updateText
                    font: Typography.caption
                    color: Theme.colors.text
                    wrapMode: Text.Wrap
                }
                background: Item {}
            }
        }
    }
}
