/*
 * Keeps a name and a path in a Meta row under a key made from the note id. remember_stripped_file
 * writes the row, and take_stripped_file reads and removes it.
 */
#include "core/ffi/cloud/stripped_files.hpp"

#include <spdlog/spdlog.h>

#include <string_view>

#include "core/local/local_notebook.hpp"

namespace mw::ffi::cloud {
namespace {

constexpr std::string_view stripped_prefix = "stripped_after_deletion:";

std::string stripped_key(const std::string& note_id) { return std::string(stripped_prefix) + note_id; }

}  // namespace

void remember_stripped_file(local::LocalBackend& notebook, const std::string& note_id, const StrippedFile& file) {
  // The name first, on a line of its own: a path holds no line break here.
  if (auto kept = local::set_meta_value(notebook, stripped_key(note_id), file.name + "\n" + file.path.string());
      !kept) {
    spdlog::warn("Failed to remember the file a deleted note left note_id={} error={}", note_id,
                 kept.error().display());
  }
}

std::optional<StrippedFile> take_stripped_file(local::LocalBackend& notebook, const std::string& note_id) {
  auto mark = local::fetch_meta_value(notebook, stripped_key(note_id));
  if (!mark || !*mark) return std::nullopt;
  // The row goes before its value is parsed, so a value without a line break is dropped as well. A
  // failed removal is only logged, and the file is still returned.
  if (auto removed = local::remove_meta_value(notebook, stripped_key(note_id)); !removed) {
    spdlog::warn("Failed to forget the file a deleted note left note_id={} error={}", note_id,
                 removed.error().display());
  }
  const std::string& value = **mark;
  const auto newline = value.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  // Split at the first line break: "Plan\n/notes/a.md" breaks at index 4, giving the name "Plan"
  // and the path from index 5 on.
  return StrippedFile{.name = value.substr(0, newline), .path = value.substr(newline + 1)};
}

}  // namespace mw::ffi::cloud
