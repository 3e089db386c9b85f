import QtQuick
import Marblewick.Kit

// The toolbar controls' round look: the glyph on a 20 px highlight circle,
// centred in the control's 28 px square. The circle's colour eases in and
// out as the pointer comes and goes.
Item {
    id: glyph

    property string icon
    property color glyphColor: Theme.colors.text
    // A clear background keeps the colour it fades from, at no opacity.
    property color backgroundColor: "transparent"

    implicitWidth: 28
    implicitHeight: 28

    Rectangle {
        objectName: "toolbarGlyphCircle"
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        color: glyph.backgroundColor
        Behavior on color {
            ColorAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }

    ThemeIcon {
        objectName: "toolbarGlyphIcon"
        anchors.centerIn: parent
        symbol: glyph.icon
        size: 14
        color: glyph.glyphColor
        Accessible.ignored: true
    }
}
