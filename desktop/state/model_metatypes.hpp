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

// MW_MODEL_METATYPES(X): X(type) once per model type Qt knows.
#define MW_MODEL_METATYPES(X)                \
  X(mw::models::Note)                        \
  X(mw::models::Directory)                   \
  X(mw::models::DisplayContent)              \
  X(mw::models::TreeItem)                    \
  X(mw::models::Tag)                         \
  X(mw::models::Workspace)                   \
  X(mw::models::NoteTagAssociation)          \
  X(mw::models::NoteWorkspaceAssociation)    \
  X(mw::models::WorkspaceDisplayItem)        \
  X(mw::models::SyncAllResult)               \
  X(mw::models::SyncDelta)                   \
  X(mw::models::NoteVersion)                 \
  X(mw::models::NoteVersionInfo)             \
  X(mw::models::VersionDiff)                 \
  X(mw::models::ConflictInfo)                \
  X(mw::models::ConflictResolution)          \
  X(mw::models::UpdateResult)                \
  X(mw::models::AuthState)                   \
  X(mw::models::Device)                      \
  X(mw::models::NoteMapping)                 \
  X(mw::models::FileMirror)                  \
  X(mw::models::MirrorSyncResult)            \
  X(mw::models::MirrorPathStatus)            \
  X(mw::models::MarblewickError)             \
  X(mw::models::ErrorLogEntry)               \
  X(std::vector<mw::models::Note>)           \
  X(std::vector<mw::models::TreeItem>)       \
  X(mw::models::Team)                        \
  X(mw::models::TeamMember)                  \
  X(mw::models::TeamWithMembers)             \
  X(mw::models::TeamInvitation)              \
  X(mw::models::InvitationAcceptResult)      \
  X(mw::models::SharedWorkspace)             \
  X(mw::models::RemotelyDeletedItem)         \
  X(mw::models::AppRelease)                  \
  X(mw::models::DeviceVersion)               \
  X(mw::models::UserSettings)                \
  X(mw::models::UserSettingsRecord)          \
  X(mw::models::DictationState)              \
  X(mw::models::ModelInfo)                   \
  X(mw::models::ModelDownloadProgress)       \
  X(mw::models::AppFormattingRule)           \
  X(mw::models::DictationSettings)           \
  X(mw::models::VaultInfo)                   \
  X(mw::models::ObsidianScanOptions)         \
  X(mw::models::ObsidianFile)                \
  X(mw::models::ObsidianImportOptions)       \
  X(mw::models::ImportError)                 \
  X(mw::models::ImportWarning)               \
  X(mw::models::ObsidianImportResult)        \
  X(mw::models::NotificationQuestion)        \
  X(mw::models::AgentNotification)           \
  X(mw::models::QueuedResponse)              \
  X(mw::models::OrphanedMappingInfo)         \
  X(mw::models::ReconciliationResult)        \
  X(mw::models::RegistrationError)           \
  X(mw::models::RegistrationResult)          \
  X(mw::models::EncryptionStatus)            \
  X(mw::models::KeyUsageStats)               \
  X(mw::models::CurrentUser)                 \
  X(mw::models::DaemonServiceStatus)         \
  X(std::vector<mw::models::Team>)           \
  X(std::vector<mw::models::TeamInvitation>) \
  X(std::vector<mw::models::AgentNotification>)

// Each is declared as Q_DECLARE_METATYPE declares it, with its registration
// compiled once, in model_metatypes.cpp: inline, it instantiated every
// model's metatype operations in each file that includes the application
// state (about 120 MB and a second apiece).
#define MW_DECLARE_MODEL_METATYPE(TYPE) \
  QT_BEGIN_NAMESPACE                    \
  template <>                           \
  struct QMetaTypeId<TYPE> {            \
    enum { Defined = 1 };               \
    static int qt_metatype_id();        \
  };                                    \
  QT_END_NAMESPACE
MW_MODEL_METATYPES(MW_DECLARE_MODEL_METATYPE)
#undef MW_DECLARE_MODEL_METATYPE
