import QtQuick

// A sheet or an alert drawn over the whole window: the window behind is
// dimmed and takes no clicks, and the content takes the keyboard as it
// opens.
FocusScope {
    id: overlay
    property bool open: false
    default property alias content: holder.data

    anchors.fill: parent
    visible: open

    // Gone: the window gives the keyboard to what is under it.
    signal closed()
    onVisibleChanged: {
        if (visible) forceActiveFocus()
        else closed()
    }

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        opacity: 0.45
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => { wheel.accepted = true }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
