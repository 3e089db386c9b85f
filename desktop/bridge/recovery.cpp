#include "desktop/bridge/recovery.hpp"

#include "core/security/atomic_write.hpp"
#include "core/security/private_directory.hpp"

namespace mw::bridge {

Result<std::filesystem::path> save_recovery_text(const std::filesystem::path& config_dir, std::string_view name,
                                                 std::string_view text) {
  const std::filesystem::path file_name(name);
  if (name.empty() || file_name.has_parent_path() || name == "." || name == "..") {
    return std::unexpected(Error::validation("a recovery file needs a plain file name"));
  }
  const std::filesystem::path directory = config_dir / "recovery";
  if (const std::error_code made = security::create_private_directories(directory)) {
    return std::unexpected(Error::io("Failed to create the recovery directory: " + made.message()));
  }
  const std::filesystem::path target = directory / file_name;
  if (auto written = security::atomic_write(target, text, {.mode = 0600}); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return target;
}

}  // namespace mw::bridge
