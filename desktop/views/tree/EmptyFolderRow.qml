import QtQuick
import Marblewick.Tree

// Under an open folder that holds nothing.
FolderPlaceholderRow {
    objectName: "emptyFolderRow"
    text: "Empty"
}
