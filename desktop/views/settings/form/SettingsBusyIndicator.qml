import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The small spinner beside a settings control while its work runs.
BusyIndicator {
    running: visible
    implicitWidth: 16
    implicitHeight: 16
    palette.dark: Theme.colors.primary
}
