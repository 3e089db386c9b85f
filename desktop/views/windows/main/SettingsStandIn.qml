import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Ping

// A settings pane in the detail column: the tab's title, then the General
// tab's ping settings or, for a pane not built yet, a plain line saying so.
Item {
    id: pane

    property var view: typeof contentView !== "undefined" ? contentView : null
    // The ping settings object; the context's `pings.settings` unless given.
    property var pingSettings: typeof pings !== "undefined" && pings ? pings.settings : null

    readonly property int generalTab: 1
    readonly property int tab: view ? view.selectedSettingsTab : 0
    readonly property string title: view ? view.settingsTitle : ""
    readonly property bool showsPingSettings: tab === generalTab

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
            visible: !pane.showsPingSettings
            text: "The " + pane.title + " settings are not available yet."
            color: Theme.colors.textSecondary
            font: Typography.body
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Loader {
            objectName: "pingSettingsLoader"
            active: pane.showsPingSettings
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: PingSettingsView { settings: pane.pingSettings }
        }

        Item {
            visible: !pane.showsPingSettings
            Layout.fillHeight: true
        }
    }
}
