import QtQuick
import Marblewick.Kit

// A symbol at one size in one colour: the icons are one-colour shapes,
// drawn here in the colour given.
Image {
    property string symbol
    property int size: 16
    property color color: Theme.colors.text
    // "kitimages" draws one of the kit's own images, by file name, instead.
    property string provider: "icons"

    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    source: symbol === "" ? "" : "image://" + provider + "/" + encodeURIComponent(symbol) + "/" + String(color).substring(1)
}
