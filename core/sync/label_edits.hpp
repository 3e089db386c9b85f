#pragma once

// The edits that carry a cloud tag or workspace link into the note file's
// metadata: its front matter's `tags`, or its `workspaces` (the metadata
// comment's list when there is no front matter). Names are compared byte for
// byte. Each edit is a locked read-modify-write of the file, and acts only
// on a file that carries the note's id (otherwise WARN "Refusing to change
// {path} for note {id}: the file does not carry that note id" and nothing
// changes). Blocking file I/O; no state; safe from any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/watcher/debouncer.hpp"

namespace mw::sync {

// Opens `path` for reading and writing without following a final link and
// without creating it (Security "path is a symbolic link: {path}" for a
// link; Daemon "failed to open file: {error}" otherwise), takes an exclusive
// flock on it, waiting (Daemon "failed to lock file: {error}"), reads it as
// UTF-8 (Daemon "failed to read file: {error}"), and hands the text to
// `transform`. No answer: nothing is written. An answer replaces the file
// through atomic_write (a temporary file beside it, flushed, renamed over
// it, its permission bits kept; its errors come back unchanged; Daemon
// "path has no parent" first for a path without one). The lock is held
// until after the rename. The answer is written through `seam`, the
// notebook's where the file is one of its notes', so that the notebook
// records what was written (file_note::remember_written).
[[nodiscard]] Result<void> modify_file_locked(
    const std::filesystem::path& path, const std::function<std::optional<std::string>(std::string_view)>& transform,
    const file_note::WriterSeam& seam = file_note::process_writer_seam());

// Each edits as above, marking `path` in the debouncer just before it is
// written: an add appends `name` unless the list holds it, a removal drops
// every entry equal to it;
// a text whose metadata does not parse or cannot be rebuilt is left as it
// is. On success, a change or none, DEBUG "Added tag '{name}' to
// frontmatter of {path}" (and its like: "Removed tag", "Added workspace",
// "Removed workspace"), unless the file was refused.
[[nodiscard]] Result<void> add_tag_to_frontmatter(
    const std::filesystem::path& path, std::string_view note_id, std::string_view name,
    watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam = file_note::process_writer_seam());
[[nodiscard]] Result<void> remove_tag_from_frontmatter(
    const std::filesystem::path& path, std::string_view note_id, std::string_view name,
    watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam = file_note::process_writer_seam());
[[nodiscard]] Result<void> add_workspace_to_frontmatter(
    const std::filesystem::path& path, std::string_view note_id, std::string_view name,
    watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam = file_note::process_writer_seam());
[[nodiscard]] Result<void> remove_workspace_from_frontmatter(
    const std::filesystem::path& path, std::string_view note_id, std::string_view name,
    watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam = file_note::process_writer_seam());

}  // namespace mw::sync
