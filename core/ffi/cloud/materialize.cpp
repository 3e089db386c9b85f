// A cloud note made a local one. The look-up, the file and the record are
// one step on the notebook, so no other core call comes between the check
// for the id and the record's creation; the cloud hears of the path after,
// with the notebook let go.
//
// The file goes in the notes folder the daemon uses, named by the one namer
// of that folder: control characters in the name become "_" there as every
// other unsafe character does, and a name ending in ".md" keeps it.
//
// The ids and the name are checked before anything is written, so that a
// call the record would refuse leaves no file behind.
#include "core/ffi/cloud/materialize.hpp"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/cloud_body.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/note_files.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/notefiles/cloud_note_file.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/platform/sleeper.hpp"
#include "core/security/canonical_uuid.hpp"
#include "core/security/integrity.hpp"
#include "core/security/private_directory.hpp"
#include "core/security/safe_read.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi::cloud {
namespace {

namespace fs = std::filesystem;

// What the step on the notebook left: the record's id, the file, the
// device it is mapped for, and the text written; or, when the file there
// held an edit made here, the version it was made on (its sync base's)
// and nothing written.
struct MaterializedNote {
  std::string note_id;
  fs::path path;
  std::string device_id;
  std::string text;
  std::optional<std::int64_t> kept_edit_version;
};

// How the note's own file, found already there, met the cloud's text.
struct FoundFile {
  bool kept_edit = false;
  std::optional<sync::SyncBase> base;
};

// What the record would refuse, found before the file is written.
std::optional<FfiError> materialize_refusal(const CloudNoteFields& note) {
  if (auto id = security::validate_uuid(note.note_id); !id) return FfiError::from(id.error());
  if (auto directory = security::validate_uuid(note.directory_id); !directory) {
    return FfiError::from(directory.error());
  }
  if (auto name = local::validate_note_name(note.name); !name) return FfiError::from(name.error());
  return std::nullopt;
}

// The notes folder in the configuration directory, made with its parents.
std::expected<fs::path, FfiError> materialize_notes_folder(const MarblewickCore& core) {
  const auto& config_dir = core.paths().config_dir;
  if (!config_dir) {
    return std::unexpected(FfiError{FfiErrorKind::IoError, "cannot determine the configuration directory"});
  }
  if (auto made = notes_directory_io_error(security::create_private_directories(*config_dir)); !made) {
    return std::unexpected(std::move(made.error()));
  }
  auto folder = notes_folder::ensure_notes_folder(*config_dir);
  if (!folder) return std::unexpected(notes_directory_io_error(folder.error()));
  return std::move(*folder);
}

// A file of the note already there (one the daemon wrote, or one a key
// import finds again) takes the cloud's text only where it holds the text
// last synced there, as every cloud text does (take_cloud_body); an edit
// made here stays, to go up as this device's.
std::expected<notes_folder::CloudNoteFile, FfiError> write_materialized_file(
    MarblewickCore& core, local::LocalBackend& notebook, const fs::path& folder, const CloudNoteFields& note,
    const std::string& text, FoundFile& found) {
  bool rewriting = false;
  auto file = notes_folder::write_cloud_note_file(
      folder, note.note_id, note.name, text,
      {.ending = notes_folder::MdEnding::kept, .id_block = notes_folder::IdBlock::yaml_only},
      [&](const fs::path& path) { core.record_written_path(display_path(path)); },
      [&](const fs::path& path) -> Result<void> {
        rewriting = true;
        auto seen = security::read_to_string_no_follow(path);
        if (!seen) return std::unexpected(std::move(seen.error()));
        auto bases = core.sync_bases();
        if (!bases) return std::unexpected(std::move(bases.error()));
        auto taken = take_cloud_body(core, notebook, path, *seen,
                                     {.note_id = note.note_id, .content = note.content, .version = note.version_number},
                                     **bases);
        if (!taken) return std::unexpected(std::move(taken.error()));
        if (*taken == sync::LocalUpdate::Outcome::Refused) {
          return std::unexpected(Error::file_write(display_path(path) + ": changed by another program"));
        }
        if (*taken == sync::LocalUpdate::Outcome::KeptLocalEdit) {
          auto base = (*bases)->base_of(note.note_id);
          if (!base) return std::unexpected(std::move(base.error()));
          found = {.kept_edit = true, .base = *base};
          spdlog::info(
              "Keeping the text of {}: it changed here since its last sync, and goes up as this device's "
              "edit note_id={}",
              display_path(path), note.note_id);
        }
        return {};
      });
  if (!file) {
    return std::unexpected(rewriting ? note_file_update_error(file.error()) : note_file_write_error(file.error()));
  }
  return std::move(*file);
}

// None when the notebook holds the note already; nothing is then written.
std::expected<std::optional<MaterializedNote>, FfiError> materialize_on_notebook(MarblewickCore& core,
                                                                                local::LocalBackend& notebook,
                                                                                const CloudNoteFields& note) {
  // A look-up that fails counts as no note: the record's creation checks
  // the id again.
  if (local::fetch_note(notebook, note.note_id)) return std::nullopt;
  auto device = notebook.db().current_device_id();
  if (!device) {
    return std::unexpected(
        FfiError{FfiErrorKind::InvalidInput, "no device registered for cloud note materialization"});
  }
  if (auto refused = materialize_refusal(note)) return std::unexpected(std::move(*refused));
  auto folder = materialize_notes_folder(core);
  if (!folder) return std::unexpected(std::move(folder.error()));

  std::string text = minimal_frontmatter_fallback(
      FrontmatterInjector::inject_into_synced_body(
          note.content, InjectionOptions{.id = note.note_id, .include_id = true, .replace_existing_id = true}),
      note.note_id, note.content);
  FoundFile found;
  auto file = write_materialized_file(core, notebook, *folder, note, text, found);
  if (!file) return std::unexpected(std::move(file.error()));

  auto added = notebook.add_note_with_id(
      {.note_id = note.note_id, .directory_id = note.directory_id, .name = note.name});
  if (!added && added.error().kind() == ErrorKind::AlreadyExists) {
    spdlog::debug("Note already exists in database (concurrent creation), skipping note_id={}", note.note_id);
    if (file->created) {
      // Through the writer's removal, over the text written: what another
      // program put there since stays.
      auto removed = file_note::remove_seen_file(file->path, text, notebook.db().writer_seam());
      if (!removed) {
        spdlog::error(
            "Failed to clean up orphaned file after AlreadyExists - file may need manual removal note_id={} "
            "path={} error={}",
            note.note_id, display_path(file->path), removed.error().display());
      } else {
        if (!removed->written) {
          spdlog::warn("Left an orphaned file after AlreadyExists: another program wrote into it note_id={} path={}",
                       note.note_id, display_path(file->path));
        }
        for (const auto& copy : removed->kept_copies) {
          spdlog::warn("Another program's text in an orphaned file is kept note_id={} copy={}", note.note_id,
                       display_path(copy));
        }
      }
    }
    return std::nullopt;
  }
  if (!added) return std::unexpected(FfiError::from(added.error()));
  // The record starts at 1; a lower version from the cloud changes nothing.
  // A kept edit stands at the version it was made on, so that its push
  // meets what the cloud holds since (1 without a base: a conflict unless
  // the cloud holds only its first text).
  const std::int64_t version = found.kept_edit ? (found.base ? found.base->cloud_version : 1) : note.version_number;
  if (version > 1) {
    if (auto set = local::set_note_version_number(notebook, added->id, version); !set) {
      return std::unexpected(FfiError::from(set.error()));
    }
  }
  const std::string path = display_path(file->path);
  if (auto mapped = notebook.set_note_path({.device_id = *device, .note_id = added->id, .local_path = path});
      !mapped) {
    return std::unexpected(FfiError::from(mapped.error()));
  }
  return MaterializedNote{.note_id = std::move(added->id),
                          .path = std::move(file->path),
                          .device_id = std::move(*device),
                          .text = std::move(text),
                          .kept_edit_version = found.kept_edit ? std::optional(version) : std::nullopt};
}

}  // namespace

