import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One grouped section of a settings pane: its title above a rounded box
// whose rows are the section's children. No title: the box alone.
ColumnLayout {
    id: section

    property string title: ""
    default property alias rows: sectionColumn.data

    Layout.fillWidth: true
    spacing: 4

    SafeText {
        objectName: "settingsSectionTitle"
        visible: section.title.length > 0
        text: section.title
        color: Theme.colors.textSecondary
        font: Typography.caption
        Layout.leftMargin: 12
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: sectionColumn.implicitHeight + 16
        radius: 10
        color: Theme.colors.backgroundSecondary

        ColumnLayout {
            id: sectionColumn
            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
        }
    }
}
