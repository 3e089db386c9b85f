#include "mcp/tools/catalogue.hpp"

#include <nlohmann/json.hpp>

namespace mw::mcp::tools {

namespace {

// One table, one entry per tool, in catalogue order, cut into the groups of
// tools only to keep each function a size the compiler handles well. Arrays
// are spelt with json::array: a braced pair of strings would otherwise become
// an object.

void add_note_content_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "list_notes",
      .description = "List all notes in Marblewick. Returns note IDs, names, aliases, directory paths, and metadata "
                     "(id, name, alias, directory_path, directory_id, is_pinned, updated_at, version). Use this to "
                     "discover what notes exist before reading or editing them.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"directory_id",
                    {{"type", "string"},
                     {"description",
                      "Only list notes in this directory (use list_directories to find IDs). Omit to list from "
                      "root."}}},
                   {"recursive",
                    {{"type", "boolean"},
                     {"default", true},
                     {"description", "If true (default), includes notes in subdirectories."}}},
               }},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "read_note",
      .description = "Read the full markdown content of a note. Returns JSON with note_id, name, alias, version, and "
                     "content. Use list_notes or search_notes first to find the note_id.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note to read."}}},
               }},
              {"required", json::array({"note_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true},
  });
  tools.push_back(Tool{
      .name = "get_note",
      .description = "Get a single note's full metadata by ID, including its tags and workspaces. Returns id, name, "
                     "alias, directory_id, is_pinned, version, origin, timestamps, tags array, and workspaces array.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
               }},
              {"required", json::array({"note_id"})},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "create_note",
      .description = "Create a new markdown note. The note is created as a .md file on disk and registered in the "
                     "database. Returns the new note's id, name, directory_id, and created_at.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"content", {{"type", "string"}, {"description", "Initial markdown content. Defaults to empty."}}},
                   {"directory_id",
                    {{"type", "string"},
                     {"description",
                      "Parent directory ID (use list_directories to find IDs). Omit to create in root."}}},
                   {"name", {{"type", "string"}, {"description", "Note filename (without .md extension)."}}},
               }},
              {"required", json::array({"name"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false},
  });
  tools.push_back(Tool{
      .name = "edit_note",
      .description =
          "Replace the ENTIRE content of a note. This is a full replacement, not a patch — you must provide the "
          "complete new content. Read the note first with read_note if you need to modify only a section. Creates a "
          "version snapshot atomically. Returns status ('updated' or 'conflict') and new version number.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"content",
                    {{"type", "string"}, {"description", "Complete new markdown content (replaces entire file)."}}},
                   {"expected_version",
                    {{"type", "integer"},
                     {"minimum", 1},
                     {"description",
                      "Expected current version for optimistic concurrency. If omitted, uses current version."}}},
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note to edit."}}},
               }},
              {"required", json::array({"note_id", "content"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false},
  });
  tools.push_back(Tool{
      .name = "delete_note",
      .description = "Delete a note permanently. For file-backed notes, deletes the .md file. For discovered notes, "
                     "removes tracking metadata. Version history is also removed. This is irreversible.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note to delete."}}},
               }},
              {"required", json::array({"note_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{},
  });
  tools.push_back(Tool{
      .name = "rename_note",
      .description = "Rename a note (changes the filename on disk). Returns the note's id and new name.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"name", {{"type", "string"}, {"description", "New filename (without .md extension)."}}},
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note to rename."}}},
               }},
              {"required", json::array({"note_id", "name"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true},
  });
  tools.push_back(Tool{
      .name = "move_note",
      .description = "Move a note to a different directory.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"directory_id",
                    {{"type", "string"}, {"description", "Target directory ID (use list_directories to find IDs)."}}},
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note to move."}}},
               }},
              {"required", json::array({"note_id", "directory_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true},
  });
}

