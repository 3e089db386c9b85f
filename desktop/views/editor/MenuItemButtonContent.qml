import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One row of a toolbar menu: its text (with an optional leading icon and a
// check mark), tinted while pressed. The row's command runs on release; the
// menu closes 50 ms later, so the command is handed on before the menu goes.
Item {
    id: row

    property string text
    property string icon
    property bool isChecked: false
    // The check mark at the row's trailing edge rather than after the text.
    property bool checkAtTrailingEdge: false
    // The ToolbarMenuView the row belongs to.
    property Item menu

    readonly property alias pressed: area.pressed

    signal clicked()

    width: parent ? parent.width : implicitWidth
    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 8

    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: isChecked
    Accessible.onPressAction: {
        row.clicked()
        closeDelay.start()
    }

    Rectangle {
        objectName: "menuRowBackground"
        anchors.fill: parent
        radius: 4
        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, area.pressed ? 0.1 : 0)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 4

        ThemeIcon {
            objectName: "menuRowIcon"
            visible: row.icon !== ""
            symbol: row.icon
            size: 14
            color: Theme.colors.text
        }
        SafeText {
            objectName: "menuRowText"
            text: row.text
            font: Typography.footnote
            color: Theme.colors.text
        }
        ThemeIcon {
            objectName: "menuRowCheck"
            visible: row.isChecked && !row.checkAtTrailingEdge
            symbol: "checkmark"
            size: 12
            color: Theme.colors.text
        }
        Item { Layout.fillWidth: true }
        ThemeIcon {
            objectName: "menuRowTrailingCheck"
            visible: row.isChecked && row.checkAtTrailingEdge
            symbol: "checkmark"
            size: 12
            color: Theme.colors.text
        }
    }

    MouseArea {
        id: area
        objectName: "menuRowArea"
        anchors.fill: parent
        // Every end of a press closes the menu, a click or not.
        onPressedChanged: if (!pressed) closeDelay.start()
        onClicked: row.clicked()
    }

    // Runs out even when the menu closed some other way meanwhile; closing a
    // closed menu changes nothing.
    ViewDelay {
        id: closeDelay
        interval: 50
        onTriggered: if (row.menu) row.menu.showMenu = false
    }
}
