#include "core/daemon/error_log.hpp"

#include <fstream>
#include <string_view>
#include <system_error>

#include "core/data/json/json.hpp"
#include "core/security/atomic_write.hpp"
#include "core/text/utf8.hpp"

namespace mw::daemon {

std::optional<std::filesystem::path> error_log_path(const platform::UserPaths& paths) {
  auto data = paths.home_data_dir();
  if (!data) return std::nullopt;
  return *data / "errors.log";
}

std::vector<ErrorLogEntry> FileErrorCapture::get_recent(std::size_t count) {
  std::lock_guard lock(mutex_);
  std::vector<ErrorLogEntry> entries;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return entries;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A file with bytes that are not text is not trusted line by line.
    if (!utf8::is_well_formed(line)) return {};
    if (line.find_first_not_of(" \t\n\v\f\r") == std::string::npos) continue;
    if (auto entry = json::read<ErrorLogEntry>(line)) entries.push_back(std::move(*entry));
  }
  if (in.bad()) return {};
  if (entries.size() > count) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(count));
  return entries;
}

Result<void> FileErrorCapture::clear() {
  std::lock_guard lock(mutex_);
  std::error_code error;
  if (!std::filesystem::exists(path_, error)) return {};
  return security::atomic_write(path_, std::string_view());
}

}  // namespace mw::daemon
