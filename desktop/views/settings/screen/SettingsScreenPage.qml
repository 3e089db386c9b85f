import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// A page of the settings screen's StackView: its navigation title, a way
// back while a page lies under it, and its sections in one scrolled
// column, on the theme's background whatever the theme.
FocusScope {
    id: page

    property string title: ""
    default property alias sections: column.data
    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0
    readonly property alias flickable: flickable

    implicitWidth: 420
    implicitHeight: 640

    function back() {
        const stack = page.StackView.view
        if (stack && stack.currentItem === page && stack.depth > 1) stack.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Item {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 44

        AbstractButton {
            id: backButton
            objectName: "settingsBackButton"
            visible: page.canGoBack
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            height: 32
            focusPolicy: Qt.NoFocus
            onClicked: page.back()
            Accessible.name: "Back"
            contentItem: ThemeIcon {
                symbol: "chevron.left"
                size: Math.round(Typography.body.pixelSize)
                color: Theme.colors.primary
                Accessible.ignored: true
            }
        }
        SafeText {
            objectName: "settingsPageTitle"
            anchors.centerIn: parent
            text: page.title
            color: Theme.colors.text
            font: Typography.headline
            Accessible.role: Accessible.Heading
        }
    }

    Flickable {
        id: flickable
        objectName: "settingsPageFlickable"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 8
            width: flickable.width - 32
            spacing: 16
        }
    }
}
