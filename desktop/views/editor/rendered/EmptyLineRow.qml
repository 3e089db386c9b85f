import QtQuick

// An empty line of a read-only note: a blank 8-point spacer that shows
// nothing and takes no clicks.
Item {
    property int lineIndex: 0

    implicitHeight: 8
    height: 8
}