std::expected<bool, FfiError> materialize_cloud_note_body(MarblewickCore& core, const CloudNoteFields& note) {
  auto made = on_notebook(core, [&](local::LocalBackend& notebook) { return materialize_on_notebook(core, notebook, note); });
  if (!made) return std::unexpected(std::move(made.error()));
  if (!*made) return false;
  const MaterializedNote& local = **made;

  // The base the push and the pull compare with: the cloud's version and
  // the hash the push computes of the same text. A kept edit keeps the base
  // it was made on.
  if (!local.kept_edit_version) {
    record_note_sync_base(core, local.note_id, note.version_number,
                          sync::body_hash_of(local.text).value_or(security::compute_content_hash(local.text)));
  }
  {
    const ClientTurn client(core);
    if (client) {
      push_note_mapping(*client,
                        {.device_id = local.device_id, .note_id = local.note_id, .local_path = display_path(local.path)});
    }
  }
  spdlog::info("Materialized cloud note to local filesystem note_id={} path={}", note.note_id,
               display_path(local.path));
  return true;
}

}  // namespace mw::ffi::cloud

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> materialize_cloud_note(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                                   std::string name, std::string directory_id, std::string content,
                                                   std::int64_t version_number) {
  return CoreFuture::make(worker_pool(), [core, note = cloud::CloudNoteFields{.note_id = std::move(note_id),
                                                                             .name = std::move(name),
                                                                             .directory_id = std::move(directory_id),
                                                                             .content = std::move(content),
                                                                             .version_number = version_number}] {
    return outcome_of(cloud::materialize_cloud_note_body(*core, note));
  });
}

}  // namespace mw::ffi::bodies