void add_note_attribute_and_search_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "set_note_alias",
      .description = "Set or clear a display alias for a note. The alias overrides the filename in the UI (e.g., set "
                     "alias 'Project README' for a file named 'README').",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"alias",
                    {{"type", "string"},
                     {"description", "Display name override. Omit or set null to clear the alias."}}},
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
               }},
              {"required", json::array({"note_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "toggle_note_pin",
      .description = "Toggle the pin status of a note. Pinned notes appear at the top of lists. Returns the new pin "
                     "state (true = pinned, false = unpinned).",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note to pin/unpin."}}},
               }},
              {"required", json::array({"note_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "search_notes",
      .description = "Search notes by name/alias, tag, and/or workspace. Matches against note names and aliases only "
                     "(does NOT search note content). Tag and workspace filters can be combined (AND semantics). "
                     "Returns matching notes with id, name, alias, directory_id, is_pinned, updated_at, version.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"limit",
                    {{"type", "integer"},
                     {"default", 50},
                     {"minimum", 1},
                     {"maximum", 1000},
                     {"description", "Maximum results (1-1000). Default: 50."}}},
                   {"query",
                    {{"type", "string"},
                     {"description",
                      "Text to match against note names and aliases (case-insensitive). Does NOT search content."}}},
                   {"tag",
                    {{"type", "string"}, {"description", "Filter by tag ID. Can be combined with workspace filter."}}},
                   {"workspace",
                    {{"type", "string"}, {"description", "Filter by workspace ID. Can be combined with tag filter."}}},
               }},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "discover_files",
      .description = "Discover markdown files on the filesystem that are not yet tracked by Marblewick. Use this to "
                     "find files you might want to track. The path must be an absolute directory path.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"limit",
                    {{"type", "integer"},
                     {"default", 100},
                     {"minimum", 1},
                     {"maximum", 1000},
                     {"description", "Maximum results (1-1000). Default: 100."}}},
                   {"path", {{"type", "string"}, {"description", "Absolute path to a directory to search in."}}},
                   {"pattern",
                    {{"type", "string"},
                     {"description",
                      "Filename or glob pattern to match (e.g., 'CLAUDE', '*.md'). Default: all markdown files."}}},
               }},
              {"required", json::array({"path"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.readOnlyHint = true, .destructiveHint = false, .idempotentHint = true},
  });
  tools.push_back(Tool{
      .name = "track_file",
      .description = "Start tracking an existing markdown file. Injects a UUID into the file via frontmatter or HTML "
                     "comment and registers it in the database. Returns counts of successfully tracked, migrated, and "
                     "failed files. If the file is already tracked, re-registers with the existing ID.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"directory_id",
                    {{"type", "string"}, {"description", "Directory to place the note in. Omit for root."}}},
                   {"method",
                    {{"type", "string"},
                     {"enum", json::array({"frontmatter", "html_comment"})},
                     {"default", "frontmatter"},
                     {"description",
                      "'frontmatter' adds YAML frontmatter (default). 'html_comment' adds an invisible HTML comment "
                      "(ideal for READMEs)."}}},
                   {"path", {{"type", "string"}, {"description", "Absolute path to the markdown file to track."}}},
               }},
              {"required", json::array({"path"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false},
  });
}

