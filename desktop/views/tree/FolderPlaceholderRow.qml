import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The look the rows standing under an open folder share: a 16 px slot that
// lines the text up with the icons of the real rows, an optional small
// spinner, and one italic line in the tertiary colour. The owner gives the
// indent and what a tap does.
Item {
    id: row
    property string text
    property bool showsSpinner: false

    implicitWidth: line.implicitWidth + 16
    implicitHeight: Math.max(44, line.implicitHeight + 8)

    Accessible.role: Accessible.StaticText
    Accessible.name: row.text

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 8

        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        BusyIndicator {
            objectName: "folderPlaceholderSpinner"
            visible: row.showsSpinner
            running: row.showsSpinner && row.visible
            implicitWidth: 16
            implicitHeight: 16
            padding: 0
            // Basic tints its spinner with dark, Fusion with text.
            palette.dark: Theme.colors.textTertiary
            palette.text: Theme.colors.textTertiary
            Accessible.ignored: true
        }
        SafeText {
            objectName: "folderPlaceholderText"
            text: row.text
            // Inter's italic at the caption size, following the scale.
            font: {
                Typography.scale
                return Typography.face("Inter-Italic", 12)
            }
            color: Theme.colors.textTertiary
            Accessible.ignored: true
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
