import QtQuick
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Tree

// One note on one line: its icon, its name (the alias and, by the note's
// choice, the file name), up to two tag pills and the count of the rest,
// and marks for a pinned, a not synced and an encrypted note. A click anywhere emits
// tap(); the owner selects the note and sets isSelected. The row never
// takes keyboard focus.
Item {
    id: row
    // {id, name, alias (left out: none), isPinned, isEncrypted}.
    property var note: ({})
    // [{id, name, color (left out: none)}], shown in this order.
    property var tags: []
    property bool isSelected: false
    // Accepted for the owner's sake; what the row shows follows the note's
    // own choice and showFilenameForNote.
    property bool showFileName: false
    // Whether an aliased note also shows its file name; undefined leaves it
    // to the note's stored choice.
    property var showFilenameForNote: undefined
    // The surrounding text's font.
    property font font: Typography.body

    signal tap()

    readonly property bool isHovered: hover.hovered
    readonly property string displayName: {
        NoteNames.revision // a stored choice changed
        return NoteNames.displayName(row.note.id || "", row.note.name || "", row.note.alias,
                                     row.showFilenameForNote)
    }
    // Fades with the pointer; selection shows at once and wins.
    property real hoverLevel: isHovered ? 1 : 0
    Behavior on hoverLevel { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    readonly property color rowBackgroundColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                                        Theme.colors.primary.b,
                                                        isSelected ? 0.15 : 0.08 * hoverLevel)
    readonly property color markColor: isSelected ? Theme.colors.primary : Theme.colors.textSecondary

    implicitWidth: line.implicitWidth + 16
    implicitHeight: Math.max(28, line.implicitHeight + 16)

    Accessible.role: Accessible.Button
    Accessible.name: NoteNames.accessibleName(row.note.name || "", row.note.alias)
    Accessible.selectable: true
    Accessible.selected: row.isSelected
    Accessible.onPressAction: row.tap()

    Rectangle {
        objectName: "noteRowBackground"
        anchors.fill: parent
        radius: 6
        color: row.rowBackgroundColor
    }

    HoverHandler { id: hover }
    MouseArea {
        objectName: "noteRowArea"
        anchors.fill: parent
        onClicked: row.tap()
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Item {
            Layout.preferredWidth: 20
            Layout.minimumWidth: 20
            Layout.preferredHeight: 16
            Accessible.ignored: true
            ThemeIcon {
                objectName: "noteRowIcon"
                anchors.centerIn: parent
                symbol: "doc.text"
                size: 16
                color: row.markColor
                Accessible.ignored: true
            }
        }

        SafeText {
            objectName: "noteRowName"
            text: row.displayName
            font: row.font
            color: row.isSelected ? Theme.colors.primary : Theme.colors.text
            elide: Text.ElideRight
            maximumLineCount: 1
            // Shrinks first when the row is narrow. Whole pixels: the
            // layout rounds down, which would cut the last letter.
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.minimumWidth: 0
            Accessible.ignored: true
        }

        Row {
            objectName: "noteRowTags"
            visible: row.tags.length > 0
            spacing: 4
            Layout.minimumWidth: Math.ceil(implicitWidth)
            Layout.preferredWidth: Math.ceil(implicitWidth)

            Repeater {
                model: row.tags.slice(0, NoteNames.maxVisibleTags)
                delegate: Rectangle {
                    id: pill
                    required property var modelData
                    objectName: "noteRowTagPill"
                    readonly property string tagId: modelData.id || ""
                    color: NoteNames.pillColor(modelData.color, Theme.colors.primary)
                    implicitWidth: pillName.implicitWidth + 8
                    implicitHeight: pillName.implicitHeight + 4
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    SafeText {
                        id: pillName
                        objectName: "noteRowTagName"
                        anchors.centerIn: parent
                        text: pill.modelData.name || ""
                        font: Typography.caption2
                        color: HexColors.contrastingText(pill.color)
                    }
                }
            }

            Rectangle {
                objectName: "noteRowTagOverflow"
                readonly property string label: NoteNames.overflowLabel(row.tags.length)
                visible: label !== ""
                color: Theme.colors.backgroundSecondary
                implicitWidth: overflowText.implicitWidth + 8
                implicitHeight: overflowText.implicitHeight + 4
                width: implicitWidth
                height: implicitHeight
                radius: height / 2
                anchors.verticalCenter: parent.verticalCenter
                SafeText {
                    id: overflowText
                    objectName: "noteRowTagOverflowText"
                    anchors.centerIn: parent
                    text: parent.label
                    font: Typography.caption2
                    color: Theme.colors.textTertiary
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
            Layout.preferredWidth: 4
        }

        ThemeIcon {
            objectName: "noteRowPin"
            visible: row.note.isPinned === true
            symbol: "pin.fill"
            size: 12
            color: row.markColor
            Layout.preferredWidth: 12
            Layout.minimumWidth: 12
            Accessible.role: Accessible.Graphic
            Accessible.name: "Pinned"
        }

        // Its sync was given up and the alert dismissed: it is not in the
        // cloud until a later push of it succeeds.
        ThemeIcon {
            objectName: "noteRowNotSynced"
            visible: {
                SyncMarks.revision // a mark came or went
                return SyncMarks.isLeftUnsynced(row.note.id || "")
            }
            symbol: "icloud.slash"
            size: 12
            color: Theme.colors.warning
            Layout.preferredWidth: 12
            Layout.minimumWidth: 12
            Accessible.role: Accessible.Graphic
            Accessible.name: "Not synced"
        }

        ThemeIcon {
            objectName: "noteRowLock"
            visible: row.note.isEncrypted === true
            symbol: "lock.fill"
            size: 12
            color: row.markColor
            Layout.preferredWidth: 12
            Layout.minimumWidth: 12
            Accessible.role: Accessible.Graphic
            Accessible.name: "Encrypted"
        }
    }
}
