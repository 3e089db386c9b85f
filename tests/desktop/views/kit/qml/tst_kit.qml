import QtQuick
import QtTest
import Marblewick.Kit

Item {
    id: root
    width: 500
    height: 400

    Component {
        id: safeText
        SafeText { text: "<b>x</b>" }
    }
    Component {
        id: picker
        ThemePicker { width: 420 }
    }
    Component {
        id: secondWindow
        Window {
            visible: true
            width: 100; height: 100
            color: Theme.colors.background
            property color shown: Theme.colors.primary
        }
    }

    Component {
        id: lockedScreen
        DatabaseLockedView {
            width: 800; height: 500
            message: "The notebook is open in <b>marblewick</b> (pid 4242). " +
                     "Close it there, or wait until it is done, then try again; this line is long enough to wrap."
        }
    }
    Component {
        id: gallery
        Gallery { visible: false }
    }
    SignalSpy { id: retrySpy; signalName: "retry" }
    SignalSpy { id: quitSpy; signalName: "quit" }

    function rowOf(list, id) {
        for (var i = 0; i < list.children.length; ++i) {
            if (list.children[i].objectName === "themeRow_" + id) return list.children[i]
        }
        return null
    }
    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    TestCase {
        name: "kit"
        when: windowShown

        function init() { Theme.setTheme("dark") }

        function test_safeTextShowsMarkupAsWritten() {
            var text = createTemporaryObject(safeText, root)
            compare(text.textFormat, Text.PlainText)
            compare(text.text, "<b>x</b>")
            verify(text.implicitWidth > 0)
            // Plain "<b>x</b>" is wider than a bold "x" alone.
            var bold = Qt.createQmlObject('import QtQuick; Text { textFormat: Text.RichText; text: "<b>x</b>" }', root)
            verify(text.implicitWidth > bold.implicitWidth * 3)
            bold.destroy()
        }

        function test_pickerMarksTheChosenThemeAndAPickReachesEveryWindow() {
            Theme.setTheme("midnight")
            var list = createTemporaryObject(picker, root)
            waitForRendering(list)
            var ids = ["dark", "midnight", "forest"]
            for (var i = 0; i < ids.length; ++i) {
                var row = rowOf(list, ids[i])
                verify(row, ids[i])
                compare(row.isSelected, ids[i] === "midnight", ids[i])
                compare(childNamed(row, "selectedMark").visible, ids[i] === "midnight", ids[i])
            }
            compare(rowOf(list, "dark").themeLabel, "Dark")

            var other = createTemporaryObject(secondWindow, root)
            compare(other.color, Theme.colorsFor("midnight").background)
            mouseClick(rowOf(list, "forest"))
            compare(Theme.currentThemeId, "forest")
            verify(rowOf(list, "forest").isSelected)
            verify(!rowOf(list, "midnight").isSelected)
            compare(other.color, Theme.colorsFor("forest").background)
            compare(other.shown, Theme.colorsFor("forest").primary)
        }

        function test_lockedScreenKeysAndItsExplanation() {
            var screen = createTemporaryObject(lockedScreen, root)
            retrySpy.clear(); quitSpy.clear()
            retrySpy.target = screen; quitSpy.target = screen
            screen.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(retrySpy.count, 1)
            compare(quitSpy.count, 0)
            keyClick(Qt.Key_Escape)
            compare(quitSpy.count, 1)
            compare(retrySpy.count, 1)

            compare(childNamed(screen, "lockedTitle").text, "Marblewick is Already Open")
            var text = childNamed(screen, "lockedMessage")
            compare(text.textFormat, Text.PlainText)
            verify(text.width <= 400)
            verify(text.lineCount > 1, "a long explanation wraps")
            compare(childNamed(screen, "lockedQuit").width, 100)
            compare(childNamed(screen, "lockedRetry").width, 100)
            mouseClick(childNamed(screen, "lockedRetry"))
            compare(retrySpy.count, 2)

            // Once the notebook opens it is hidden, and the keys are the window's.
            screen.visible = false
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            compare(quitSpy.count, 1)
            compare(retrySpy.count, 2)
        }

        function test_galleryLoadsEveryComponent() {
            var window = createTemporaryObject(gallery, root)
            verify(window, "the gallery loads")
            compare(window.objectName, "kitGallery")
        }

        function test_hexColoursReadTagColours() {
            compare(HexColors.toHex(HexColors.fromHex("ebd255")), "#EBD255")
            compare(HexColors.fromHex("#FFF"), Qt.rgba(1, 1, 1, 1))
            compare(HexColors.contrastingText(HexColors.fromHex("fff")), Qt.rgba(0, 0, 0, 1))
            compare(HexColors.contrastingText(HexColors.fromHex("1B1B1B")), Qt.rgba(1, 1, 1, 1))
        }

        function test_rowsKeepTheirOwnColours() {
            var list = createTemporaryObject(picker, root)
            compare(rowOf(list, "forest").own.primary, Theme.colorsFor("forest").primary)
            Theme.setTheme("midnight")
            compare(rowOf(list, "forest").own.primary, Theme.colorsFor("forest").primary)
            compare(childNamed(rowOf(list, "dark"), "themeLabel").color, Theme.colorsFor("midnight").text)
        }
    }
}
