#pragma once

// The daemon's log: one line per event, appended to its private log file,
//   2026-12-19T19:25:23.123456Z  INFO Marblewick daemon starting...
// the UTC time with six fractional digits, the level upper-case and
// right-aligned in five columns, the message with its key=value fields. No
// logger name, thread, source place or colour.
//
// The filter admits info and above. Directives "target=level", separated by
// commas, raise single targets (the names of spdlog loggers; the daemon's
// own lines go through "marblewick"); a catch-all level given among them is
// overridden by info.

#include <spdlog/formatter.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/error/error.hpp"

namespace mw::daemon {

// The name of the logger the daemon's own lines go through.
inline constexpr const char* daemon_logger_name = "marblewick";

class DaemonLogFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& message, spdlog::memory_buf_t& dest) override;
  [[nodiscard]] std::unique_ptr<spdlog::formatter> clone() const override;
};

// Opens `path` for appending (created 0600, never through a link,
// close-on-exec) and makes a logger writing there, in the format above,
// the process's default; `directives` are applied after it. Daemon "failed
// to open log file: ..." when the file cannot be opened.
[[nodiscard]] Result<void> install_daemon_logger(const std::filesystem::path& path,
                                                 const std::optional<std::string>& directives);

}  // namespace mw::daemon
