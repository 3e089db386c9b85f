import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// Stands in for a pane with nothing to show: a picture (a symbol, or one of
// the kit's images on a primary tile), a title, a description and, when the
// caller gives both its title and its action, one button.
Fading {
    id: empty
    // A symbol name, or an image of the kit's icons (drawn as a template in
    // buttonText, whatever colours the file holds); the image wins.
    property string icon
    property string imageName
    property string title
    property string description
    property string actionTitle
    // A function, called when the button is pressed; none leaves no button.
    property var onAction: null
    property color backgroundColor: Theme.colors.background

    readonly property bool hasAction: actionTitle !== "" && typeof onAction === "function"

    Rectangle {
        anchors.fill: parent
        color: empty.backgroundColor
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        spacing: 16

        Rectangle {
            objectName: "emptyImageTile"
            visible: empty.imageName !== ""
            implicitWidth: 48
            implicitHeight: 48
            radius: 12
            color: Theme.colors.primary
            Layout.alignment: Qt.AlignHCenter
            ThemeIcon {
                anchors.centerIn: parent
                provider: "kitimages"
                symbol: empty.imageName
                size: 24
                color: Theme.colors.buttonText
            }
        }
        ThemeIcon {
            objectName: "emptySymbol"
            visible: empty.imageName === "" && empty.icon !== ""
            symbol: visible ? empty.icon : ""
            size: 48
            color: Theme.colors.textTertiary
            Accessible.ignored: true
            Layout.alignment: Qt.AlignHCenter
        }
        ColumnLayout {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: empty.width - 48
            SafeText {
                objectName: "emptyTitle"
                text: empty.title
                font: Typography.headline
                color: Theme.colors.text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: empty.width - 48
            }
            SafeText {
                objectName: "emptyDescription"
                visible: empty.description !== ""
                text: empty.description
                font: Typography.subheadline
                color: Theme.colors.textSecondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: empty.width - 48
            }
        }
        PlaceholderButton {
            objectName: "emptyAction"
            visible: empty.hasAction
            text: empty.actionTitle
            onClicked: empty.onAction()
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
