/*
 * Hands out one fixed text that teaches an agent how to use the server's tools. The text is
 * compiled in and is the same on each call; initialize_result in mcp/server.cpp copies it into the
 * "instructions" member of the initialize answer. Nothing here ties the tool names in it to the
 * tool catalogue, so a tool that is renamed or behaves differently needs its words changed here
 * too.
 */
#include "mcp/instructions.hpp"

namespace mw::mcp {

// The view points at a string literal, so it stays valid for the whole run and no caller frees it.
std::string_view server_instructions() noexcept {
  // The pieces are joined with nothing between them, so one that breaks a sentence must end in its
  // own space. That edit_note replaces the whole content is said twice, under Workflows and under
  // Important, and both must agree.
  static constexpr std::string_view text =
      "Marblewick is a local-first markdown notes manager for developers. Notes are .md files on disk, tracked by "
      "Marblewick with UUID metadata.\n"
      "\n"
      "Getting started (fresh install):\n"
      "If list_notes returns empty, the user hasn't tracked any files yet. Use discover_files to scan a directory for "
      "markdown files, then track_file to start tracking them. Or use create_note to create new notes directly.\n"
      "\n"
      "Key concepts:\n"
      "- Notes: Markdown files with a UUID, name, optional alias, and version number.\n"
      "- Directories: Organize notes into a tree hierarchy.\n"
      "- Tags: Labels for categorizing notes (e.g., 'rust', 'todo'). A note can have many tags.\n"
      "- Workspaces: Virtual folders that group notes without moving files. A note can belong to many.\n"
      "- Mirrors: One-way file sync \u2014 copies a source file to target paths when it changes.\n"
      "- Versions: Automatic snapshots on every edit, with diff and restore support.\n"
      "- Conflicts: When a note is edited on multiple devices, conflicts are detected and can be resolved.\n"
      "- Devices: Registered devices that sync notes; each device maps note UUIDs to local file paths.\n"
      "\n"
      "Workflows:\n"
      "1. Track existing files: discover_files to scan filesystem, track_file to start tracking.\n"
      "2. Browse: list_notes or search_notes to find notes, list_directories for structure.\n"
      "3. Read: read_note for content, get_note for full metadata with tags/workspaces.\n"
      "4. Create: create_directory for structure, create_note for new notes.\n"
      "5. Edit: read_note first, then edit_note (replaces ENTIRE content, not a patch).\n"
      "6. Organize: tag_note, assign_workspace, move_note, rename_note, set_note_alias.\n"
      "7. History: version_history, read_version, diff_versions, restore_version.\n"
      "8. Mirrors: setup_mirror, list_mirrors, sync_mirrors to manage file mirroring.\n"
      "9. Conflicts: list_conflicts, get_conflict to inspect, resolve_conflict to resolve.\n"
      "10. Devices: list_devices to see connected devices.\n"
      "\n"
      "Important: edit_note replaces the full file content. search_notes matches names/aliases only, not file "
      "content. All IDs are UUIDs \u2014 use list_* tools to discover them. Response objects use 'id' for the primary "
      "resource.";
  return text;
}

}  // namespace mw::mcp
