import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// A page the encryption page pushes: a way back to it above the page's
// own content. Going back drops the page and everything it held.
FocusScope {
    id: pushed

    default property alias content: holder.data
    property string backTitle: "Encryption"

    // The page's own first field takes the keys once it is on top.
    StackView.onActivated: forceActiveFocus()

    function back() {
        const stack = pushed.StackView.view
        if (stack && stack.currentItem === pushed) stack.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    AbstractButton {
        id: backButton
        objectName: "encryptionBackButton"
        x: 8
        y: 8
        height: 32
        focusPolicy: Qt.NoFocus
        onClicked: pushed.back()
        Accessible.name: "Back to " + pushed.backTitle
        contentItem: RowLayout {
            spacing: 4
            ThemeIcon {
                symbol: "chevron.left"
                size: Math.round(Typography.body.pixelSize)
                color: Theme.colors.primary
                Accessible.ignored: true
            }
            SafeText {
                text: pushed.backTitle
                color: Theme.colors.primary
                font: Typography.body
            }
        }
    }

    Item {
        id: holder
        anchors.top: backButton.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
