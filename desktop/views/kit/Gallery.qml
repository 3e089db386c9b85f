import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// Every component of the kit in one window, in the current theme: started
// with "--kit-gallery" to look at them, and by the tests that screenshot
// each theme. Its editor page opens a note of the notebook by its id when
// the application gives it "editorGallery".
Window {
    id: gallery
    objectName: "kitGallery"
    title: "Marblewick Kit"
    width: 1240
    height: 760
    visible: true
    color: Theme.colors.background

    // 1, 2 and 3 pick the themes, in the order the picker lists them.
    Shortcut { sequence: "1"; onActivated: Theme.setTheme("dark") }
    Shortcut { sequence: "2"; onActivated: Theme.setTheme("midnight") }
    Shortcut { sequence: "3"; onActivated: Theme.setTheme("forest") }

    component Heading: SafeText { color: Theme.colors.textSecondary; font.pixelSize: 13 }

    component PageButton: TabButton {
        id: pageButton
        width: implicitWidth
        leftPadding: 0
        rightPadding: 0
        contentItem: SafeText {
            text: pageButton.text
            font: Typography.headline
            color: pageButton.checked ? Theme.colors.text : Theme.colors.textSecondary
        }
        background: Rectangle {
            implicitHeight: 32
            color: "transparent"
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 2
                color: pageButton.checked ? Theme.colors.primary : "transparent"
            }
        }
    }

    Rectangle {
        objectName: "galleryBackground"
        anchors.fill: parent
        color: Theme.colors.background

        // A tag in the window's corner, where a screenshot finds it.
        Rectangle {
            id: tagPill
            objectName: "tagPill"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            width: 100
            height: 24
            radius: 12
            z: 1
            color: Theme.colors.primary
            SafeText {
                anchors.centerIn: parent
                text: "#urgent"
                color: Theme.colors.buttonText
                font.pixelSize: 12
            }
        }

        TabBar {
            id: pages
            objectName: "galleryPages"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: tagPill.left
            anchors.topMargin: 12
            anchors.leftMargin: 24
            anchors.rightMargin: 12
            spacing: 10
            background: Item {}

            PageButton { objectName: "galleryComponentsTab"; text: "Components" }
            PageButton { objectName: "galleryEditorTab"; text: "Editor" }
            PageButton { objectName: "galleryBugReportTab"; text: "Bug Report" }
            PageButton { objectName: "galleryAliasTab"; text: "Alias Sheet" }
            PageButton { objectName: "galleryNoteListTab"; text: "Note List" }
            PageButton { objectName: "galleryTreeTab"; text: "Tree" }
            PageButton { objectName: "galleryEncryptionTab"; text: "Encryption" }
            PageButton { objectName: "galleryFolderInfoTab"; text: "Folder Info" }
            PageButton { objectName: "galleryDuplicateIdTab"; text: "Duplicate Id" }
            PageButton { objectName: "galleryFileProblemsTab"; text: "File Problems" }
            PageButton { objectName: "galleryLabelsTab"; text: "Labels" }
            PageButton { objectName: "gallerySettingsTab"; text: "Settings" }
        }

        ScrollView {
            objectName: "galleryComponents"
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 0
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 16

                RowLayout {
                    spacing: 24
                    Layout.fillWidth: true

                    ColumnLayout {
                        spacing: 10
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 400

                        Heading { text: "Theme" }
                        ThemePicker { Layout.preferredWidth: 400 }
                        ThemePickerCompact {}

                        Heading { text: "Type" }
                        SafeText { text: "Title in Space Mono"; color: Theme.colors.text; font: Typography.largeTitle }
                        SafeText { text: "Headline in Inter"; color: Theme.colors.text; font: Typography.headline }
                        SafeText { text: "Body text in Inter, the size notes are read at."; color: Theme.colors.text; font: Typography.body }
                        SafeText { objectName: "monoSample"; text: "let code = \"monospace\"  // Space Mono"; color: Theme.colors.mdCode; font: Typography.code }
                    }

                    ColumnLayout {
                        spacing: 10
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 340

                        Heading { text: "Colours" }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: ["primary", "secondary", "background", "backgroundSecondary", "backgroundTertiary",
                                        "text", "textSecondary", "textTertiary", "success", "warning", "error", "border",
                                        "separator", "highlight", "buttonText", "textOnPrimary", "mdHeading", "mdBold",
                                        "mdItalic", "mdCode", "mdCodeBackground", "mdLink", "mdBlockquote", "mdListMarker",
                                        "mdCheckboxDone", "mdCheckboxTodo"]
                                delegate: Rectangle {
                                    required property string modelData
                                    width: 28; height: 28; radius: 4
                                    color: Theme.colors[modelData]
                                    border.width: 1
                                    border.color: Theme.colors.border
                                    HoverHandler { id: hover }
                                    SafeToolTip { visible: hover.hovered; text: parent.modelData }
                                }
                            }
                        }

                        Heading { text: "Tags in their own colours" }
                        Row {
                            spacing: 8
                            Repeater {
                                model: [{ name: "#design", hex: "5E5CE6" }, { name: "#bug", hex: "#F85149" },
                                        { name: "#idea", hex: "EBD255" }, { name: "#later", hex: "fff" }]
                                delegate: Rectangle {
                                    required property var modelData
                                    readonly property color fill: HexColors.fromHex(modelData.hex)
                                    implicitWidth: tagName.implicitWidth + 20
                                    implicitHeight: 24
                                    radius: 12
                                    color: fill
                                    SafeText {
                                        id: tagName
                                        anchors.centerIn: parent
                                        text: modelData.name
                                        color: HexColors.contrastingText(parent.fill)
                                        font.pixelSize: 12
                                    }
                                }
                            }
                        }

                        Heading { text: "Outside text, shown as it came" }
                        SafeText {
                            objectName: "plainSample"
                            text: "<b>x</b> <img src=\"https://example.invalid/x.png\">"
                            color: Theme.colors.text
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }

                        Heading { text: "Icons" }
                        Flow {
                            spacing: 10
                            Layout.fillWidth: true
                            Repeater {
                                model: ["moon.fill", "moon.stars.fill", "leaf.fill", "checkmark.circle.fill", "tag",
                                        "info.circle", "arrow.clockwise", "doc.text", "folder", "power"]
                                delegate: ThemeIcon { required property string modelData; symbol: modelData; size: 20; color: Theme.colors.primary }
                            }
                        }

                        Heading { text: "Sync and connection" }
                        Flow {
                            spacing: 16
                            Layout.fillWidth: true
                            SyncStatusIndicator { isOnline: false }
                            SyncStatusIndicator { isSyncing: true; currentSyncIndex: 3; totalSyncCount: 10 }
                            SyncStatusIndicator { pendingCount: 4 }
                            SyncStatusIndicator { pendingCount: 4; consecutiveSyncFailures: 2 }
                            SyncStatusIndicator { lastSyncTime: new Date() }
                            SyncStatusIndicator { lastSyncError: "timeout" }
                            ConnectionStatusBadge { isConnected: true }
                            ConnectionStatusBadge { isConnected: false }
                        }
                        UpdateSidebarButton { Layout.preferredWidth: 240; version: "1.4.0" }
                    }

                    ColumnLayout {
                        spacing: 10
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 400

                        Heading { text: "Dialog controls" }
                        Row {
                            spacing: 8
                            DialogButton { objectName: "galleryPrimary"; variant: "primary"; text: "Save" }
                            DialogButton { variant: "primary"; text: "Create"; enabled: false }
                            DialogButton { variant: "secondary"; text: "Cancel" }
                            DialogButton { variant: "secondary"; text: "Delete"; enabled: false }
                        }
                        Row {
                            spacing: 8
                            DialogTextField { width: 220; placeholderText: "Note name" }
                            DialogTextField { width: 172; text: "secret"; echoMode: TextInput.Password }
                        }
                        DialogTextArea {
                            Layout.preferredWidth: 400
                            minHeight: 64
                            text: "What happened, and what you expected instead."
                        }

                        Heading { text: "Details and settings" }
                        InfoRow {
                            Layout.preferredWidth: 400
                            label: "Path"
                            value: "/home/me/notes/projects/marblewick/desktop/release-plan.md"
                            isMonospace: true
                        }
                        InfoRow {
                            Layout.preferredWidth: 400
                            label: "Origin"
                            value: "Created on this laptop, then edited on the office desktop and synced over the weekend by both of them."
                        }
                        InfoRow { Layout.preferredWidth: 400; label: "Version"; value: "<b>x</b>" }
                        Row {
                            spacing: 8
                            SettingsIcon { systemName: "gearshape"; anchors.verticalCenter: parent.verticalCenter }
                            SafeText { text: "General"; color: Theme.colors.text; font: Typography.body }
                            SettingsIcon { systemName: "icloud"; anchors.verticalCenter: parent.verticalCenter }
                            SafeText { text: "Sync"; color: Theme.colors.text; font: Typography.body }
                        }

                        Heading { text: "Avatar" }
                        Row {
                            spacing: 12
                            AvatarImage {
                                objectName: "galleryAvatar"
                                loader: typeof avatarLoader !== "undefined" ? avatarLoader : null
                                email: "ada.lovelace@example.org"
                                size: 28
                            }
                            AvatarImage { objectName: "galleryAvatarNone"; email: ""; size: 28 }
                        }
                    }
                }

                Heading { text: "Placeholders" }
                Row {
                    spacing: 8
                    LoadingView { width: 280; height: 190; message: "Loading notes" }
                    EmptyStateView {
                        width: 280; height: 190
                        icon: "tray"
                        title: "No notes"
                        description: "Notes you create appear here."
                        actionTitle: "New Note"
                        onAction: function() {}
                        backgroundColor: Theme.colors.backgroundSecondary
                    }
                    EmptyStateView { width: 280; height: 190; imageName: "marblewick"; title: "Welcome" }
                    ErrorView { width: 280; height: 190; message: Errors.sentence("HTTP 503 from the server"); onRetry: function() {} }
                }
            }
        }

        // A note of the notebook in the editor screen, opened by its id,
        // until the main window shows the editor itself.
        Loader {
            id: editorPage
            objectName: "galleryEditorPage"
            // The kit's own tests load the gallery with no notebook behind it.
            readonly property bool hasNotebook: typeof editorGallery !== "undefined" && editorGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 1
            sourceComponent: hasNotebook ? notebookEditor : noNotebook
        }

        BugReportGalleryPage {
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 2
        }

        // A note's alias and its display preference, set through the sheet.
        Loader {
            objectName: "galleryAliasPage"
            readonly property bool hasNotebook: typeof aliasSheetGallery !== "undefined" && aliasSheetGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 3
            Component.onCompleted: {
                if (hasNotebook) setSource("qrc:/views/sheets/notes/NoteAliasSheetGalleryPage.qml", { host: aliasSheetGallery })
                else sourceComponent = noNotebook
            }
        }

        // The notes of the notebook in the note list, with its rows and the
        // rename sheet.
        Loader {
            objectName: "galleryNoteListPage"
            readonly property bool hasNotebook: typeof noteListGallery !== "undefined" && noteListGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 4
            Component.onCompleted: {
                if (hasNotebook) setSource("qrc:/views/tree/rows/NoteListGalleryPage.qml", { host: noteListGallery })
                else sourceComponent = noNotebook
            }
        }

        // The notebook's sidebar tree, with a sample notebook to add and a
        // filter to set.
        Loader {
            objectName: "galleryTreePage"
            readonly property bool hasNotebook: typeof treeGallery !== "undefined" && treeGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 5
            Component.onCompleted: {
                if (hasNotebook) setSource("qrc:/views/tree/TreeGalleryPage.qml", { host: treeGallery })
                else sourceComponent = noNotebook
            }
        }

        // The notebook's vault on the encryption page: set up, lock and
        // unlock, export, reset and import.
        Loader {
            objectName: "galleryEncryptionPage"
            readonly property bool hasNotebook: typeof encryptionGallery !== "undefined" && encryptionGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 6
            Component.onCompleted: {
                if (hasNotebook) setSource("qrc:/views/settings/encryption/EncryptionGalleryPage.qml", { provider: encryptionGallery })
                else sourceComponent = noNotebook
            }
        }

        // A folder of a sample notebook in the folder info sheet.
        Loader {
            objectName: "galleryFolderInfoPage"
            readonly property bool hasNotebook: typeof directoryInfoGallery !== "undefined" && directoryInfoGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 7
            Component.onCompleted: {
                if (hasNotebook) setSource("qrc:/views/sheets/files/DirectoryInfoGalleryPage.qml", { host: directoryInfoGallery })
                else sourceComponent = noNotebook
            }
        }

        // The sheets that report problems with tracked files, over sample
        // problems and a presenter that records what they ask.
        Loader {
            objectName: "galleryDuplicateIdPage"
            readonly property bool hasHost: typeof duplicateIdGallery !== "undefined" && duplicateIdGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 8
            Component.onCompleted: {
                if (hasHost) setSource("qrc:/views/sheets/files/DuplicateIdGalleryPage.qml", { host: duplicateIdGallery })
                else sourceComponent = noNotebook
            }
        }
        Loader {
            objectName: "galleryFileProblemsPage"
            readonly property bool hasHost: typeof fileProblemsGallery !== "undefined" && fileProblemsGallery !== null
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 9
            Component.onCompleted: {
                if (hasHost) setSource("qrc:/views/sheets/files/FileProblemsGalleryPage.qml", { host: fileProblemsGallery })
                else sourceComponent = noNotebook
            }
        }
        // Tag chips, workspace pills and the filter menus over sample labels.
        Loader {
            objectName: "galleryLabelsPage"
            anchors.top: pages.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            anchors.topMargin: 12
            visible: pages.currentIndex === 10
            source: "qrc:/views/sheets/labels/LabelsGalleryPage.qml"
        }
        // The settings screen over the notebook and this user's account,
        // pushing the teams, ping and conflict views as it does.
        Loader {
            objectName: "gallerySettingsPage"
            readonly property bool hasNotebook: typeof settingsScreenGallery !== "undefined" && settingsScreenGallery !== null
            anchors.top: pages.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.topMargin: 12
            width: 480
            visible: pages.currentIndex === 11
            // Made when first shown: the screen loads its account then.
            property bool made: false
            onVisibleChanged: {
                if (!visible || made) return
                made = true
                if (hasNotebook) {
                    setSource("qrc:/views/settings/screen/SettingsScreenGalleryPage.qml", {
                        host: settingsScreenGallery,
                        teamViews: typeof teamViews !== "undefined" ? teamViews : null,
                        pingSettings: typeof pings !== "undefined" && pings ? pings.settings : null,
                        historyViews: typeof historyViews !== "undefined" ? historyViews : null,
                        encryptionProvider: typeof encryptionGallery !== "undefined" ? encryptionGallery : null
                    })
                } else {
                    sourceComponent = noNotebook
                }
            }
        }
    }

    Component {
        id: noNotebook
        Item {
            SafeText {
                objectName: "galleryNoNotebook"
                text: "No notebook is open in this gallery."
                color: Theme.colors.textSecondary
                font: Typography.body
            }
        }
    }

    Component {
        id: notebookEditor
        ColumnLayout {
            id: editorControls
            spacing: 10

            function openNote() { editorGallery.open(noteId.text) }

            RowLayout {
                spacing: 8
                DialogTextField {
                    id: noteId
                    objectName: "galleryNoteId"
                    Layout.preferredWidth: 380
                    placeholderText: "Note id"
                    onAccepted: editorControls.openNote()
                }
                DialogButton {
                    objectName: "galleryOpenNote"
                    variant: "primary"
                    text: "Open"
                    onClicked: editorControls.openNote()
                }
            }
            SafeText {
                objectName: "galleryEditorStatus"
                Layout.fillWidth: true
                visible: text !== ""
                text: editorGallery.status
                color: Theme.colors.textSecondary
                font: Typography.body
                wrapMode: Text.Wrap
            }
            Loader {
                id: screen
                objectName: "galleryEditorLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true

                // Each controller gets a screen of its own: the one before is
                // destroyed first, and asks its controller to close.
                function follow() {
                    source = ""
                    if (editorGallery.editor) {
                        setSource("qrc:/views/editor/NoteEditorScreen.qml", { controller: editorGallery.editor })
                    }
                }
                Connections {
                    target: editorGallery
                    function onEditorChanged() { screen.follow() }
                }
                Component.onCompleted: follow()
            }
            // The gallery's stand-in for the sheet a note action opens (the
            // gallery has no notebook to open it on): its name, for the note
            // it was asked for.
            AlertDialog {
                objectName: "galleryStandInSheet"
                title: editorGallery.standInTitle
                visible: editorGallery.standInTitle !== ""
                onClosed: editorGallery.close_stand_in()
                ColumnLayout {
                    spacing: 8
                    SafeText {
                        objectName: "galleryStandInNote"
                        text: editorGallery.standInNote
                        color: Theme.colors.text
                        font: Typography.headline
                    }
                    SafeText {
                        text: "In the application this opens for the note; the gallery shows only the kit."
                        color: Theme.colors.textSecondary
                        font: Typography.body
                    }
                }
                footer: DialogButtonBox {
                    background: null
                    DialogButton {
                        objectName: "galleryStandInClose"
                        text: "Close"
                        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    }
                }
            }
        }
    }
}
