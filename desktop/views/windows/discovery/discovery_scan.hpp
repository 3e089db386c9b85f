#pragma once

// The discovery window's file-system work, run off the GUI thread: turning
// picked paths and the Markdown files under a folder into records, and
// reading the preview of the one row being previewed.
//
// Nothing here follows a symbolic link: a link's own size and date are
// listed, it is never opened, and a scan never descends through one. A scan
// skips hidden entries, applies no ignore file, and stops at a cap or when
// its cancel flag is raised. The functions touch no shared state; any
// thread may run them, several at once.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/views/windows/discovery/discovered_file.hpp"

namespace mw::views::discovery {

// Bytes read from the start of a file for its preview, and lines kept.
inline constexpr std::size_t preview_byte_limit = 8192;
inline constexpr std::size_t preview_line_limit = 50;
// New records one scan lists at most.
inline constexpr std::size_t scan_file_cap = 10000;

// The error alert's text when the folder itself cannot be walked.
inline constexpr std::string_view scan_failed_message = "Could not scan directory";
// The notice shown when a scan stopped at the cap.
[[nodiscard]] std::string scan_cap_notice();

// Whether the last path component's extension (after its last dot) is
// "md" or "markdown" in any letter case.
[[nodiscard]] bool is_markdown_path(const std::filesystem::path& path);

// The record for `path` from its own attributes (lstat: a link's own size
// and date), with no preview; none when the attributes cannot be read or
// the entry is neither a regular file nor a symbolic link (a folder named
// notes.md).
[[nodiscard]] std::optional<DiscoveredFile> make_discovered_file(const std::filesystem::path& path);

// The Markdown files among `picked`, in their order, leaving out those in
// `listed` (and repeats within `picked`) and those make_discovered_file
// gives no record for.
[[nodiscard]] std::vector<DiscoveredFile> collect_picked_files(std::span<const std::filesystem::path> picked,
                                                               const std::set<std::filesystem::path>& listed);

struct ScanResult {
  // In the order the walk met them.
  std::vector<DiscoveredFile> files;
  // More Markdown files were there than scan_file_cap.
  bool reached_cap = false;
  // The cancel flag stopped the walk; `files` holds what came before.
  bool cancelled = false;
};

// The Markdown files under `folder`, leaving out those in `listed`; none
// when the folder itself cannot be walked (missing, unreadable, not a
// folder). Polls `cancel` at every entry.
[[nodiscard]] std::optional<ScanResult> scan_folder(const std::filesystem::path& folder,
                                                    const std::set<std::filesystem::path>& listed,
                                                    const std::atomic<bool>& cancel);

// The preview of the file at `path`: its first preview_byte_limit bytes,
// a character the cut split dropped, then its first preview_line_limit
// lines joined with "\n". Empty when the bytes are not UTF-8, or the file
// cannot be read (a link is refused, never read).
[[nodiscard]] std::string read_preview(const std::filesystem::path& path);

// The preview of bytes already read from a file's start; `truncated` says
// whether the file went on past them (only then may a last character be
// incomplete).
[[nodiscard]] std::string preview_of(std::string_view opening_bytes, bool truncated);

}  // namespace mw::views::discovery
