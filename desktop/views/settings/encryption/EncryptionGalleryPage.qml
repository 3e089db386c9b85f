import QtQuick
import QtQuick.Controls
import Marblewick.Kit
import Marblewick.Settings

// The kit gallery's encryption page: the page over the notebook's own
// vault, in a stack as the settings show it, so the recovery-key pages
// push and pop as they do there.
Item {
    id: galleryPage
    // The encryption provider: the gallery's application state.
    property var provider: null

    StackView {
        id: stack
        objectName: "encryptionGalleryStack"
        anchors.fill: parent
        initialItem: EncryptionSettingsView {
            provider: galleryPage.provider
        }
    }
}
