#include "desktop/views/windows/discovery/discovery_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <system_error>
#include <utility>

#include "core/discovery/walker.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"
#include "core/text/lines.hpp"
#include "core/text/utf8.hpp"

namespace mw::views::discovery {

namespace fs = std::filesystem;

namespace {

models::Date modification_date(const struct stat& status) {
  using namespace std::chrono;
  const auto since_epoch =
      seconds(status.st_mtim.tv_sec) + duration_cast<microseconds>(nanoseconds(status.st_mtim.tv_nsec));
  return models::Date(duration_cast<microseconds>(since_epoch));
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string scan_cap_notice() {
  return "Only the first 10,000 Markdown files were listed. Scan a smaller folder to find the rest.";
}

bool is_markdown_path(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return ascii_equal_ignoring_case(extension, "md") || ascii_equal_ignoring_case(extension, "markdown");
}

std::optional<DiscoveredFile> make_discovered_file(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  if (S_ISLNK(status.st_mode)) {
    return DiscoveredFile::make(path, static_cast<std::int64_t>(status.st_size), modification_date(status), true);
  }
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  // A file that cannot be opened cannot be previewed or tracked either. Only
  // a regular file is opened here, never a device or a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const security::UniqueFd opened(fd);
  return DiscoveredFile::make(path, static_cast<std::int64_t>(status.st_size), modification_date(status), false);
}

std::vector<DiscoveredFile> collect_picked_files(std::span<const fs::path> picked, const std::set<fs::path>& listed) {
  std::vector<DiscoveredFile> files;
  std::set<fs::path> taken;
  for (const fs::path& path : picked) {
    if (!is_markdown_path(path) || listed.contains(path) || taken.contains(path)) continue;
    if (auto file = make_discovered_file(path)) {
      taken.insert(path);
      files.push_back(std::move(*file));
    }
  }
  return files;
}

std::optional<ScanResult> scan_folder(const fs::path& folder, const std::set<fs::path>& listed,
                                      const std::atomic<bool>& cancel) {
  mw::discovery::WalkOptions options;
  options.respect_gitignore = false;
  options.use_repository_excludes = false;
  // One rule that keeps everything: it decides before any .ignore file in
  // the tree could, so no ignore file narrows the scan. Hidden entries are
  // still skipped.
  options.exclude = {"!*"};

  // The folder the user chose may be a link to one: its files are listed
  // by their real paths, since a file reached through a link is never
  // tracked. Links below it are never followed.
  fs::path root = folder;
  std::error_code failure;
  if (fs::is_symlink(folder, failure)) {
    root = fs::canonical(folder, failure);
    if (failure) return std::nullopt;
  }

  ScanResult result;
  bool failed = false;
  mw::discovery::walk(root, options, [&](const mw::discovery::WalkEntry& entry) {
    if (cancel.load(std::memory_order_relaxed)) {
      result.cancelled = true;
      return mw::discovery::WalkStep::Stop;
    }
    if (entry.depth == 0) {
      // The folder itself: missing, unreadable or no folder at all.
      if (entry.kind != mw::discovery::WalkEntry::Kind::Directory) {
        failed = true;
        return mw::discovery::WalkStep::Stop;
      }
      return mw::discovery::WalkStep::Continue;
    }
    // What cannot be read below the folder is left out.
    if (entry.kind != mw::discovery::WalkEntry::Kind::Other) return mw::discovery::WalkStep::Continue;
    if (!is_markdown_path(entry.path) || listed.contains(entry.path)) return mw::discovery::WalkStep::Continue;
    auto file = make_discovered_file(entry.path);
    if (!file) return mw::discovery::WalkStep::Continue;
    if (result.files.size() == scan_file_cap) {
      result.reached_cap = true;
      return mw::discovery::WalkStep::Stop;
    }
    result.files.push_back(std::move(*file));
    return mw::discovery::WalkStep::Continue;
  });
  if (failed || folder.empty()) return std::nullopt;
  return result;
}

std::string read_preview(const fs::path& path) {
  auto bytes = security::read_prefix_no_follow(path, preview_byte_limit);
  if (!bytes) return {};
  return preview_of(*bytes, bytes->size() == preview_byte_limit);
}

std::string preview_of(std::string_view opening_bytes, bool truncated) {
  const std::string_view text =
      truncated ? opening_bytes.substr(0, utf8::complete_prefix(opening_bytes)) : opening_bytes;
  if (!utf8::is_well_formed(text)) return {};
  return lines::first_lines(text, preview_line_limit);
}

}  // namespace mw::views::discovery
