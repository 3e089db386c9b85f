import QtQuick
import Marblewick.Kit

// A note sheet over the window while `shown`, made anew each time it opens
// so that it starts from its own state and holding the keys while it
// stands; it closes through its owner, never by a click outside.
SheetPopup {}
