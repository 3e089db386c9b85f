import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// Every component of the kit in one window, in the current theme: started
// with "--kit-gallery" to look at them, and by the tests that screenshot
// each theme.
Window {
    id: gallery
    objectName: "kitGallery"
    title: "Marblewick Kit"
    width: 900
    height: 640
    visible: true
    color: Theme.colors.background

    // 1, 2 and 3 pick the themes, in the order the picker lists them.
    Shortcut { sequence: "1"; onActivated: Theme.setTheme("dark") }
    Shortcut { sequence: "2"; onActivated: Theme.setTheme("midnight") }
    Shortcut { sequence: "3"; onActivated: Theme.setTheme("forest") }

    Rectangle {
        objectName: "galleryBackground"
        anchors.fill: parent
        color: Theme.colors.background

        // A tag in the window's corner, where a screenshot finds it.
        Rectangle {
            objectName: "tagPill"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            width: 100
            height: 24
            radius: 12
            z: 1
            color: Theme.colors.primary
            SafeText {
                anchors.centerIn: parent
                text: "#urgent"
                color: Theme.colors.buttonText
                font.pixelSize: 12
            }
        }

        ScrollView {
            anchors.fill: parent
            anchors.margins: 24
            anchors.rightMargin: 140
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 20

                SafeText { text: "Theme"; color: Theme.colors.textSecondary; font.pixelSize: 13 }
                ThemePicker { Layout.preferredWidth: 420 }
                ThemePickerCompact {}

                SafeText { text: "Type"; color: Theme.colors.textSecondary; font.pixelSize: 13 }
                SafeText { text: "Large title in Space Mono"; color: Theme.colors.text; font: Typography.largeTitle }
                SafeText { text: "Headline in Inter"; color: Theme.colors.text; font: Typography.headline }
                SafeText { text: "Body text in Inter, the size most notes are read at."; color: Theme.colors.text; font: Typography.body }
                SafeText { objectName: "monoSample"; text: "let code = \"monospace\"  // Space Mono"; color: Theme.colors.mdCode; font: Typography.code }

                SafeText { text: "Colours"; color: Theme.colors.textSecondary; font.pixelSize: 13 }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: ["primary", "secondary", "background", "backgroundSecondary", "backgroundTertiary",
                                "text", "textSecondary", "textTertiary", "success", "warning", "error", "border",
                                "separator", "highlight", "buttonText", "textOnPrimary", "mdHeading", "mdBold",
                                "mdItalic", "mdCode", "mdCodeBackground", "mdLink", "mdBlockquote", "mdListMarker",
                                "mdCheckboxDone", "mdCheckboxTodo"]
                        delegate: Rectangle {
                            required property string modelData
                            width: 28; height: 28; radius: 4
                            color: Theme.colors[modelData]
                            border.width: 1
                            border.color: Theme.colors.border
                            ToolTip.visible: hover.hovered
                            ToolTip.text: modelData
                            HoverHandler { id: hover }
                        }
                    }
                }

                SafeText { text: "Tags in their own colours"; color: Theme.colors.textSecondary; font.pixelSize: 13 }
                Row {
                    spacing: 8
                    Repeater {
                        model: [{ name: "#design", hex: "5E5CE6" }, { name: "#bug", hex: "#F85149" },
                                { name: "#idea", hex: "EBD255" }, { name: "#later", hex: "fff" }]
                        delegate: Rectangle {
                            required property var modelData
                            readonly property color fill: HexColors.fromHex(modelData.hex)
                            implicitWidth: tagName.implicitWidth + 20
                            implicitHeight: 24
                            radius: 12
                            color: fill
                            SafeText {
                                id: tagName
                                anchors.centerIn: parent
                                text: modelData.name
                                color: HexColors.contrastingText(parent.fill)
                                font.pixelSize: 12
                            }
                        }
                    }
                }

                SafeText { text: "Outside text, shown as it came"; color: Theme.colors.textSecondary; font.pixelSize: 13 }
                SafeText { objectName: "plainSample"; text: "<b>x</b> <img src=\"https://example.invalid/x.png\">"; color: Theme.colors.text }

                SafeText { text: "Icons"; color: Theme.colors.textSecondary; font.pixelSize: 13 }
                Row {
                    spacing: 10
                    Repeater {
                        model: ["moon.fill", "moon.stars.fill", "leaf.fill", "checkmark.circle.fill", "tag",
                                "info.circle", "arrow.clockwise", "doc.text", "folder", "power"]
                        delegate: ThemeIcon { required property string modelData; symbol: modelData; size: 20; color: Theme.colors.primary }
                    }
                }
            }
        }
    }
}
