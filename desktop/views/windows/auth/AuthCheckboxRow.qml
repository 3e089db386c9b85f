import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// One document of the terms step: a click anywhere on the row asks for its
// box to flip (`clicked`; the owner keeps `checked`); the document's title
// opens its page, or is plain text when its address is not one a browser
// may be sent to.
AbstractButton {
    id: row
    property string prefix: "I agree to the"
    property string title: ""
    property bool linkEnabled: false
    signal openDocument()

    // Follows the owner's field; a click does not flip it by itself.
    checkable: false
    implicitHeight: Math.max(28, content.implicitHeight)
    implicitWidth: content.implicitWidth
    Accessible.role: Accessible.CheckBox
    Accessible.name: prefix + " " + title
    Accessible.description: "Double tap to toggle acceptance"
    Accessible.checkable: true
    Accessible.checked: checked
    // What assistive technology reads as the row's value.
    readonly property string acceptanceText: checked ? "Accepted" : "Not accepted"

    contentItem: Row {
        id: content
        spacing: 8
        ThemeIcon {
            objectName: "checkboxMark"
            symbol: row.checked ? "checkmark.square.fill" : "square"
            size: 20
            color: row.checked ? Theme.colors.primary : Theme.colors.textSecondary
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Row {
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            SafeText {
                text: row.prefix
                font: Typography.subheadline
                color: Theme.colors.text
            }
            SafeText {
                objectName: "documentTitle"
                text: row.title
                font: Typography.subheadline
                color: row.linkEnabled ? Theme.colors.primary : Theme.colors.text
                Accessible.role: row.linkEnabled ? Accessible.Link : Accessible.StaticText
                Accessible.name: row.linkEnabled ? "Open " + row.title : row.title
                // The link, not the box: a click on the title stops here.
                MouseArea {
                    objectName: "documentLink"
                    anchors.fill: parent
                    enabled: row.linkEnabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.openDocument()
                }
            }
        }
    }
    background: Item {}
}
