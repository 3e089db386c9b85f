import QtQuick
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The about page the settings screen pushes: the logo, the product's name,
// its version and tagline, and the links to the web site and to GitHub.
SettingsScreenPage {
    id: page
    objectName: "settingsAboutPage"
    title: "About"

    // The SettingsController: the version line and the links.
    property var controller: null

    function link(key) {
        const links = page.controller ? page.controller.links : []
        for (let i = 0; i < links.length; ++i) {
            if (links[i].key === key) return links[i]
        }
        return null
    }

    component LinkRow: SettingsScreenRow {
        property string key: ""
        readonly property var entry: page.link(key)
        symbol: entry ? entry.symbol : ""
        title: entry ? entry.title : ""
        enabled: entry !== null && entry.enabled
        onClicked: page.controller.openLink(key)
    }

    ColumnLayout {
        spacing: 16
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12

        ThemeIcon {
            objectName: "aboutLogo"
            provider: "kitimages"
            symbol: "marblewick"
            size: 80
            color: Theme.colors.primary
            Accessible.ignored: true
            Layout.alignment: Qt.AlignHCenter
        }
        ColumnLayout {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            SafeText {
                objectName: "aboutProductName"
                text: "marblewick"
                color: Theme.colors.text
                font: Typography.title
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "aboutVersionLine"
                text: page.controller ? page.controller.versionLine : ""
                color: Theme.colors.textSecondary
                font: Typography.subheadline
                Layout.alignment: Qt.AlignHCenter
            }
        }
        SafeText {
            objectName: "aboutTagline"
            text: "Your Markdown files. Everywhere. Finally organized."
            color: Theme.colors.textSecondary
            font: Typography.body
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
    }

    SettingsSection {
        LinkRow {
            objectName: "aboutWebsiteRow"
            key: "website"
        }
        LinkRow {
            objectName: "aboutGitHubRow"
            key: "github"
        }
    }
}