void add_directory_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "list_directories",
      .description = "List subdirectories within a parent directory. Returns directory IDs, names, and parent info. "
                     "Use this to navigate the directory structure.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"parent_id",
                    {{"type", "string"}, {"description", "Parent directory ID. Omit to list root-level directories."}}},
               }},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "create_directory",
      .description = "Create a new directory for organizing notes. Returns the new directory's id, parent_id, name, "
                     "and created_at.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"name", {{"type", "string"}, {"description", "Directory name."}}},
                   {"parent_id",
                    {{"type", "string"}, {"description", "Parent directory ID. Omit to create under root."}}},
               }},
              {"required", json::array({"name"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "rename_directory",
      .description = "Rename a directory.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"directory_id", {{"type", "string"}, {"description", "The ID of the directory to rename."}}},
                   {"name", {{"type", "string"}, {"description", "New directory name."}}},
               }},
              {"required", json::array({"directory_id", "name"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "delete_directory",
      .description = "Delete a directory and all its contents (notes and subdirectories). This is irreversible.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"directory_id", {{"type", "string"}, {"description", "The ID of the directory to delete."}}},
               }},
              {"required", json::array({"directory_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{},
  });
  tools.push_back(Tool{
      .name = "move_directory",
      .description = "Move a directory to a new parent directory. Omit parent_id to move to root.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"directory_id", {{"type", "string"}, {"description", "The ID of the directory to move."}}},
                   {"parent_id",
                    {{"type", "string"}, {"description", "The ID of the new parent directory. Omit to move to root."}}},
               }},
              {"required", json::array({"directory_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
}

void add_tag_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "list_tags",
      .description = "List all tags. Tags are labels for categorizing notes (e.g., 'rust', 'todo', 'important'). "
                     "Returns tag IDs, names, colors, descriptions, and icons.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties", json::object()},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "create_tag",
      .description = "Create a new tag. Tags are labels for categorizing notes — different from workspaces, which are "
                     "virtual folders.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"color", {{"type", "string"}, {"description", "Hex color code (e.g., '#10B981')."}}},
                   {"description", {{"type", "string"}, {"description", "Optional tag description."}}},
                   {"icon", {{"type", "string"}, {"description", "Optional icon (e.g., emoji or icon name)."}}},
                   {"name", {{"type", "string"}, {"description", "Tag name."}}},
               }},
              {"required", json::array({"name"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "update_tag",
      .description = "Update a tag's name, color, description, or icon.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"color", {{"type", "string"}, {"description", "New hex color code."}}},
                   {"description", {{"type", "string"}, {"description", "New description."}}},
                   {"icon", {{"type", "string"}, {"description", "New icon."}}},
                   {"name", {{"type", "string"}, {"description", "New name."}}},
                   {"tag_id", {{"type", "string"}, {"description", "The ID of the tag to update."}}},
               }},
              {"required", json::array({"tag_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "delete_tag",
      .description = "Delete a tag. Removes it from all notes that have it.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"tag_id", {{"type", "string"}, {"description", "The ID of the tag to delete."}}},
               }},
              {"required", json::array({"tag_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "tag_note",
      .description = "Add a tag to a note.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
                   {"tag_id", {{"type", "string"}, {"description", "The ID of the tag to add."}}},
               }},
              {"required", json::array({"note_id", "tag_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "untag_note",
      .description = "Remove a tag from a note.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
                   {"tag_id", {{"type", "string"}, {"description", "The ID of the tag to remove."}}},
               }},
              {"required", json::array({"note_id", "tag_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
}

void add_workspace_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "list_workspaces",
      .description = "List all workspaces. Workspaces are virtual folders that group notes without moving files on "
                     "disk — different from tags, which are labels.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties", json::object()},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "create_workspace",
      .description =
          "Create a new workspace. Workspaces are virtual folders for organizing notes without moving files on disk.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"color", {{"type", "string"}, {"description", "Hex color code."}}},
                   {"description", {{"type", "string"}, {"description", "Optional workspace description."}}},
                   {"icon", {{"type", "string"}, {"description", "Optional icon (e.g., emoji or icon name)."}}},
                   {"name", {{"type", "string"}, {"description", "Workspace name."}}},
               }},
              {"required", json::array({"name"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "update_workspace",
      .description = "Update a workspace's name, color, description, or icon.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"color", {{"type", "string"}, {"description", "New hex color code."}}},
                   {"description", {{"type", "string"}, {"description", "New description."}}},
                   {"icon", {{"type", "string"}, {"description", "New icon."}}},
                   {"name", {{"type", "string"}, {"description", "New name."}}},
                   {"workspace_id", {{"type", "string"}, {"description", "The ID of the workspace to update."}}},
               }},
              {"required", json::array({"workspace_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "delete_workspace",
      .description = "Delete a workspace. Removes all note assignments but does not delete notes.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"workspace_id", {{"type", "string"}, {"description", "The ID of the workspace to delete."}}},
               }},
              {"required", json::array({"workspace_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "assign_workspace",
      .description = "Add a note to a workspace. Notes can belong to multiple workspaces.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
                   {"workspace_id", {{"type", "string"}, {"description", "The ID of the workspace."}}},
               }},
              {"required", json::array({"note_id", "workspace_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "unassign_workspace",
      .description = "Remove a note from a workspace.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
                   {"workspace_id", {{"type", "string"}, {"description", "The ID of the workspace."}}},
               }},
              {"required", json::array({"note_id", "workspace_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
}

void add_mirror_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "list_mirrors",
      .description = "List all file mirrors. Mirrors copy a source file to one or more target locations automatically. "
                     "Returns id, source_path, target_path, enabled, last_synced, and last_error for each mirror.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties", json::object()},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "setup_mirror",
      .description = "Create a new file mirror. The source file will be copied to the target path whenever it changes.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"source_path", {{"type", "string"}, {"description", "Absolute path to the source file."}}},
                   {"target_path", {{"type", "string"}, {"description", "Absolute path for the mirror copy."}}},
               }},
              {"required", json::array({"source_path", "target_path"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false},
  });
  tools.push_back(Tool{
      .name = "update_mirror",
      .description = "Update a mirror's enabled status or target path.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"enabled", {{"type", "boolean"}, {"description", "Enable or disable the mirror."}}},
                   {"mirror_id", {{"type", "string"}, {"description", "The ID of the mirror to update."}}},
                   {"target_path", {{"type", "string"}, {"description", "New target path."}}},
               }},
              {"required", json::array({"mirror_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true},
  });
  tools.push_back(Tool{
      .name = "delete_mirror",
      .description = "Delete a file mirror.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"delete_target",
                    {{"type", "boolean"},
                     {"default", false},
                     {"description", "If true, also deletes the target file. Default: false."}}},
                   {"mirror_id", {{"type", "string"}, {"description", "The ID of the mirror to delete."}}},
               }},
              {"required", json::array({"mirror_id"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{},
  });
  tools.push_back(Tool{
      .name = "sync_mirrors",
      .description = "Trigger mirror synchronization. Copies source files to their mirror targets.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"mirror_id",
                    {{"type", "string"}, {"description", "Sync a specific mirror by ID. Omit to sync all mirrors."}}},
               }},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{.destructiveHint = false, .idempotentHint = true},
  });
}

void add_version_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "version_history",
      .description = "View the version history of a note. Returns a list of saved snapshots with version numbers, "
                     "timestamps (ISO 8601), and content sizes.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
               }},
              {"required", json::array({"note_id"})},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "read_version",
      .description = "Read the content of a specific version without restoring it. Non-destructive — use this to "
                     "inspect past content before deciding to restore.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
                   {"version_number",
                    {{"type", "integer"},
                     {"minimum", 1},
                     {"description", "The version number to read (must be >= 1)."}}},
               }},
              {"required", json::array({"note_id", "version_number"})},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "diff_versions",
      .description = "Compare two versions of a note. Returns a unified diff showing additions and deletions between "
                     "the two versions.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"from_version",
                    {{"type", "integer"}, {"minimum", 1}, {"description", "The older version number (must be >= 1)."}}},
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
                   {"to_version",
                    {{"type", "integer"}, {"minimum", 1}, {"description", "The newer version number (must be >= 1)."}}},
               }},
              {"required", json::array({"note_id", "from_version", "to_version"})},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "restore_version",
      .description = "Restore a note to a previous version. The current content is replaced with the content from the "
                     "specified version. Use read_version first to preview.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id", {{"type", "string"}, {"description", "The UUID of the note."}}},
                   {"version_number",
                    {{"type", "integer"},
                     {"minimum", 1},
                     {"description", "The version number to restore (must be >= 1)."}}},
               }},
              {"required", json::array({"note_id", "version_number"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{},
  });
}

