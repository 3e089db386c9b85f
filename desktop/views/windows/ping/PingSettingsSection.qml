import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One group of the settings list: an optional header over the rounded box
// of rows and an optional footer under it.
ColumnLayout {
    id: section
    property string header
    property string footer
    // The footer's objectName, for the views' tests.
    property string footerName: ""
    default property alias rows: rowColumn.data

    spacing: 6

    SafeText {
        visible: section.header !== ""
        text: section.header
        color: Theme.colors.textSecondary
        font: Typography.footnote
        Layout.leftMargin: 12
        Layout.fillWidth: true
    }

    Rectangle {
        color: Theme.colors.backgroundSecondary
        radius: 10
        Layout.fillWidth: true
        implicitHeight: rowColumn.implicitHeight + 8

        ColumnLayout {
            id: rowColumn
            x: 12
            y: 4
            width: parent.width - 24
            spacing: 0
        }
    }

    SafeText {
        objectName: section.footerName
        visible: section.footer !== ""
        text: section.footer
        color: Theme.colors.textSecondary
        font: Typography.footnote
        wrapMode: Text.Wrap
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.fillWidth: true
    }
}
