import QtQuick
import Marblewick.Tree

// Under an open folder whose children are being fetched.
FolderPlaceholderRow {
    objectName: "loadingFolderRow"
    text: "Loading..."
    showsSpinner: true
}
