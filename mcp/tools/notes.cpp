// The note tools: listing and reading notes, creating, editing and deleting
// them, and the row-only changes (name, directory, alias, pin).

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/data/json/json.hpp"
#include "core/error/os_error.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "core/local/store/note_deletions.hpp"
#include "core/notefiles/note_service.hpp"
#include "core/security/validation.hpp"
#include "mcp/tools/lookups.hpp"
#include "mcp/tools/note_listing_answer.hpp"
#include "mcp/tools/tool_groups.hpp"
#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

namespace {

// Counted in characters through exceeds_character_limit, while max_content_length is compared with
// a byte count. Names and aliases share this bound.
constexpr std::size_t max_name_length = 255;
constexpr std::size_t max_content_length = 5'242'880;
// A listing walks at most this many levels below its start (the start is
// level 0) and answers at most `max_listed` notes.
constexpr unsigned max_depth = 100;
// With exactly 10,000 notes under the start the listing is complete and has no notice. With 10,001
// the first 10,000 are answered and the extra row, read past the limit, only shows that something
// was left out.
constexpr std::size_t max_listed = 10'000;
// Said after a listing cut at `max_listed`, beside the answer, whose text
// clients parse as it stands: by where the first note left out lies.
constexpr std::string_view cut_below_notice =
    "Listed the first 10,000 notes; more are below this directory. List a subdirectory (directory_id, from "
    "list_directories) to reach the rest.";
// Used when the first note left out lies in the listed directory itself. Choosing a subdirectory
// would not reach it, so unlike the other notice this one gives no such advice.
constexpr std::string_view cut_here_notice = "Listed the first 10,000 notes; this directory holds more.";
// Both notices spell the number out as text, so changing the bound without rewording them stops
// the build here.
static_assert(max_listed == 10'000, "the notices name the bound");

// Without a directory_id the walk starts at the notebook's root. The recursive field is marked
// defaulted, so a request that leaves it out lists subdirectories too.
struct ListNotesParams {
  std::optional<std::string> directory_id;
  bool recursive = true;
};
MW_RECORD(ListNotesParams, MW_FIELD(directory_id), MW_FIELD(recursive, json::defaulted));

struct ReadNoteParams {
  std::string note_id;
};
MW_RECORD(ReadNoteParams, MW_FIELD(note_id));

struct GetNoteParams {
  std::string note_id;
};
MW_RECORD(GetNoteParams, MW_FIELD(note_id));

struct CreateNoteParams {
  std::string name;
  std::optional<std::string> directory_id;
  std::optional<std::string> content;
};
MW_RECORD(CreateNoteParams, MW_FIELD(name), MW_FIELD(directory_id), MW_FIELD(content));

// When expected_version is absent, the text is saved over the stored version. When present, it
// names the version the client's text was based on and must be at least 1.
struct EditNoteParams {
  std::string note_id;
  std::string content;
  std::optional<std::int64_t> expected_version;
};
MW_RECORD(EditNoteParams, MW_FIELD(note_id), MW_FIELD(content), MW_FIELD(expected_version));

struct DeleteNoteParams {
  std::string note_id;
};
MW_RECORD(DeleteNoteParams, MW_FIELD(note_id));

struct RenameNoteParams {
  std::string note_id;
  std::string name;
};
MW_RECORD(RenameNoteParams, MW_FIELD(note_id), MW_FIELD(name));

struct MoveNoteParams {
  std::string note_id;
  std::string directory_id;
};
MW_RECORD(MoveNoteParams, MW_FIELD(note_id), MW_FIELD(directory_id));

// An alias that is left out is a valid request: it reaches the backend as no value and is answered
// as null. An empty string is refused instead, so it cannot stand for "no alias".
struct SetNoteAliasParams {
  std::string note_id;
  std::optional<std::string> alias;
};
MW_RECORD(SetNoteAliasParams, MW_FIELD(note_id), MW_FIELD(alias, json::defaulted));

// The request carries no wanted state, so a client learns the resulting one from is_pinned in the
// answer.
struct TogglePinParams {
  std::string note_id;
};
MW_RECORD(TogglePinParams, MW_FIELD(note_id));

// ---- shared checks -----------------------------------------------------------

McpResult<void> check_note_name(const std::string& name) {
  // A name of 255 characters passes and one of 256 is refused, however many bytes either takes.
  // Names within the bound still have to pass validate_name.
  if (name.empty() || security::exceeds_character_limit(name, max_name_length)) {
    return std::unexpected(McpError::invalid_params(fmt::format("Note name must be 1-{} characters", max_name_length)));
  }
  return validate_name(name);
}

// Size is tested before the text is scanned, so an oversized text is refused without reading
// through it. Exactly 5,242,880 bytes pass, one more does not, and empty content is within the
// size bound.
McpResult<void> check_content(const std::string& content) {
  if (content.size() > max_content_length) {
    return std::unexpected(McpError::invalid_params(
        fmt::format("Content too large: {} bytes (max {} bytes)", content.size(), max_content_length)));
  }
  // Checked here, before any block is put in front, so the offset named is
  // one in the text the client sent.
  if (auto fault = security::note_text_fault(content)) {
    return std::unexpected(McpError::invalid_params("note content " + *fault));
  }
  return {};
}

// ---- reading -----------------------------------------------------------------

ToolResult list_notes(ServerState& state, const json::RawValue& arguments) {
  // The handlers here share one order: decode the arguments, check them, then enter with_database.
  // A malformed request is therefore turned away before the database is taken.
  auto params = decode_arguments<ListNotesParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (params->directory_id) {
    if (auto valid = validate_id(*params->directory_id, "directory_id"); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
  }
  // Depth first, a directory's own notes before those of its children;
  // the list stops once full, and a notice beside it says so.
  // The answer is written as the rows are read, under the lock: one copy
  // of each value, straight into the answer.
  auto listed = with_database(state, [&](ServerState::Guard& db) {
    // The root's id comes from the backend, so the default start can only be settled inside the
    // callback, while the guard is held. The memo is reached through the same guard.
    const std::string start = params->directory_id ? *params->directory_id : db.backend().root_id();
    return listed_notes_answer(db.backend(), start, params->recursive, max_depth, max_listed, &db.listing_memo());
  });
  if (!listed) return std::unexpected(std::move(listed.error()));
  // A cut listing is still a successful answer. The notice is set beside it and not in its text,
  // which stays a plain array that clients can parse.
  if (listed->cut != ListingCut::none) {
    listed->answer.set_notice(std::string(listed->cut == ListingCut::in_start ? cut_here_notice : cut_below_notice));
  }
  // The answer is a member of a local result, which a plain return would copy. The explicit move
  // avoids duplicating a text that may hold thousands of rows.
  return std::move(listed->answer);
}

ToolResult read_note(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<ReadNoteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  auto id = validate_id(params->note_id, "note_id");
  if (!id) return std::unexpected(std::move(id.error()));
  // Texts other programs saved into the note's file, kept beside it by
  // this process or another, are named with every answer about the note.
  std::vector<std::filesystem::path> beside;
  // The note and the paths kept beside it are read in one callback, so both come from the same
  // hold on the database. The paths leave through the captured vector because the callback's
  // result is the note itself, and the vector stays empty when the note could not be read.
  auto read = with_database(state, [&](ServerState::Guard& db) {
    auto got = found(local::fetch_note_and_content(db.backend(), *id), "note", *id);
    if (got) beside = std::move(kept_beside_notes(db.backend(), got->note.id)[got->note.id]);
    return got;
  });
  // After this check the lock is no longer needed: the note, its content and the paths are held
  // here by value, and the answer is written from them.
  if (!read) return std::unexpected(std::move(read.error()));
  // The text goes into the envelope as it was read, without a document's
  // copy of it.
  const std::size_t size = read->content.size() + read->content.size() / 16 + 512;
  // The answer is described twice, once as direct writing and once as a document, and the two must
  // agree. A field added to one has to be added to the other. The writer puts its keys in
  // alphabetical order because nlohmann::json sorts object keys by default; another order would
  // make the two texts differ.
  auto out = written_answer(
      std::move(*read),
      [](json::PrettyWriter& out, const local::NoteAndContent& read) {
        out.begin_object();
        out.plain_key("alias");
        if (read.note.alias) {
          out.string(*read.note.alias);
        } else {
          out.null();
        }
        out.plain_key("content");
        out.string(read.content);
        out.plain_key("id");
        out.string(read.note.id);
        out.plain_key("name");
        out.string(read.note.name);
        out.plain_key("version");
        out.integer(read.note.version_number);
        out.end_object();
      },
      [](const local::NoteAndContent& read) {
        return nlohmann::json{
            {"alias", or_null(read.note.alias)},
            {"content", read.content},
            {"id", read.note.id},
            {"name", read.note.name},
            {"version", read.note.version_number},
        };
      },
      size);
  // Added after the note's own answer is complete, so the kept copies are told apart from its
  // fields. The empty second argument is where edit_note passes copies made by its save; reading
  // makes none.
  tell_kept_copies(out, {}, beside);
  return out;
}

// Serves both tags and workspaces: whatever the label type, it needs an id, a name and an optional
// color.
template <class Label>
nlohmann::json label_objects(const std::vector<Label>& labels) {
  // Starts as an explicit array, because a default json value is null and a note without labels
  // would then be answered with null and not [].
  nlohmann::json out = nlohmann::json::array();
  for (const Label& label : labels)
    out.push_back({{"color", or_null(label.color)}, {"id", label.id}, {"name", label.name}});
  return out;
}

ToolResult get_note(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<GetNoteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto valid = validate_id(params->note_id, "note_id"); !valid) return std::unexpected(std::move(valid.error()));
  // Gathers the three reads into one value that owns its data, so the answer can be built after
  // the database is released.
  struct Read {
    Note note;
    std::vector<TagData> tags;
    std::vector<WorkspaceData> workspaces;
  };
  auto read = with_database(state, [&](ServerState::Guard& db) -> Result<Read> {
    // The note is looked up first, so an unknown id is reported as such before its labels are
    // asked for. If either label read fails, the whole call fails; no answer with part of the
    // labels is given.
    auto note = existing_note(db.backend(), params->note_id);
    if (!note) return std::unexpected(std::move(note.error()));
    auto tags = db.backend().fetch_note_tags({.note_id = params->note_id});
    if (!tags) return std::unexpected(std::move(tags.error()));
    auto workspaces = db.backend().fetch_note_workspaces({.note_id = params->note_id});
    if (!workspaces) return std::unexpected(std::move(workspaces.error()));
    return Read{std::move(*note), std::move(*tags), std::move(*workspaces)};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  const Note& note = read->note;
  // Describes the note without its content, which read_note gives. Both use the same version
  // number, which a client can pass to edit_note as expected_version.
  return answer({
      {"alias", or_null(note.alias)},
      {"created_at", note.created_at},
      {"directory_id", note.directory_id},
      {"id", note.id},
      {"is_pinned", note.is_pinned},
      {"name", note.name},
      {"origin", std::string(display_name(note.origin))},
      {"tags", label_objects(read->tags)},
      {"updated_at", note.updated_at},
      {"version", note.version_number},
      {"workspaces", label_objects(read->workspaces)},
  });
}

// ---- writing -----------------------------------------------------------------

ToolResult create_note(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<CreateNoteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  // The name, the content and the directory id are checked before anything is stored, so a refusal
  // at this stage leaves no half-made note behind.
  if (auto valid = check_note_name(params->name); !valid) return std::unexpected(std::move(valid.error()));
  if (params->content) {
    if (auto valid = check_content(*params->content); !valid) return std::unexpected(std::move(valid.error()));
  }
  if (params->directory_id) {
    if (auto valid = validate_id(*params->directory_id, "directory_id"); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
  }
  auto created = with_database(state, [&](ServerState::Guard& db) -> Result<local::CreatedNote> {
    const std::string directory = params->directory_id ? *params->directory_id : db.backend().root_id();
    // Asked in the same callback as the creation, so the directory found here is the one the note
    // goes into, with no release of the guard between the two.
    if (auto exists = require_directory(db.backend(), directory); !exists) {
      return std::unexpected(std::move(exists.error()));
    }
    // Absent content and an empty string both create an empty note.
    return local::create_note_with_file(db.backend(), directory, params->name, params->content.value_or(""));
  });
  if (!created) return std::unexpected(std::move(created.error()));
  nlohmann::json out = {
      {"created_at", created->note.created_at},
      {"directory_id", created->note.directory_id},
      {"id", created->note.id},
      {"name", created->note.name},
  };
  // The note exists by now, so a failed snapshot must not turn the call into an error: a client
  // that retried would create a second note. The details go to the log and the answer gets a
  // general warning beside the usual fields.
  if (created->snapshot_error) {
    spdlog::warn("Failed to create initial version snapshot note_id={} error={}", created->note.id,
                 created->snapshot_error->display());
    out["warning"] = "Note created but initial version snapshot failed";
  }
  return answer(out);
}

ToolResult edit_note(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<EditNoteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto valid = validate_id(params->note_id, "note_id"); !valid) return std::unexpected(std::move(valid.error()));
  if (auto valid = check_content(params->content); !valid) return std::unexpected(std::move(valid.error()));
  // Zero and negative numbers are refused as bad arguments here, so they do not come back as a
  // version conflict.
  if (params->expected_version && *params->expected_version < 1) {
    return std::unexpected(McpError::invalid_params("expected_version must be >= 1"));
  }
  std::vector<std::filesystem::path> beside;
  auto saved = with_database(state, [&](ServerState::Guard& db) -> Result<local::NoteSaved> {
    // The text as the agent wrote it, over the version it names (else the
    // stored one); the note's own id is always what the file carries.
    auto got = found(local::save_note_text(db.backend(), {.note_id = params->note_id,
                                                          .text = std::move(params->content),
                                                          .expected_version = params->expected_version}),
                     "note", params->note_id);
    // Looked up after the save and only when it returned a result. These are the files already
    // lying beside the note, while saved->kept_copies comes from the save itself; tell_kept_copies
    // takes them separately.
    if (got) beside = std::move(kept_beside_notes(db.backend(), params->note_id)[params->note_id]);
    return got;
  });
  // A failed call ends here. The outcomes below belong to calls that worked but may still not have
  // stored the text. The content was moved into the save, so params->content must not be read from
  // this point on.
  if (!saved) return std::unexpected(std::move(saved.error()));
  using Outcome = local::NoteSaved::Outcome;
  // Saved and Conflict become answers; the other two become errors built from the whole save
  // result, which is moved away in that case. Only Conflict leaves the switch.
  switch (saved->outcome) {
    case Outcome::Saved: {
      Answer out(nlohmann::json{{"id", params->note_id}, {"status", "updated"}, {"version", saved->version}});
      tell_kept_copies(out, saved->kept_copies, beside);
      return out;
    }
    case Outcome::NotFound:
      // What read_note says of the same note.
    case Outcome::ChangedOnDisk:
      return std::unexpected(McpError::core(local::unsaved_text_error(std::move(*saved))));
    case Outcome::Conflict:
      break;
  }
  // Reached for the Conflict outcome alone, and relies on the save having filled in the conflict
  // record together with it.
  const ConflictInfo& conflict = *saved->conflict;
  // A conflict is a normal answer and not an error, so a client has to read status to learn
  // whether its text became the note's version. The conflict id and the three version numbers let
  // it follow up.
  return answer({
      {"base_version", conflict.base_version},
      {"conflict_id", conflict.id},
      {"id", params->note_id},
      {"local_version", conflict.local_version},
      {"remote_version", conflict.remote_version},
      {"status", "conflict"},
  });
}

ToolResult delete_note(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<DeleteNoteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto valid = validate_id(params->note_id, "note_id"); !valid) return std::unexpected(std::move(valid.error()));
  auto removed = with_database(state, [&](ServerState::Guard& db) -> Result<void> {
    // The error is kept and not returned at once, because its kind decides what happens next:
    // NotFound leads to a recorded deletion and success, while anything else, such as a failed
    // read, is reported further down.
    auto note = existing_note(db.backend(), params->note_id);
    // Nothing by that id: it is as deleted as the caller wants it. A file
    // here carrying the id is a note the sync daemon placed that no front
    // end took in: its deletion is recorded all the same, for the daemon
    // to send, and the file stays as it is.
    if (!note && note.error().kind() == ErrorKind::NotFound) {
      // Recording takes the id in the form validate_uuid returns, not the string the client sent,
      // so the id is parsed once more here.
      auto id = security::validate_uuid(params->note_id);
      if (!id) return std::unexpected(std::move(id.error()));
      auto recorded = local::record_deletion_of_unheld_note(db.backend().db(), *id);
      if (!recorded) return std::unexpected(std::move(recorded.error()));
      // Reported as success, so deleting the same note twice answers deleted: true both times.
      return {};
    }
    if (!note) return std::unexpected(std::move(note.error()));
    // The records go; a file the system made stays as it is, with the
    // note's last text and whatever an editor saved into it that the agent
    // never saw, as a proxy server's removal leaves it. A user's own file
    // loses only the system's metadata.
    const auto seam = db.backend().db().writer_seam();
    auto deleted =
        NoteService(db.backend()).delete_note(*note, state.paths(), NoteService::CreatedFile::Left, &seam);
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    return {};
  });
  if (!removed) return std::unexpected(std::move(removed.error()));
  return answer({{"deleted", true}, {"id", params->note_id}});
}

// ---- organising --------------------------------------------------------------

ToolResult rename_note(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<RenameNoteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto valid = validate_id(params->note_id, "note_id"); !valid) return std::unexpected(std::move(valid.error()));
  if (auto valid = check_note_name(params->name); !valid) return std::unexpected(std::move(valid.error()));
  auto renamed = with_database(state, [&](ServerState::Guard& db) -> Result<void> {
    // Asked first so that an unknown id gives an error about the note, whatever the backend's own
    // update would do with an id that matches no row.
    if (auto exists = require_note(db.backend(), params->note_id); !exists) return exists;
    return db.backend().rename_note({.note_id = params->note_id, .name = params->name});
  });
  if (!renamed) return std::unexpected(std::move(renamed.error()));
  // The name is echoed from the request, which is what was handed to the backend; the note is not
  // read again.
  return answer({{"id", params->note_id}, {"name", params->name}});
}

ToolResult move_note(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<MoveNoteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto valid = validate_id(params->note_id, "note_id"); !valid) return std::unexpected(std::move(valid.error()));
  if (auto valid = validate_id(params->directory_id, "directory_id"); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto moved = with_database(state, [&](ServerState::Guard& db) -> Result<void> {
    // The note is checked before the directory, so when both ids are unknown the error is about
    // the note. Both checks and the move share one hold of the guard.
    if (auto exists = require_note(db.backend(), params->note_id); !exists) return exists;
    if (auto exists = require_directory(db.backend(), params->directory_id); !exists) return exists;
    return db.backend().move_note({.note_id = params->note_id, .directory_id = params->directory_id});
  });
  if (!moved) return std::unexpected(std::move(moved.error()));
  return answer({{"directory_id", params->directory_id}, {"id", params->note_id}});
}

ToolResult set_note_alias(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<SetNoteAliasParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto valid = validate_id(params->note_id, "note_id"); !valid) return std::unexpected(std::move(valid.error()));
  // The length rule applies only to an alias that was given. It matches the one for names, but
  // validate_name is not applied to aliases here.
  if (params->alias && (params->alias->empty() || security::exceeds_character_limit(*params->alias, max_name_length))) {
    return std::unexpected(McpError::invalid_params(fmt::format("Alias must be 1-{} characters", max_name_length)));
  }
  auto set = with_database(state, [&](ServerState::Guard& db) -> Result<void> {
    if (auto exists = require_note(db.backend(), params->note_id); !exists) return exists;
    return db.backend().update_note_alias({.note_id = params->note_id, .alias = params->alias});
  });
  if (!set) return std::unexpected(std::move(set.error()));
  return answer({{"alias", or_null(params->alias)}, {"id", params->note_id}});
}

ToolResult toggle_note_pin(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<TogglePinParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto valid = validate_id(params->note_id, "note_id"); !valid) return std::unexpected(std::move(valid.error()));
  // The callback yields the pin state and not just success, so an error from require_note has to
  // be rewrapped: a Result<void> cannot be returned as a Result<bool>.
  auto pinned = with_database(state, [&](ServerState::Guard& db) -> Result<bool> {
    if (auto exists = require_note(db.backend(), params->note_id); !exists) {
      return std::unexpected(std::move(exists.error()));
    }
    return db.backend().toggle_note_pin({.note_id = params->note_id});
  });
  if (!pinned) return std::unexpected(std::move(pinned.error()));
  return answer({{"id", params->note_id}, {"is_pinned", *pinned}});
}

}  // namespace

// The handlers are local to this file and are reached through this table. Each one decodes its own
// arguments from raw JSON, so the record named here must be the one its decode_arguments call
// uses; the handler's signature does not show it.
void add_note_tools(ToolTable& table) {
  table.add<ListNotesParams>("list_notes", list_notes);
  table.add<ReadNoteParams>("read_note", read_note);
  table.add<GetNoteParams>("get_note", get_note);
  table.add<CreateNoteParams>("create_note", create_note);
  table.add<EditNoteParams>("edit_note", edit_note);
  table.add<DeleteNoteParams>("delete_note", delete_note);
  table.add<RenameNoteParams>("rename_note", rename_note);
  table.add<MoveNoteParams>("move_note", move_note);
  table.add<SetNoteAliasParams>("set_note_alias", set_note_alias);
  table.add<TogglePinParams>("toggle_note_pin", toggle_note_pin);
}

}  // namespace mw::mcp::tools
