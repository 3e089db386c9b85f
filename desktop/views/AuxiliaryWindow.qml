import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Marblewick.Kit
import Marblewick.Ping
import Marblewick.Sheets
import Marblewick.History
import Marblewick.Teams
import Marblewick.Discovery
import Marblewick.Mirrors
import Marblewick.Import

// One of the auxiliary windows, opened by its id through the shell's
// window registry. A window for one note shows the placeholder while it
// has none; the views inside come with their own work.
ApplicationWindow {
    id: auxiliary
    property string windowId
    property bool resizable: false
    // "", "selected", "editingTags" or "editingWorkspaces".
    property string noteSource
    property string placeholderSymbol
    property string placeholderMessage
    readonly property string noteId: noteSource === "selected" ? stateView.selectedNoteId
                                   : noteSource === "editingTags" ? stateView.editingTagsForNoteId
                                   : noteSource === "editingWorkspaces" ? stateView.editingWorkspacesForNoteId
                                   : ""
    // The windows that work on the notebook say so while another program
    // holds it, instead of failing at their first step.
    readonly property bool needsNotebook: isDiscoveryWindow || isMirrorsWindow || isImportWindow || isNoteInfoWindow
                                          || hasNoteView
    readonly property string notebookHeldMessage: typeof stateView !== "undefined" ? stateView.databaseLockedMessage : ""
    readonly property bool notebookHeld: needsNotebook && notebookHeldMessage !== ""
    readonly property bool showsPlaceholder: !notebookHeld && noteSource !== "" && noteId === ""
    readonly property bool isPingWindow: windowId === "ping-notifications"
    readonly property bool isTeamsWindow: windowId === "teams"
    readonly property bool isDiscoveryWindow: windowId === "discovery"
    readonly property bool isMirrorsWindow: windowId === "mirrors"
    readonly property bool isImportWindow: windowId === "obsidian-import"
    readonly property bool isNoteInfoWindow: windowId === "note-info"
    // The Tags and Workspaces windows draw one note's picker, the Version
    // History window the note's versions.
    readonly property string labelKind: windowId === "tags" ? "tag" : windowId === "workspaces" ? "workspace" : ""
    readonly property bool isLabelWindow: labelKind !== ""
    readonly property bool isHistoryWindow: windowId === "version-history"
    readonly property bool hasNoteView: isLabelWindow || isHistoryWindow
    // Made once for each note the window is given, and owned by the window.
    property QtObject noteViewState: null
    property string noteViewNote: ""
    function renewNoteView() {
        if (!hasNoteView || noteId === "" || notebookHeld) return
        if (noteViewState !== null && noteViewNote === noteId) return
        if (isHistoryWindow && typeof historyViews === "undefined") return
        if (isLabelWindow && typeof labelViews === "undefined") return
        noteViewNote = noteId
        noteViewState = isHistoryWindow ? historyViews.newVersionHistory(noteId, auxiliary)
                                        : labelViews.newPicker(labelKind, noteId, auxiliary)
    }
    onNoteIdChanged: renewNoteView()
    // The ping window's state, made for this window and gone with it.
    property QtObject pingWindowState: null
    // The Teams window's, likewise.
    property QtObject teamsState: null
    // The Discover Files window's, likewise: its scan stops when it goes.
    property QtObject discoveryState: null
    // The File Mirrors window's, likewise.
    property QtObject mirrorsState: null
    // The Import from Obsidian window's wizard, likewise.
    property QtObject importState: null
    // The Note Info window's, following the selected note.
    property QtObject noteInfoState: null

    objectName: windowId
    color: Theme.colors.background
    flags: Qt.Window

    // Fixed at the size given, or growing from it.
    Component.onCompleted: {
        minimumWidth = width
        minimumHeight = height
        if (!resizable) {
            maximumWidth = width
            maximumHeight = height
        }
        if (isPingWindow) pingWindowState = pings.newWindowState(auxiliary)
        if (isTeamsWindow && typeof teamViews !== "undefined") teamsState = teamViews.newTeams(auxiliary)
        makeNotebookViews()
    }
    // Made once the notebook is this program's: at opening, or when it is
    // let go of elsewhere and opened here later.
    function makeNotebookViews() {
        if (notebookHeld) return
        if (isDiscoveryWindow && discoveryState === null && typeof discoveryViews !== "undefined")
            discoveryState = discoveryViews.newDiscovery(auxiliary)
        if (isMirrorsWindow && mirrorsState === null && typeof mirrorViews !== "undefined")
            mirrorsState = mirrorViews.newMirrors(auxiliary)
        if (isImportWindow && importState === null && typeof importViews !== "undefined")
            importState = importViews.newObsidianImport(auxiliary)
        if (isNoteInfoWindow && noteInfoState === null && typeof noteInfoViews !== "undefined")
            noteInfoState = noteInfoViews.newNoteInfo(auxiliary)
        renewNoteView()
    }
    onNotebookHeldChanged: makeNotebookViews()

    Loader {
        anchors.fill: parent
        // Only the loader that draws the window's view takes the keys.
        focus: auxiliary.isPingWindow
        active: auxiliary.pingWindowState !== null
        sourceComponent: PingWindowView { window: auxiliary.pingWindowState }
    }

    Loader {
        objectName: "teamsViewLoader"
        anchors.fill: parent
        focus: auxiliary.isTeamsWindow
        active: auxiliary.teamsState !== null
        sourceComponent: TeamsView {
            focus: true
            state: auxiliary.teamsState
        }
    }

    Loader {
        objectName: "discoveryViewLoader"
        anchors.fill: parent
        focus: auxiliary.isDiscoveryWindow
        active: auxiliary.discoveryState !== null
        sourceComponent: DiscoveryView {
            focus: true
            discovery: auxiliary.discoveryState
        }
    }

    Loader {
        objectName: "mirrorsViewLoader"
        anchors.fill: parent
        focus: auxiliary.isMirrorsWindow
        active: auxiliary.mirrorsState !== null
        sourceComponent: MirrorsView {
            focus: true
            mirrors: auxiliary.mirrorsState
        }
    }

    Loader {
        objectName: "importViewLoader"
        anchors.fill: parent
        focus: auxiliary.isImportWindow
        active: auxiliary.importState !== null
        sourceComponent: ObsidianImportSheet {
            focus: true
            wizard: auxiliary.importState
        }
    }

    Loader {
        id: noteInfoView
        objectName: "noteInfoViewLoader"
        anchors.fill: parent
        focus: auxiliary.isNoteInfoWindow
        active: auxiliary.noteInfoState !== null && auxiliary.noteInfoState.sheet !== null
                && !auxiliary.showsPlaceholder
        sourceComponent: NoteInfoSheet {
            objectName: "noteInfoSheet"
            focus: true
            sheet: auxiliary.noteInfoState ? auxiliary.noteInfoState.sheet : null
        }
    }

    // The application's Quit from every one of its windows, by the main
    // window's path: the open note's text is kept first, or the quit asks.
    Shortcut {
        sequences: [StandardKey.Quit]
        context: Qt.WindowShortcut
        onActivated: shell.requestQuit()
    }

    Loader {
        id: noteView
        objectName: "noteViewLoader"
        anchors.fill: parent
        focus: auxiliary.hasNoteView
        active: auxiliary.noteViewState !== null && !auxiliary.showsPlaceholder
        sourceComponent: auxiliary.isHistoryWindow ? historyView : labelPicker
    }
    Component {
        id: labelPicker
        LabelPickerSheet {
            focus: true
            picker: auxiliary.noteViewState
        }
    }
    Component {
        id: historyView
        VersionHistoryView {
            focus: true
            history: auxiliary.noteViewState
        }
    }
    // Shown again, the view reads the notebook again.
    onVisibleChanged: {
        if (!visible) return
        if (noteView.item && noteView.item.hasLoaded) noteView.item.load()
        if (teamsState !== null && teamsState.hasLoaded) teamsState.load()
        if (mirrorsState !== null) mirrorsState.appear()
        // The note as stored now; the first showing's load may still run.
        if (noteInfoState !== null) noteInfoState.refresh()
        if (noteInfoView.item && noteInfoView.item.extras && !noteInfoView.item.extras.isLoadingExtras)
            noteInfoView.item.loadExtras()
    }

    WindowPlaceholder {
        anchors.centerIn: parent
        visible: auxiliary.showsPlaceholder
        symbol: auxiliary.placeholderSymbol
        title: "No Note Selected"
        message: auxiliary.placeholderMessage
    }

    WindowPlaceholder {
        objectName: "notebookHeldPlaceholder"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        visible: auxiliary.notebookHeld
        symbol: "lock.circle"
        title: "The Notebook Is in Use"
        message: auxiliary.notebookHeldMessage
    }
}
