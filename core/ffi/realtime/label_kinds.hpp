/*
 * Supplies the label and link templates with two stateless structs whose members bear the same
 * names, so a template's Kind picks the tag or the workspace calls at compile time. A payload is
 * read by one of the two parsers, and the row it gives then drives the store calls. The caller
 * passes in the notebook or the client and holds it for the length of the call. Results go back
 * unchanged, leaving the templates to decide which failures are returned and which are only
 * logged.
 */
#pragma once

// What differs between tags and workspaces when their realtime rows, or
// the rows of their notes' links, are applied: the store calls and the
// words of the log lines. One template per table serves both kinds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/tag.hpp"
#include "core/ffi/payloads.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::realtime {

// The templates are instantiated with both kinds, so a member they use must exist here and in
// WorkspaceRealtimeKind with a matching signature.
struct TagRealtimeKind {
  using Data = TagData;
  using Row = RealtimeTagPayload;
  using LinkRow = RealtimeNoteTagPayload;
  // More than a log word: links.cpp builds the link base kind from it, here "note-tag", so another
  // noun would record the bases under another kind.
  static constexpr std::string_view noun = "tag";
  static constexpr std::string_view title = "Tag";
  // Names the table in errors and log lines only; the routing compares against its own literals in
  // dispatch.cpp.
  static constexpr std::string_view table = "tags";
  static constexpr std::string_view link_table = "note_tags";
  static constexpr std::string_view default_name = "New Tag";

  static json::ReadResult<Row> parse(std::string_view text) { return parse_tag_payload(text); }
  static json::ReadResult<LinkRow> parse_link(std::string_view text) { return parse_note_tag_payload(text); }
  // Returns a reference into the row, so the row must outlive its use; the link templates keep the
  // row for the whole change.
  static const std::string& label_of(const LinkRow& row) { return row.tag_id; }

  // The link insert looks only at whether a value came back, so a failed lookup counts as a
  // missing label and leads to the cloud fetch.
  static Result<Data> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_tag({.tag_id = id});
  }
  static Result<Data> read_cloud(supabase::SupabaseClient& client, const std::string& id) {
    return client.fetch_tag({.tag_id = id});
  }
  // Takes no description or icon, so a caller that has them follows with update under the same id.
  static Result<Data> create(local::LocalBackend& notebook, const std::string& id, std::string name,
                             std::optional<std::string> color) {
    return local::add_tag_with_id(notebook, id, std::move(name), std::move(color));
  }
  static Result<Data> update(local::LocalBackend& notebook, const std::string& id, std::optional<std::string> name,
                             std::optional<std::string> description, std::optional<std::string> color,
                             std::optional<std::string> icon) {
    // Filled by position: the last four are all optional strings, so two swapped ones would still
    // compile and write, say, the color as the icon.
    return notebook.update_tag({id, std::move(name), std::move(description), std::move(color), std::move(icon)});
  }
  static Result<void> remove(local::LocalBackend& notebook, const std::string& id) {
    return notebook.remove_tag({.tag_id = id});
  }
  // Asks by the note alone and gets its tags; the caller then looks for the row's own id among
  // them.
  static Result<std::vector<Data>> linked(local::LocalBackend& notebook, const LinkRow& row) {
    return notebook.fetch_note_tags({.note_id = row.note_id});
  }
  static Result<void> link(local::LocalBackend& notebook, const LinkRow& row) {
    return notebook.add_note_tag({.note_id = row.note_id, .tag_id = row.tag_id});
  }
  static Result<void> unlink(local::LocalBackend& notebook, const LinkRow& row) {
    return notebook.remove_note_tag({.note_id = row.note_id, .tag_id = row.tag_id});
  }
};

// The workspace twin of TagRealtimeKind, used by the same templates.
struct WorkspaceRealtimeKind {
  using Data = WorkspaceData;
  using Row = RealtimeWorkspacePayload;
  using LinkRow = RealtimeNoteWorkspacePayload;
  // Gives the link base kind "note-workspace", which keeps these links apart from a note's tag
  // links.
  static constexpr std::string_view noun = "workspace";
  static constexpr std::string_view title = "Workspace";
  static constexpr std::string_view table = "workspaces";
  static constexpr std::string_view link_table = "note_workspaces";
  static constexpr std::string_view default_name = "New Workspace";

  static json::ReadResult<Row> parse(std::string_view text) { return parse_workspace_payload(text); }
  static json::ReadResult<LinkRow> parse_link(std::string_view text) { return parse_note_workspace_payload(text); }
  // Lets the link templates name the label without knowing which field of the row holds it.
  static const std::string& label_of(const LinkRow& row) { return row.workspace_id; }

  static Result<Data> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_workspace({.workspace_id = id});
  }
  static Result<Data> read_cloud(supabase::SupabaseClient& client, const std::string& id) {
    return client.fetch_workspace({.workspace_id = id});
  }
  static Result<Data> create(local::LocalBackend& notebook, const std::string& id, std::string name,
                             std::optional<std::string> color) {
    return local::add_workspace_with_id(notebook, id, std::move(name), std::move(color));
  }
  static Result<Data> update(local::LocalBackend& notebook, const std::string& id, std::optional<std::string> name,
                             std::optional<std::string> description, std::optional<std::string> color,
                             std::optional<std::string> icon) {
    // The same positional order as for tags: id, name, description, color, icon.
    return notebook.update_workspace(
        {id, std::move(name), std::move(description), std::move(color), std::move(icon)});
  }
  static Result<void> remove(local::LocalBackend& notebook, const std::string& id) {
    return notebook.remove_workspace({.workspace_id = id});
  }
  static Result<std::vector<Data>> linked(local::LocalBackend& notebook, const LinkRow& row) {
    return notebook.fetch_note_workspaces({.note_id = row.note_id});
  }
  // The caller checks the linked list first, within the same hold of the notebook, so a repeated
  // INSERT does not reach this call unless that lookup failed.
  static Result<void> link(local::LocalBackend& notebook, const LinkRow& row) {
    return notebook.add_note_workspace({.note_id = row.note_id, .workspace_id = row.workspace_id});
  }
  // Reached by a DELETE and by an UPDATE whose row carries `deleted_at`; both need the note's and
  // the workspace's id in the row.
  static Result<void> unlink(local::LocalBackend& notebook, const LinkRow& row) {
    return notebook.remove_note_workspace({.note_id = row.note_id, .workspace_id = row.workspace_id});
  }
};

}  // namespace mw::ffi::realtime
