#pragma once

// The notebook models as Qt metatypes, so that values travel in queued
// signals and QVariants. The models themselves know nothing of Qt; this is
// the one place the application state names them to it.
//
// Error and log texts inside them are plain text: views show them with
// Text.PlainText.

#include <QMetaType>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/mirror.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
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
