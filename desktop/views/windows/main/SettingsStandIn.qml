import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// What a settings tab shows in place of its pane: the tab's title and one
// plain line (the Account tab's, when this run has no cloud to sign in to).
Item {
    id: pane

    // The tab's number, as selectedSettingsTab holds it.
    property int tab: 0
    readonly property string title: SettingsTabs.title(tab)
    // The line it shows, which its user gives.
    required property string message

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
