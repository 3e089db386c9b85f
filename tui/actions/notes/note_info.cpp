// "Note Info": what the tree, the back end, this device's path mapping and
// the file system know about one note.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "tui/actions/labels.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/theme/color.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui {

namespace {

// Units of 1024, one decimal past bytes: "1023 B", "1.5 KB", "1.0 MB".
std::string format_file_size(std::uint64_t bytes) {
  // The unit is chosen from the raw byte count, largest first, since a size that reaches a larger
  // unit passes the smaller tests too: 1572864 bytes fails kGiga, passes kMega and gives 1572864 /
  // 1048576, "1.5 MB".
  constexpr std::uint64_t kKilo = 1024;
  constexpr std::uint64_t kMega = kKilo * 1024;
  constexpr std::uint64_t kGiga = kMega * 1024;
  const auto scaled = [&](std::uint64_t unit, const char* name) {
    // Divided as doubles, since an integer division would lose the decimal: 1536 / 1024 would be 1
    // instead of 1.5.
    return fmt::format("{:.1f} {}", static_cast<double>(bytes) / static_cast<double>(unit), name);
  };
  if (bytes >= kGiga) return scaled(kGiga, "GB");
  if (bytes >= kMega) return scaled(kMega, "MB");
  if (bytes >= kKilo) return scaled(kKilo, "KB");
  return fmt::format("{} B", bytes);
}

std::string_view origin_label(NoteOrigin origin) {
  switch (origin) {
    case NoteOrigin::Created:
      return "Created in app";
    case NoteOrigin::Discovered:
      return "Discovered (frontmatter)";
    case NoteOrigin::TomlConfig:
      return "TOML config";
  }
  // Reached only by a value that is none of the enumerators above; it reads as a created note.
  return "Created in app";
}

// As wide as "Workspaces", the longest label of the dialog, so that the values line up.
constexpr std::size_t kLabelWidth = 10;

Line labelled(std::string_view label, std::string value) {
  return InfoDialog::labelled(label, kLabelWidth, std::move(value));
}

// The workspace names, then the shared ones marked; sorted and without
// repeats once there are two. A failed lookup adds none.
std::vector<std::string> workspace_labels(CoreBackend& backend, const std::string& note_id) {
  std::vector<std::string> labels;
  if (auto workspaces = backend.fetch_note_workspaces({.note_id = note_id})) {
    for (const WorkspaceData& w : *workspaces) labels.push_back(w.name);
  }
  if (auto shared = backend.fetch_note_shared_workspaces({.note_id = note_id})) {
    for (const SharedWorkspaceData& w : *shared) labels.push_back(w.name + " (shared)");
  }
  if (labels.size() >= 2) {
    // Sorted first because unique drops only neighbouring repeats: "Home", "Alpha", "Home" becomes
    // "Alpha", "Home". A workspace "Team" and a shared "Team (shared)" differ as text, and both
    // stay.
    std::ranges::sort(labels);
    labels.erase(std::ranges::unique(labels).begin(), labels.end());
  }
  return labels;
}

// This device's path of the note; none without a device or a mapping.
std::optional<std::string> mapped_path(CoreBackend& backend, const std::string& note_id) {
  const auto device = backend.current_device_id();
  if (!device) return std::nullopt;
  auto mappings = backend.fetch_device_mappings({.device_id = *device});
  // A failed lookup reads the same as no mapping: the caller then leaves out the path and the
  // size.
  if (!mappings) return std::nullopt;
  const auto found = std::ranges::find(*mappings, note_id, &NoteMapping::note_id);
  if (found == mappings->end()) return std::nullopt;
  return found->local_path;
}

Line tags_line(const std::vector<NoteTagBadge>& tags) {
  Line line = labelled("Tags", "");
  // The empty value goes, so that the tags' own spans follow the label directly.
  line.spans.pop_back();
  const Style text = fg((*theme::CURRENT_THEME_PTR)[theme::Slot::fg_primary]);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) line.spans.emplace_back(", ", text);
    // A tag with no colour, or one that gives no colour from its hex text, shows its name without
    // the dot.
    if (const auto colour = tags[i].color ? color::hex_to_color(*tags[i].color) : std::nullopt) {
      line.spans.emplace_back("\u25CF ", fg(*colour));
    }
    line.spans.emplace_back(tags[i].name, text);
  }
  return line;
}

}  // namespace

