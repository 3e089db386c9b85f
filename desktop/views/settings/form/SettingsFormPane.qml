import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// A settings pane's frame: the theme's background, and its sections in one
// scrolled column. The pane's sections are its children.
Item {
    id: form

    default property alias sections: column.data
    // The column's spacing between sections.
    property alias spacing: column.spacing

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        objectName: "settingsFormFlickable"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16
        }
    }
}
