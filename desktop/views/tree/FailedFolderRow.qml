import QtQuick
import Marblewick.Tree

// Under an open folder whose children could not be fetched; opening the
// folder again asks again.
FolderPlaceholderRow {
    objectName: "failedFolderRow"
    text: "Couldn't load"
}