// Works from the loaded row where there is one and asks the back end for the rest. Only a missing
// back end or a note that can't be found stops it; a later lookup that fails costs its own line or
// value, and the dialog still opens.
void NoteActions::open_note_info(const std::string& note_id) {
  steps_.leave_store_note_menu();
  std::optional<Note> note;
  for (const TreeItem& row : context_.notebook.items) {
    if (const Note* n = row.note(); n && n->id == note_id) {
      note = *n;
      break;
    }
  }
  CoreBackend* backend = actions::backend_or_alert(store_, context_);
  if (!backend) return;
  if (!note) {
    // Only for a note that has no row. The result has two layers: an error when the search failed,
    // an empty optional when it ran and found nothing.
    auto found = find_note_in_directory_tree(*backend, note_id);
    if (!found) {
      Feedback::alert(context_, "Failed to load note info: " + found.error().display());
      return;
    }
    if (!*found) {
      Feedback::alert(context_, "Note not found");
      return;
    }
    note = std::move(**found);
  }

  const std::vector<std::string> workspaces = workspace_labels(*backend, note_id);
  std::vector<NoteTagBadge> tags;
  // An empty cached entry does not count as an answer: the tags are fetched then, as they are for
  // a note with no entry.
  if (const auto cached = context_.notebook.note_tag_badges.find(note_id);
      cached != context_.notebook.note_tag_badges.end() && !cached->second.empty()) {
    tags = cached->second;
  } else if (auto fetched = backend->fetch_note_tags({.note_id = note_id})) {
    for (const TagData& tag : *fetched) tags.push_back({.name = tag.name, .color = tag.color});
  } else {
    feedback_.log("Failed to fetch tags for note info " + note_id + ": " + fetched.error().display());
  }
  auto directory = backend->fetch_directory({.directory_id = note->directory_id});
  // The directory line is kept even when the lookup fails.
  const std::string directory_label = directory ? directory->name : "Unknown";
  const std::optional<std::string> path = mapped_path(*backend, note_id);
  std::optional<std::uint64_t> size;
  if (path) {
    // With an error code the call does not throw for a file that is gone; the length it returns
    // then is no size, so it is kept only without an error. The path is shown either way.
    std::error_code error;
    const auto length = std::filesystem::file_size(*path, error);
    if (!error) size = length;
  }

  std::vector<Line> lines;
  lines.push_back(labelled("Name", note->name));
  if (note->alias && !note->alias->empty()) lines.push_back(labelled("Alias", *note->alias));
  lines.emplace_back();
  lines.push_back(labelled("Created", note->created_at));
  lines.push_back(labelled("Updated", note->updated_at));
  lines.emplace_back();
  lines.push_back(labelled("Version", std::to_string(note->version_number)));
  lines.push_back(labelled("Origin", std::string(origin_label(note->origin))));
  lines.push_back(labelled("Directory", directory_label));
  lines.push_back(labelled("ID", note->id));
  if (path) {
    lines.emplace_back();
    lines.push_back(labelled("Path", *path));
    if (size) lines.push_back(labelled("File Size", format_file_size(*size)));
  }
  if (note->is_encrypted) lines.push_back(labelled("Encrypted", "Yes"));
  if (!workspaces.empty()) {
    lines.emplace_back();
    std::string joined;
    for (const std::string& label : workspaces) joined += (joined.empty() ? "" : ", ") + label;
    lines.push_back(labelled("Workspaces", std::move(joined)));
  }
  if (!tags.empty()) {
    lines.emplace_back();
    lines.push_back(tags_line(tags));
  }
  // Set last, so that each early return above leaves the dialog as it was.
  context_.info_dialog = InfoDialog{.title = "Note Info", .lines = std::move(lines)};
}

}  // namespace mw::tui
