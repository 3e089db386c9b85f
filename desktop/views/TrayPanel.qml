import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The panel the tray icon opens: the notebook's state, the notes changed
// last, the mirrors, the ping and dictation switches, and the way back.
Window {
    id: panel
    objectName: "trayPanel"
    flags: Qt.Popup | Qt.FramelessWindowHint
    width: 260
    height: content.implicitHeight + 24
    color: Theme.colors.background

    readonly property real rowInset: 6

    onActiveChanged: if (!active) hide()

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        color: Theme.colors.separator
    }

    component Row: ItemDelegate {
        id: row
        property string symbol
        property string trailing
        Layout.fillWidth: true
        padding: 4
        leftPadding: 6
        rightPadding: 6
        font.pixelSize: 12
        background: Rectangle { radius: 4; color: row.hovered ? Theme.colors.backgroundSecondary : "transparent" }
        contentItem: RowLayout {
            spacing: 8
            Item {
                Layout.preferredWidth: 16
                implicitHeight: 11
                ThemeIcon { anchors.centerIn: parent; symbol: row.symbol; size: 11; color: Theme.colors.primary }
            }
            SafeText { text: row.text; font.pixelSize: 12; color: Theme.colors.text; elide: Text.ElideRight; Layout.fillWidth: true; maximumLineCount: 1 }
            SafeText { text: trailing; font.pixelSize: 11; color: Theme.colors.textTertiary; visible: trailing !== "" }
        }
    }

    component SwitchRow: Switch {
        property string symbol
        Layout.fillWidth: true
        font.pixelSize: 12
        padding: 4
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        RowLayout {
            spacing: 8
            Layout.leftMargin: panel.rowInset
            Layout.rightMargin: panel.rowInset
            ThemeIcon { symbol: "Logo"; size: 18; color: Theme.colors.primary }
            SafeText { text: "Marblewick"; font.pixelSize: 12; color: Theme.colors.text }
            Item { Layout.fillWidth: true }
            Rectangle { width: 5; height: 5; radius: 2.5; color: Theme.colors.primary }
            SafeText { objectName: "trayStatus"; text: tray.statusText; font.pixelSize: 11; color: Theme.colors.primary }
        }
        Divider {}

        SafeText { text: "Recent Notes"; font.pixelSize: 11; color: Theme.colors.textTertiary; Layout.leftMargin: panel.rowInset }
        BusyIndicator {
            visible: !tray.isInitialized
            running: visible
            implicitWidth: 20; implicitHeight: 20
            Layout.topMargin: 8; Layout.bottomMargin: 8; Layout.leftMargin: panel.rowInset
        }
        SafeText {
            objectName: "noRecentNotes"
            visible: tray.isInitialized && recentList.count === 0
            text: "No notes yet"
            font.pixelSize: 12
            color: Theme.colors.textTertiary
            Layout.topMargin: 8; Layout.bottomMargin: 8; Layout.leftMargin: panel.rowInset
        }
        Repeater {
            id: recentList
            objectName: "recentNotes"
            model: tray.isInitialized ? tray.recentNotes : null
            delegate: Row {
                required property string noteId
                required property string title
                symbol: "doc.text"
                text: title
                onClicked: { panel.hide(); tray.openNote(noteId) }
            }
        }
        Divider {}

        SafeText { text: "Mirrors"; font.pixelSize: 11; color: Theme.colors.textTertiary; Layout.leftMargin: panel.rowInset }
        Row {
            objectName: "manageMirrors"
            symbol: "arrow.triangle.2.circlepath"
            text: "Manage Mirrors"
            trailing: String(tray.mirrorCount)
            onClicked: { panel.hide(); tray.openMirrors() }
        }
        Divider {}

        Row { symbol: "macwindow"; text: "Open Marblewick"; onClicked: { panel.hide(); tray.openMainWindow() } }
        Row { objectName: "trayRefresh"; symbol: "arrow.clockwise"; text: "Refresh"; enabled: tray.isInitialized; onClicked: tray.refresh() }
        Divider {}
        SwitchRow { objectName: "pingSwitch"; text: "Ping"; checked: tray.pingEnabled; onToggled: tray.pingEnabled = checked }
        SwitchRow { objectName: "dictationSwitch"; text: "Dictation"; checked: tray.dictationEnabled; onToggled: tray.dictationEnabled = checked }
        Divider {}
        Row { symbol: "power"; text: "Quit Marblewick"; onClicked: tray.quit() }
    }
}
