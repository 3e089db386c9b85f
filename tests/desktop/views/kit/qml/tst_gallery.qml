import QtQuick
import QtTest
import Marblewick.Kit

// The gallery as the kit's own tests load it: no "editorGallery" behind it.
Item {
    id: root
    width: 500
    height: 400

    Component {
        id: gallery
        Gallery {}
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
        name: "gallery"
        when: windowShown

        function test_theEditorPageOfABareGallerySaysNoNotebookIsOpen() {
            var window = createTemporaryObject(gallery, root)
            verify(window, "the gallery loads")
            var components = childNamed(window.contentItem, "galleryComponents")
            var editorPage = childNamed(window.contentItem, "galleryEditorPage")
            verify(components.visible, "the components come first")
            verify(!editorPage.visible)

            var tab = childNamed(window.contentItem, "galleryEditorTab")
            verify(tab)
            tryVerify(function() { return tab.width > 0 && tab.height > 0 })
            waitForRendering(window.contentItem)
            mouseClick(tab)
            tryVerify(function() { return editorPage.visible })
            verify(!components.visible)

            var sentence = childNamed(window.contentItem, "galleryNoNotebook")
            verify(sentence, "the page says why there is nothing to open")
            compare(sentence.text, "No notebook is open in this gallery.")
            verify(sentence.visible)
            compare(childNamed(window.contentItem, "galleryNoteId"), null, "no field for an id")
            compare(childNamed(window.contentItem, "galleryOpenNote"), null)
            compare(childNamed(window.contentItem, "galleryEditorLoader"), null)
        }
    }
}