void add_conflict_and_device_tools(std::vector<Tool>& tools) {
  using nlohmann::json;
  tools.push_back(Tool{
      .name = "list_conflicts",
      .description = "List unresolved sync conflicts. Conflicts occur when the same note is modified on multiple "
                     "devices. Optionally filter by note_id.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"note_id",
                    {{"type", "string"},
                     {"description", "Only show conflicts for this note. Omit to list all unresolved conflicts."}}},
               }},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "get_conflict",
      .description = "Get a single conflict's full details by ID, including base, local, and remote content. Use this "
                     "to inspect the conflicting versions before deciding how to resolve.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"conflict_id",
                    {{"type", "string"}, {"description", "The ID of the conflict (from list_conflicts)."}}},
               }},
              {"required", json::array({"conflict_id"})},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
  tools.push_back(Tool{
      .name = "resolve_conflict",
      .description = "Resolve a sync conflict. Use 'keep_local' to keep this device's version, 'keep_remote' to use "
                     "the other device's version, or 'auto_merge' to attempt 3-way merge.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties",
               {
                   {"conflict_id", {{"type", "string"}, {"description", "The ID of the conflict to resolve."}}},
                   {"resolution",
                    {{"type", "string"},
                     {"enum", json::array({"keep_local", "keep_remote", "auto_merge"})},
                     {"description", "Resolution strategy."}}},
               }},
              {"required", json::array({"conflict_id", "resolution"})},
              {"additionalProperties", false},
          },
      .annotations = ToolAnnotations{},
  });
  tools.push_back(Tool{
      .name = "list_devices",
      .description = "List all registered devices connected to this Marblewick instance.",
      .inputSchema =
          {
              {"type", "object"},
              {"properties", json::object()},
              {"additionalProperties", false},
          },
      .annotations =
          ToolAnnotations{
              .readOnlyHint = true, .destructiveHint = false, .idempotentHint = true, .openWorldHint = false},
  });
}

}  // namespace

std::vector<Tool> get_tools() {
  std::vector<Tool> tools;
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
