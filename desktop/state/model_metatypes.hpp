#pragma once

// The models as Qt metatypes, so that values travel in queued
// signals and QVariants. The models themselves know nothing of Qt; this is
// the one place the application state names them to it.
//
// Error and log texts inside them are plain text: views show them with
// Text.PlainText.

#include <QMetaType>
#include <vector>

#include "desktop/models/agent_notifications.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/mirror.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/obsidian_import.hpp"
#include "desktop/models/releases.hpp"
#include "desktop/models/status.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/models/user_settings.hpp"
#include "desktop/models/versions.hpp"

Q_DECLARE_METATYPE(mw::models::Note)
Q_DECLARE_METATYPE(mw::models::Directory)
Q_DECLARE_METATYPE(mw::models::DisplayContent)
Q_DECLARE_METATYPE(mw::models::TreeItem)
Q_DECLARE_METATYPE(mw::models::Tag)
Q_DECLARE_METATYPE(mw::models::Workspace)
Q_DECLARE_METATYPE(mw::models::NoteTagAssociation)
Q_DECLARE_METATYPE(mw::models::NoteWorkspaceAssociation)
Q_DECLARE_METATYPE(mw::models::WorkspaceDisplayItem)
Q_DECLARE_METATYPE(mw::models::SyncAllResult)
Q_DECLARE_METATYPE(mw::models::SyncDelta)
Q_DECLARE_METATYPE(mw::models::NoteVersion)
Q_DECLARE_METATYPE(mw::models::NoteVersionInfo)
Q_DECLARE_METATYPE(mw::models::VersionDiff)
Q_DECLARE_METATYPE(mw::models::ConflictInfo)
Q_DECLARE_METATYPE(mw::models::ConflictResolution)
Q_DECLARE_METATYPE(mw::models::UpdateResult)
Q_DECLARE_METATYPE(mw::models::AuthState)
Q_DECLARE_METATYPE(mw::models::Device)
Q_DECLARE_METATYPE(mw::models::NoteMapping)
Q_DECLARE_METATYPE(mw::models::FileMirror)
Q_DECLARE_METATYPE(mw::models::MirrorSyncResult)
Q_DECLARE_METATYPE(mw::models::MirrorPathStatus)
Q_DECLARE_METATYPE(mw::models::MarblewickError)
Q_DECLARE_METATYPE(mw::models::ErrorLogEntry)
Q_DECLARE_METATYPE(std::vector<mw::models::Note>)
Q_DECLARE_METATYPE(std::vector<mw::models::TreeItem>)
Q_DECLARE_METATYPE(mw::models::Team)
Q_DECLARE_METATYPE(mw::models::TeamMember)
Q_DECLARE_METATYPE(mw::models::TeamWithMembers)
Q_DECLARE_METATYPE(mw::models::TeamInvitation)
Q_DECLARE_METATYPE(mw::models::InvitationAcceptResult)
Q_DECLARE_METATYPE(mw::models::SharedWorkspace)
Q_DECLARE_METATYPE(mw::models::RemotelyDeletedItem)
Q_DECLARE_METATYPE(mw::models::AppRelease)
Q_DECLARE_METATYPE(mw::models::DeviceVersion)
Q_DECLARE_METATYPE(mw::models::UserSettings)
Q_DECLARE_METATYPE(mw::models::UserSettingsRecord)
Q_DECLARE_METATYPE(mw::models::DictationState)
Q_DECLARE_METATYPE(mw::models::ModelInfo)
Q_DECLARE_METATYPE(mw::models::ModelDownloadProgress)
Q_DECLARE_METATYPE(mw::models::AppFormattingRule)
Q_DECLARE_METATYPE(mw::models::DictationSettings)
Q_DECLARE_METATYPE(mw::models::VaultInfo)
Q_DECLARE_METATYPE(mw::models::ObsidianScanOptions)
Q_DECLARE_METATYPE(mw::models::ObsidianFile)
Q_DECLARE_METATYPE(mw::models::ObsidianImportOptions)
Q_DECLARE_METATYPE(mw::models::ImportError)
Q_DECLARE_METATYPE(mw::models::ImportWarning)
Q_DECLARE_METATYPE(mw::models::ObsidianImportResult)
Q_DECLARE_METATYPE(mw::models::NotificationQuestion)
Q_DECLARE_METATYPE(mw::models::AgentNotification)
Q_DECLARE_METATYPE(mw::models::QueuedResponse)
Q_DECLARE_METATYPE(mw::models::OrphanedMappingInfo)
Q_DECLARE_METATYPE(mw::models::ReconciliationResult)
Q_DECLARE_METATYPE(mw::models::RegistrationError)
Q_DECLARE_METATYPE(mw::models::RegistrationResult)
Q_DECLARE_METATYPE(mw::models::EncryptionStatus)
Q_DECLARE_METATYPE(mw::models::KeyUsageStats)
Q_DECLARE_METATYPE(mw::models::CurrentUser)
Q_DECLARE_METATYPE(mw::models::DaemonServiceStatus)
Q_DECLARE_METATYPE(std::vector<mw::models::Team>)
Q_DECLARE_METATYPE(std::vector<mw::models::TeamInvitation>)
Q_DECLARE_METATYPE(std::vector<mw::models::AgentNotification>)
