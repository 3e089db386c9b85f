import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One version's changes: how many lines came and went, which versions are
// compared, then every line of the diff with its marker, additions and
// deletions on a tint of their colour. The lines come parsed.
ColumnLayout {
    id: diffView
    property int additions: 0
    property int deletions: 0
    property int fromVersion: 0
    property int toVersion: 0
    // Each { type: "addition" | "deletion" | "unchanged", content }.
    property var lines: []

    readonly property font markFont: Typography.face("SpaceMono-Regular", 14)
    readonly property font labelFont: Typography.face("Inter-Regular", 12)

    spacing: 8

    RowLayout {
        objectName: "versionDiffHeader"
        spacing: 16
        Layout.fillWidth: true

        ColumnLayout {
            objectName: "versionDiffAdditions"
            spacing: 0
            Accessible.role: Accessible.StaticText
            Accessible.name: diffView.additions + (diffView.additions === 1 ? " addition" : " additions")
            SafeText {
                objectName: "versionDiffAdditionsCount"
                // No sign on nothing: "0", not "+0".
                text: diffView.additions > 0 ? "+" + diffView.additions : "0"
                font: diffView.markFont
                color: Theme.colors.primary
                Accessible.ignored: true
            }
            SafeText {
                objectName: "versionDiffAdditionsLabel"
                text: diffView.additions === 1 ? "addition" : "additions"
                font: diffView.labelFont
                color: Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            objectName: "versionDiffDeletions"
            spacing: 0
            Accessible.role: Accessible.StaticText
            Accessible.name: diffView.deletions + (diffView.deletions === 1 ? " deletion" : " deletions")
            SafeText {
                objectName: "versionDiffDeletionsCount"
                text: diffView.deletions > 0 ? "-" + diffView.deletions : "0"
                font: diffView.markFont
                color: Theme.colors.error
                Accessible.ignored: true
            }
            SafeText {
                objectName: "versionDiffDeletionsLabel"
                text: diffView.deletions === 1 ? "deletion" : "deletions"
                font: diffView.labelFont
                color: Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }
        Item { Layout.fillWidth: true }
        SafeText {
            objectName: "versionDiffRange"
            text: "v" + diffView.fromVersion + " \u2192 v" + diffView.toVersion
            font: diffView.labelFont
            color: Theme.colors.textSecondary
            Layout.alignment: Qt.AlignVCenter
        }
    }

    Rectangle {
        objectName: "versionDiffDivider"
        implicitHeight: 1
        color: Theme.colors.separator
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "versionDiffLines"
        spacing: 0
        Layout.fillWidth: true

        Repeater {
            model: diffView.lines
            delegate: Rectangle {
                id: lineRow
                required property var modelData
                required property int index
                readonly property bool added: modelData.type === "addition"
                readonly property bool removed: modelData.type === "deletion"
                readonly property color tint: added ? Theme.colors.primary : removed ? Theme.colors.error : "transparent"

                objectName: "versionDiffLine_" + index
                implicitHeight: Math.max(lineMarker.implicitHeight, lineContent.implicitHeight) + 2
                Layout.fillWidth: true
                color: added || removed ? Qt.rgba(tint.r, tint.g, tint.b, 0.15) : "transparent"
                Accessible.role: Accessible.StaticText
                Accessible.name: added ? "Added: " + modelData.content
                               : removed ? "Removed: " + modelData.content : modelData.content

                SafeText {
                    id: lineMarker
                    objectName: "versionDiffLineMarker"
                    width: 20
                    text: lineRow.added ? "+" : lineRow.removed ? "-" : " "
                    font: diffView.markFont
                    color: lineRow.added || lineRow.removed ? lineRow.tint : Theme.colors.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.ignored: true
                }
                SafeText {
                    id: lineContent
                    objectName: "versionDiffLineContent"
                    x: 20
                    width: lineRow.width - 20
                    text: lineRow.modelData.content
                    font: diffView.markFont
                    color: lineRow.added || lineRow.removed ? lineRow.tint : Theme.colors.text
                    wrapMode: Text.WrapAnywhere
                    Accessible.ignored: true
                }
            }
        }
    }
}
