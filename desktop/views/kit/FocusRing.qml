import QtQuick
import Marblewick.Kit

// The ring around a control while it has the keys, so that Tab shows where
// it went. Put inside the control; it covers it and a little more.
Rectangle {
    property Item target: parent
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -2
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.primary
    visible: !!target && target.activeFocus
    z: 10
}
