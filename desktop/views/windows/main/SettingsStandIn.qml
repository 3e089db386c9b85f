import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// A settings pane not built yet: the tab's title and a plain line saying
// so.
Item {
    id: pane

    // The tab's number, as selectedSettingsTab holds it.
    property int tab: 0
    readonly property string title: SettingsTabs.title(tab)
    property string message: "The " + title + " settings are not available yet."

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        SafeText {
            objectName: "settingsPaneTitle"
            text: pane.title
            color: Theme.colors.text
            font: Typography.headline
            Layout.fillWidth: true
        }

        SafeText {
            objectName: "settingsPaneNotAvailable"
            text: pane.message
            color: Theme.colors.textSecondary
            font: Typography.body
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Item { Layout.fillHeight: true }
    }
}
