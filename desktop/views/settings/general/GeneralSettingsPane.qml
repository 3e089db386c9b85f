import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The General pane: background sync, the menu-bar icon, the editor's
// defaults and the Obsidian import. Everything it shows and does goes
// through `controller`; the pane stack calls the controller's appear().
Item {
    id: pane
    objectName: "generalSettingsPane"

    property var controller: null

    implicitWidth: 480
    // All of it: a host may scroll it together with what it shows below.
    implicitHeight: column.implicitHeight + 32

    component Section: ColumnLayout {
        id: section
        property string title: ""
        default property alias rows: sectionColumn.data
        Layout.fillWidth: true
        spacing: 4
        SafeText {
            text: section.title
            color: Theme.colors.textSecondary
            font: Typography.caption
            Layout.leftMargin: 12
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: sectionColumn.implicitHeight + 16
            radius: 10
            color: Theme.colors.backgroundSecondary
            ColumnLayout {
                id: sectionColumn
                anchors.fill: parent
                anchors.margins: 8
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
            }
        }
    }

    component Dot: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
    }

    // A switch whose state follows the controller even after a click.
    component BoundSwitch: Switch {
        id: toggle
        property bool value: false
        signal userToggled(bool checked)
        checked: value
        onValueChanged: checked = value
        onToggled: {
            userToggled(checked)
            checked = Qt.binding(function() { return toggle.value })
        }
        Layout.fillWidth: true
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16

            Section {
                title: "System"

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    BoundSwitch {
                        objectName: "runInBackgroundSwitch"
                        text: "Run in Background"
                        value: pane.controller ? pane.controller.backgroundSyncEnabled : false
                        enabled: pane.controller !== null && !pane.controller.isOperationInProgress
                        onUserToggled: function(checked) { pane.controller.userToggledBackgroundSync(checked) }
                    }
                    SettingsCaption {
                        text: "Run Marblewick at login to keep notes synced even when the app is closed."
                    }
                    RowLayout {
                        objectName: "daemonStatusRow"
                        readonly property string kind: pane.controller ? pane.controller.statusKind : ""
                        visible: kind !== ""
                        spacing: 4
                        BusyIndicator {
                            visible: parent.kind === "updating"
                            running: visible
                            implicitWidth: 14
                            implicitHeight: 14
                        }
                        Dot {
                            visible: parent.kind !== "updating"
                            color: parent.kind === "error" ? Theme.colors.error
                                 : parent.kind === "running" ? Theme.colors.success : Theme.colors.warning
                        }
                        SettingsCaption {
                            objectName: "daemonStatusText"
                            text: pane.controller ? pane.controller.statusText : ""
                        }
                    }
                    Button {
                        objectName: "restartBackgroundSyncButton"
                        visible: pane.controller !== null && pane.controller.showRestartButton
                        text: "Restart Background Sync"
                        flat: true
                        palette.buttonText: Theme.colors.primary
                        onClicked: pane.controller.restartBackgroundSync()
                    }
                    SettingsCaption {
                        objectName: "daemonRepairNotice"
                        visible: text !== ""
                        text: pane.controller ? pane.controller.repairNotice : ""
                    }
                    SettingsCaption {
                        objectName: "daemonBinaryText"
                        visible: text !== ""
                        text: pane.controller ? pane.controller.daemonBinaryText : ""
                        wrapMode: Text.WrapAnywhere
                    }
                }
                BoundSwitch {
                    objectName: "showMenuBarIconSwitch"
                    text: "Show Tray Icon"
                    value: pane.controller ? pane.controller.showMenuBarIcon : true
                    enabled: pane.controller !== null
                    onUserToggled: function(checked) { pane.controller.showMenuBarIcon = checked }
                }
            }

            Section {
                title: "Editor"

                RowLayout {
                    Layout.fillWidth: true
                    SafeText {
                        text: "Default View"
                        color: Theme.colors.text
                        font: Typography.body
                        Layout.fillWidth: true
                    }
                    ButtonGroup { id: defaultViewGroup }
                    Repeater {
                        model: [{ label: "Raw", raw: true }, { label: "Rendered", raw: false }]
                        delegate: Button {
                            id: viewButton
                            required property var modelData
                            objectName: "defaultView" + modelData.label
                            text: modelData.label
                            checkable: true
                            ButtonGroup.group: defaultViewGroup
                            checked: pane.controller !== null && pane.controller.defaultRawSourceMode === modelData.raw
                            // The style draws a checked button much as an
                            // unchecked one here: the choice shows filled.
                            background: Rectangle {
                                objectName: "defaultViewFill"
                                implicitWidth: 72
                                implicitHeight: 26
                                radius: 4
                                color: viewButton.checked ? Theme.colors.primary : Theme.colors.backgroundTertiary
                                border.color: viewButton.checked ? Theme.colors.primary : Theme.colors.border
                            }
                            contentItem: SafeText {
                                text: viewButton.text
                                font: viewButton.font
                                color: viewButton.checked ? Theme.colors.buttonText : Theme.colors.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            Accessible.checked: checked
                            onClicked: {
                                pane.controller.defaultRawSourceMode = modelData.raw
                                checked = Qt.binding(function() {
                                    return pane.controller !== null && pane.controller.defaultRawSourceMode === modelData.raw
                                })
                            }
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    BoundSwitch {
                        objectName: "autosaveSwitch"
                        text: "Auto-save"
                        value: pane.controller ? pane.controller.autosaveEnabled : true
                        enabled: pane.controller !== null
                        onUserToggled: function(checked) { pane.controller.autosaveEnabled = checked }
                    }
                    SettingsCaption {
                        text: "Automatically save after a period of inactivity."
                    }
                }
                RowLayout {
                    objectName: "saveAfterRow"
                    visible: pane.controller !== null && pane.controller.autosaveEnabled
                    Layout.fillWidth: true
                    SafeText {
                        text: "Save after"
                        color: Theme.colors.text
                        font: Typography.body
                        Layout.fillWidth: true
                    }
                    ComboBox {
                        objectName: "saveAfterPicker"
                        model: pane.controller ? pane.controller.autosaveDurationOptions : []
                        textRole: "label"
                        valueRole: "seconds"
                        currentIndex: pane.controller ? pane.controller.autosaveDurationIndex : -1
                        onActivated: function(index) {
                            pane.controller.autosaveDuration = model[index].seconds
                            currentIndex = Qt.binding(function() {
                                return pane.controller ? pane.controller.autosaveDurationIndex : -1
                            })
                        }
                    }
                }
            }

            Section {
                title: "Import"

                AbstractButton {
                    id: importButton
                    objectName: "importFromObsidianButton"
                    text: "Import from Obsidian..."
                    enabled: pane.controller !== null
                    onClicked: pane.controller.openObsidianImport()
                    contentItem: RowLayout {
                        spacing: 6
                        ThemeIcon {
                            symbol: "arrow.down.doc"
                            size: Math.round(Typography.body.pixelSize)
                            color: Theme.colors.primary
                            Accessible.ignored: true
                        }
                        SafeText {
                            text: importButton.text
                            color: Theme.colors.primary
                            font: Typography.body
                        }
                    }
                }
                SettingsCaption {
                    text: "Import notes from an existing Obsidian vault."
                }
            }
        }
    }

    MessageAlert {
        id: errorAlert
        objectName: "generalErrorAlert"
        title: "Error"
        shown: pane.controller !== null && pane.controller.showErrorAlert
        message: pane.controller ? pane.controller.alertMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { pane.controller.dismissErrorAlert() } }
        ]
        onClosed: if (pane.controller) pane.controller.dismissErrorAlert()
    }
}
