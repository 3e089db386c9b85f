/*
 * Builds the list of tools offered to agents, each with its text, input schema and behaviour
 * hints. get_tools runs the group functions in turn, and each pushes its entries onto the one
 * vector it is passed, so push order is catalogue order. For an entry, tool() has input_schema
 * join two sources by argument name: the prose and bounds written here, and the type, default and
 * required flag in the tool's record in tool_table(). A name must therefore be spelt the same in
 * both. Nothing is cached here: another call of get_tools builds the schemas again.
 */
#include "mcp/tools/catalogue.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tools/dispatch.hpp"

namespace mw::mcp::tools {

namespace {

// What an agent reads of one argument beside what the tool's parameter
// record says of it (its type, whether it is required, its default): what
// it means and the bounds or values the body accepts.
struct Argument {
  // Compared byte for byte, case included, with the names in the tool's record.
  std::string_view name;
  std::string_view description;
  // Schema keywords that go into the property as they stand, such as a minimum or an enum. It must
  // be an object, because input_schema adds the description to it by key, and nlohmann throws when
  // that is done to an array. The description, and the type and default where the record has them,
  // are written afterwards and replace the same keys given here.
  nlohmann::json accepted = nlohmann::json::object();
};

// Walks the record's parameters in order and returns the first with this name, or null when there
// is none. A null entry also gives null, so input_schema can ask about a tool the table lacks
// without a test of its own. The result points at the record's own key, not at a copy.
const ParameterKey* find_key(const ToolEntry* entry, std::string_view name) {
  if (entry == nullptr) return nullptr;
  for (const ParameterKey& key : entry->parameters) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// The input schema of `name` from the record its body reads. An argument
// the record lacks is offered with no type, and a key of the record with no
// argument here is not offered: either is a catalogue that misleads, which
// the schema tests catch.
nlohmann::json input_schema(std::string_view name, std::initializer_list<Argument> arguments) {
  // Null when the table has no tool of this name. The schema is still built then, with
  // descriptions and bounds but without types, defaults or a required list.
  const ToolEntry* entry = tool_table().find(name);
  // Made an object up front so that a tool without arguments gets {} for its properties; a
  // default-constructed value would come out as null.
  nlohmann::json properties = nlohmann::json::object();
  for (const Argument& argument : arguments) {
    nlohmann::json property = argument.accepted;
    property["description"] = argument.description;
    if (const ParameterKey* key = find_key(entry, argument.name)) {
      property["type"] = key->type;
      // A null default means that the record states none, and the keyword is left out so that
      // agents are not told null is the default. For limit of search_notes the property starts as
      // maximum 1000 and minimum 1, gains its description, then the record's type, and last the
      // record's default if there is one.
      if (!key->default_value.is_null()) property["default"] = key->default_value;
    }
    // Keyed by name in a sorted object, so the order of the arguments in the lists below does not
    // show in the output. A name given twice in one list keeps its last entry.
    properties[std::string(argument.name)] = std::move(property);
  }
  nlohmann::json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  nlohmann::json required = nlohmann::json::array();
  if (entry != nullptr) {
    // Runs over the record and not over the arguments, so the names come in the record's order,
    // and a required key is listed even if its argument was forgotten in the catalogue.
    for (const ParameterKey& key : entry->parameters) {
      if (key.required) required.push_back(key.name);
    }
  }
  // Left out when nothing is required, which means the same as an empty list; some JSON Schema
  // drafts do not allow an empty one.
  if (!required.empty()) schema["required"] = std::move(required);
  // Makes a call with a misspelt or unknown argument name fail validation against the schema
  // instead of passing it.
  schema["additionalProperties"] = false;
  return schema;
}

// The name serves twice, as the tool's public name and as the key that finds its record, so
// renaming a tool here alone loses its types and required list. The Tool keeps name and
// description as views: pass string literals, or other text that outlives the Tool. The argument
// texts are copied into the schema and need to last only for the call. Annotations are not
// optional here, so a plain ToolAnnotations{} is written as an empty object rather than left out.
Tool tool(std::string_view name, std::string_view description, std::initializer_list<Argument> arguments,
          ToolAnnotations annotations) {
  return Tool{.name = name,
              .description = description,
              .inputSchema = input_schema(name, arguments),
              .annotations = annotations};
}

// One entry per tool, in catalogue order, cut into the groups of tools only
// to keep each function a size the compiler handles well. Arrays are spelt
// with json::array: a braced pair of strings would otherwise become an
// object.

void add_note_content_tools(std::vector<Tool>& tools) {
  // A hint left out is not neutral. MCP clients read an absent readOnlyHint or idempotentHint as
  // false, and an absent destructiveHint or openWorldHint as true, so a tool that only reads has
  // to say so. The default named in the text of recursive is prose only: the schema's own default
  // comes from the record, and the two have to be changed together.
  tools.push_back(tool(
      "list_notes",
      "List all notes in Marblewick. Returns note IDs, names, aliases, directory paths, and metadata "
      "(id, name, alias, directory_path, directory_id, is_pinned, updated_at, version). Use this to "
      "discover what notes exist before reading or editing them.",
      {{"directory_id",
        "Only list notes in this directory (use list_directories to find IDs). Omit to list from root."},
       {"recursive", "If true (default), includes notes in subdirectories."}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // Here openWorldHint is left out and so reads as true, while get_note, next in the list, sets it
  // to false.
  tools.push_back(tool("read_note",
                       "Read the full markdown content of a note. Returns JSON with note_id, name, alias, version, and "
                       "content. Use list_notes or search_notes first to find the note_id.",
                       {{"note_id", "The UUID of the note to read."}},
                       ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true}));
  tools.push_back(tool(
      "get_note",
      "Get a single note's full metadata by ID, including its tags and workspaces. Returns id, name, "
      "alias, directory_id, is_pinned, version, origin, timestamps, tags array, and workspaces array.",
      {{"note_id", "The UUID of the note."}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // Only destructiveHint is set: the tool writes but adds rather than destroys. The absent
  // idempotentHint reads as false, which warns a client that repeating the call may create a
  // second note.
  tools.push_back(
      tool("create_note",
           "Create a new markdown note. The note is created as a .md file on disk and registered in the "
           "database. Returns the new note's id, name, directory_id, and created_at.",
           {{"content", "Initial markdown content. Defaults to empty."},
            {"directory_id", "Parent directory ID (use list_directories to find IDs). Omit to create in root."},
            {"name", "Note filename (without .md extension)."}},
           ToolAnnotations{.destructiveHint = false}));
  // The doubled braces around minimum matter: the inner pair is a key with its value, the outer
  // one the object that holds it. With one pair fewer, nlohmann would build the two-element array
  // of "minimum" and 1, and setting the description on it would throw. The bound also means that 0
  // cannot stand for "no version"; a caller without one leaves the argument out.
  tools.push_back(
      tool("edit_note",
           "Replace the ENTIRE content of a note. This is a full replacement, not a patch — you must provide the "
           "complete new content. Read the note first with read_note if you need to modify only a section. Creates a "
           "version snapshot atomically. Returns status ('updated' or 'conflict') and new version number.",
           {{"content", "Complete new markdown content (replaces entire file)."},
            {"expected_version",
             "Expected current version for optimistic concurrency. If omitted, uses current version.",
             {{"minimum", 1}}},
            {"note_id", "The UUID of the note to edit."}},
           ToolAnnotations{.destructiveHint = false}));
  // An empty set of hints is a choice with an effect: clients fall back on the cautious defaults
  // and treat the tool as one that writes, may destroy and is not repeatable.
  tools.push_back(tool("delete_note",
                       "Delete a note permanently. For file-backed notes, deletes the .md file. For discovered notes, "
                       "removes tracking metadata. Version history is also removed. This is irreversible.",
                       {{"note_id", "The UUID of the note to delete."}}, ToolAnnotations{}));
  tools.push_back(
      tool("rename_note", "Rename a note (changes the filename on disk). Returns the note's id and new name.",
           {{"name", "New filename (without .md extension)."}, {"note_id", "The UUID of the note to rename."}},
           ToolAnnotations{.destructiveHint = false, .idempotentHint = true}));
  // Whether directory_id may be left out is not said in its text; it shows in the schema's
  // required list, which comes from the record.
  tools.push_back(tool("move_note", "Move a note to a different directory.",
                       {{"directory_id", "Target directory ID (use list_directories to find IDs)."},
                        {"note_id", "The UUID of the note to move."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true}));
}

// The using-declaration is local to the function because json elsewhere in this namespace names
// the one that PrettyWriter lives in.
void add_note_attribute_and_search_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  // Leaving the alias out is an action and not a no-op: by this text, a call with note_id alone
  // clears the alias. Whether an explicit null passes the schema depends on the type in the
  // record, since nothing here adds null to it.
  tools.push_back(tool(
      "set_note_alias",
      "Set or clear a display alias for a note. The alias overrides the filename in the UI (e.g., set "
      "alias 'Project README' for a file named 'README').",
      {{"alias", "Display name override. Omit or set null to clear the alias."}, {"note_id", "The UUID of the note."}},
      ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // Has no idempotentHint, because a second call turns the pin back: a client that repeated the
  // call after a lost reply would undo the first one.
  tools.push_back(tool("toggle_note_pin",
                       "Toggle the pin status of a note. Pinned notes appear at the top of lists. Returns the new pin "
                       "state (true = pinned, false = unpinned).",
                       {{"note_id", "The UUID of the note to pin/unpin."}},
                       ToolAnnotations{.destructiveHint = false, .openWorldHint = false}));
  // The range of limit stands twice, as prose for the agent and as keywords for a validator, so 1
  // and 1000 pass while 0 and 1001 fail. The default of 50 is prose only and has to agree with the
  // record. The tag and workspace arguments take IDs, as tag_id and workspace_id do in other
  // tools, not names.
  tools.push_back(tool(
      "search_notes",
      "Search notes by name/alias, tag, and/or workspace. Matches against note names and aliases only "
      "(does NOT search note content). Tag and workspace filters can be combined (AND semantics). "
      "Returns matching notes with id, name, alias, directory_id, is_pinned, updated_at, version.",
      {{"limit", "Maximum results (1-1000). Default: 50.", {{"maximum", 1000}, {"minimum", 1}}},
       {"query", "Text to match against note names and aliases (case-insensitive). Does NOT search content."},
       {"tag", "Filter by tag ID. Can be combined with workspace filter."},
       {"workspace", "Filter by workspace ID. Can be combined with tag filter."}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // The range of limit is that of search_notes, but the default in the text is 100, not 50. That
  // the path must be absolute is said in prose only; the bounds given here do not check it.
  tools.push_back(
      tool("discover_files",
           "Discover markdown files on the filesystem that are not yet tracked by Marblewick. Use this to "
           "find files you might want to track. The path must be an absolute directory path.",
           {{"limit", "Maximum results (1-1000). Default: 100.", {{"maximum", 1000}, {"minimum", 1}}},
            {"path", "Absolute path to a directory to search in."},
            {"pattern", "Filename or glob pattern to match (e.g., 'CLAUDE', '*.md'). Default: all markdown files."}},
           ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true}));
  // The enum restricts method to these two spellings, which the text repeats with their meaning. A
  // new method has to be added to both, and to the code that reads the argument.
  tools.push_back(
      tool("track_file",
           "Start tracking an existing markdown file. Injects a UUID into the file via frontmatter or HTML "
           "comment and registers it in the database. Returns counts of successfully tracked, migrated, and "
           "failed files. If the file is already tracked, re-registers with the existing ID.",
           {{"directory_id", "Directory to place the note in. Omit for root."},
            {"method",
             "'frontmatter' adds YAML frontmatter (default). 'html_comment' adds an invisible HTML comment (ideal for "
             "READMEs).",
             {{"enum", json::array({"frontmatter", "html_comment"})}}},
            {"path", "Absolute path to the markdown file to track."}},
           ToolAnnotations{.destructiveHint = false}));
}

// In the three tools that take parent_id, leaving it out stands for the root. For move_directory
// that makes omission an action: by its text, a call with directory_id alone moves the directory
// to the root instead of leaving it in place.
void add_directory_tools(std::vector<Tool>& tools) {
  tools.push_back(tool(
      "list_directories",
      "List subdirectories within a parent directory. Returns directory IDs, names, and parent info. "
      "Use this to navigate the directory structure.",
      {{"parent_id", "Parent directory ID. Omit to list root-level directories."}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(tool("create_directory",
                       "Create a new directory for organizing notes. Returns the new directory's id, parent_id, name, "
                       "and created_at.",
                       {{"name", "Directory name."}, {"parent_id", "Parent directory ID. Omit to create under root."}},
                       ToolAnnotations{.destructiveHint = false, .openWorldHint = false}));
  tools.push_back(tool("rename_directory", "Rename a directory.",
                       {{"directory_id", "The ID of the directory to rename."}, {"name", "New directory name."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // No hints, as for delete_note, so the cautious defaults apply; the text tells the agent that
  // notes and subdirectories go too.
  tools.push_back(tool("delete_directory",
                       "Delete a directory and all its contents (notes and subdirectories). This is irreversible.",
                       {{"directory_id", "The ID of the directory to delete."}}, ToolAnnotations{}));
  tools.push_back(tool("move_directory", "Move a directory to a new parent directory. Omit parent_id to move to root.",
                       {{"directory_id", "The ID of the directory to move."},
                        {"parent_id", "The ID of the new parent directory. Omit to move to root."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
}

// The empty braces given to list_tags are an empty argument list. Its properties come out as {}
// and, with additionalProperties false, the schema accepts no arguments.
void add_tag_tools(std::vector<Tool>& tools) {
  tools.push_back(tool(
      "list_tags",
      "List all tags. Tags are labels for categorizing notes (e.g., 'rust', 'todo', 'important'). "
      "Returns tag IDs, names, colors, descriptions, and icons.",
      {},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(
      tool("create_tag",
           "Create a new tag. Tags are labels for categorizing notes — different from workspaces, which are "
           "virtual folders.",
           {{"color", "Hex color code (e.g., '#10B981')."},
            {"description", "Optional tag description."},
            {"icon", "Optional icon (e.g., emoji or icon name)."},
            {"name", "Tag name."}},
           ToolAnnotations{.destructiveHint = false, .openWorldHint = false}));
  // Repeatable because it sets fields to given values, so the same call twice ends in the same
  // state; create_tag makes no such promise.
  tools.push_back(tool("update_tag", "Update a tag's name, color, description, or icon.",
                       {{"color", "New hex color code."},
                        {"description", "New description."},
                        {"icon", "New icon."},
                        {"name", "New name."},
                        {"tag_id", "The ID of the tag to update."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // Sets openWorldHint to false but leaves destructiveHint out, so clients still count it as
  // destructive. Setting that to false could make a client skip asking the user.
  tools.push_back(tool("delete_tag", "Delete a tag. Removes it from all notes that have it.",
                       {{"tag_id", "The ID of the tag to delete."}}, ToolAnnotations{.openWorldHint = false}));
  tools.push_back(tool("tag_note", "Add a tag to a note.",
                       {{"note_id", "The UUID of the note."}, {"tag_id", "The ID of the tag to add."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(tool("untag_note", "Remove a tag from a note.",
                       {{"note_id", "The UUID of the note."}, {"tag_id", "The ID of the tag to remove."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
}

// Tags and workspaces have nearly the same tools and arguments, so their descriptions contrast the
// two, labels against virtual folders, to help an agent pick the right one. Keep that contrast
// when changing either text.
void add_workspace_tools(std::vector<Tool>& tools) {
  tools.push_back(tool(
      "list_workspaces",
      "List all workspaces. Workspaces are virtual folders that group notes without moving files on "
      "disk — different from tags, which are labels.",
      {},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(
      tool("create_workspace",
           "Create a new workspace. Workspaces are virtual folders for organizing notes without moving files on disk.",
           {{"color", "Hex color code."},
            {"description", "Optional workspace description."},
            {"icon", "Optional icon (e.g., emoji or icon name)."},
            {"name", "Workspace name."}},
           ToolAnnotations{.destructiveHint = false, .openWorldHint = false}));
  tools.push_back(tool("update_workspace", "Update a workspace's name, color, description, or icon.",
                       {{"color", "New hex color code."},
                        {"description", "New description."},
                        {"icon", "New icon."},
                        {"name", "New name."},
                        {"workspace_id", "The ID of the workspace to update."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(
      tool("delete_workspace", "Delete a workspace. Removes all note assignments but does not delete notes.",
           {{"workspace_id", "The ID of the workspace to delete."}}, ToolAnnotations{.openWorldHint = false}));
  tools.push_back(tool("assign_workspace", "Add a note to a workspace. Notes can belong to multiple workspaces.",
                       {{"note_id", "The UUID of the note."}, {"workspace_id", "The ID of the workspace."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(tool("unassign_workspace", "Remove a note from a workspace.",
                       {{"note_id", "The UUID of the note."}, {"workspace_id", "The ID of the workspace."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
}

// Of these tools only list_mirrors sets openWorldHint to false; the others leave it out and so
// read as open.
void add_mirror_tools(std::vector<Tool>& tools) {
  tools.push_back(tool(
      "list_mirrors",
      "List all file mirrors. Mirrors copy a source file to one or more target locations automatically. "
      "Returns id, source_path, target_path, enabled, last_synced, and last_error for each mirror.",
      {},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(tool(
      "setup_mirror",
      "Create a new file mirror. The source file will be copied to the target path whenever it changes.",
      {{"source_path", "Absolute path to the source file."}, {"target_path", "Absolute path for the mirror copy."}},
      ToolAnnotations{.destructiveHint = false}));
  tools.push_back(tool("update_mirror", "Update a mirror's enabled status or target path.",
                       {{"enabled", "Enable or disable the mirror."},
                        {"mirror_id", "The ID of the mirror to update."},
                        {"target_path", "New target path."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true}));
  // Hints belong to the tool and cannot follow an argument. Since delete_target can remove a file,
  // the destructive default has to stand for calls without it as well.
  tools.push_back(tool("delete_mirror", "Delete a file mirror.",
                       {{"delete_target", "If true, also deletes the target file. Default: false."},
                        {"mirror_id", "The ID of the mirror to delete."}},
                       ToolAnnotations{}));
  // Without mirror_id the call is not an error but the widest form of the request: by this text,
  // it syncs all mirrors.
  tools.push_back(tool("sync_mirrors", "Trigger mirror synchronization. Copies source files to their mirror targets.",
                       {{"mirror_id", "Sync a specific mirror by ID. Omit to sync all mirrors."}},
                       ToolAnnotations{.destructiveHint = false, .idempotentHint = true}));
}

// Version numbers are bounded below by 1 in each schema of this group that takes one. That is all
// these bounds check: whether a version exists, or whether from_version is the older of the two in
// diff_versions, is beyond them, so 5 and 2 pass in that order.
void add_version_tools(std::vector<Tool>& tools) {
  tools.push_back(tool(
      "version_history",
      "View the version history of a note. Returns a list of saved snapshots with version numbers, "
      "timestamps (ISO 8601), and content sizes.",
      {{"note_id", "The UUID of the note."}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(tool(
      "read_version",
      "Read the content of a specific version without restoring it. Non-destructive — use this to "
      "inspect past content before deciding to restore.",
      {{"note_id", "The UUID of the note."},
       {"version_number", "The version number to read (must be >= 1).", {{"minimum", 1}}}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(tool(
      "diff_versions",
      "Compare two versions of a note. Returns a unified diff showing additions and deletions between "
      "the two versions.",
      {{"from_version", "The older version number (must be >= 1).", {{"minimum", 1}}},
       {"note_id", "The UUID of the note."},
       {"to_version", "The newer version number (must be >= 1).", {{"minimum", 1}}}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // Unlike read_version, which is marked read-only, this replaces the current content and leaves
  // all hints out, so clients treat it as destructive.
  tools.push_back(
      tool("restore_version",
           "Restore a note to a previous version. The current content is replaced with the content from the "
           "specified version. Use read_version first to preview.",
           {{"note_id", "The UUID of the note."},
            {"version_number", "The version number to restore (must be >= 1).", {{"minimum", 1}}}},
           ToolAnnotations{}));
}

// The conflict tools are meant to be used in turn: list_conflicts gives the conflict_id that
// get_conflict and resolve_conflict take. Their texts name one another's role so that an agent can
// find the way.
void add_conflict_and_device_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(tool(
      "list_conflicts",
      "List unresolved sync conflicts. Conflicts occur when the same note is modified on multiple "
      "devices. Optionally filter by note_id.",
      {{"note_id", "Only show conflicts for this note. Omit to list all unresolved conflicts."}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  tools.push_back(tool(
      "get_conflict",
      "Get a single conflict's full details by ID, including base, local, and remote content. Use this "
      "to inspect the conflicting versions before deciding how to resolve.",
      {{"conflict_id", "The ID of the conflict (from list_conflicts)."}},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
  // The three strategies appear in the description and in the enum, and the spellings must agree,
  // since an agent copies them from either.
  tools.push_back(tool(
      "resolve_conflict",
      "Resolve a sync conflict. Use 'keep_local' to keep this device's version, 'keep_remote' to use "
      "the other device's version, or 'auto_merge' to attempt 3-way merge.",
      {{"conflict_id", "The ID of the conflict to resolve."},
       {"resolution", "Resolution strategy.", {{"enum", json::array({"keep_local", "keep_remote", "auto_merge"})}}}},
      ToolAnnotations{}));
  // Shares a function with the conflict tools only for grouping; the groups do not show in the
  // output, just the order.
  tools.push_back(tool(
      "list_devices", "List all registered devices connected to this Marblewick instance.", {},
      ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false}));
}

}  // namespace

// Returns a new vector that the caller owns, though the names and descriptions in it are views of
// string literals and stay valid after any copy or move.
std::vector<Tool> get_tools() {
  std::vector<Tool> tools;
  // The sum of the groups below: 8 + 5 + 5 + 6 + 6 + 5 + 4 + 4. It only saves reallocations; with
  // a tool more or less the result is still right.
  tools.reserve(43);
  add_note_content_tools(tools);
  add_note_attribute_and_search_tools(tools);
  add_directory_tools(tools);
  add_tag_tools(tools);
  add_workspace_tools(tools);
  add_mirror_tools(tools);
  add_version_tools(tools);
  add_conflict_and_device_tools(tools);
  return tools;
}

}  // namespace mw::mcp::tools
