/*
 * Turns log messages into single plain lines and appends them to the daemon's log file.
 * install_daemon_logger opens the file, gives the descriptor to a sink with its own formatter,
 * makes the logger the process default and then applies the level directives. base_sink holds its
 * mutex while sink_it_ formats and writes, so lines from several threads do not mix.
 */
#include "core/daemon/daemon_log.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "core/error/os_error.hpp"
#include "core/security/unique_fd.hpp"
#include "core/text/terminal_text.hpp"

namespace mw::daemon {

namespace {

// Each name fills five characters, which keeps the messages aligned; critical falls under ERROR.
std::string_view level_column(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return " INFO";
    case spdlog::level::warn: return " WARN";
    default: return "ERROR";
  }
}

// Writes each line with write(2) at once, so a reader (or a crash) never
// meets a buffered half.
class DescriptorSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit DescriptorSink(security::UniqueFd fd) : fd_(std::move(fd)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      // write may take only part of the line, so the loop goes on from there. A signal means
      // another try; any other failure drops the rest of the line, as a logger cannot log its own
      // failure.
      const ssize_t written = ::write(fd_.get(), at, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      at += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  // The sink holds nothing back, so there is nothing to flush.
  void flush_() override {}

 private:
  security::UniqueFd fd_;
};

}  // namespace

void DaemonLogFormatter::format(const spdlog::details::log_msg& message, spdlog::memory_buf_t& dest) {
  using namespace std::chrono;
  const auto since_epoch = message.time.time_since_epoch();
  // Rounding down keeps the fraction positive even before 1970: -0.25 s gives -1 whole second and
  // 750000 microseconds.
  const auto whole = floor<seconds>(since_epoch);
  const auto micros = duration_cast<microseconds>(since_epoch - whole).count();
  const std::time_t seconds_count = static_cast<std::time_t>(whole.count());
  std::tm utc{};
  ::gmtime_r(&seconds_count, &utc);
  fmt::format_to(std::back_inserter(dest), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} ", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micros,
                 level_column(message.level));
  // Names and texts from the cloud or from files end up in messages; none
  // may break the line or write to the terminal that shows the log.
  const std::string payload = utf8::escape_controls(std::string_view(message.payload.data(), message.payload.size()));
  dest.append(payload.data(), payload.data() + payload.size());
  dest.push_back('\n');
}

// The formatter has no state, so a new one is a full copy.
std::unique_ptr<spdlog::formatter> DaemonLogFormatter::clone() const {
  return std::make_unique<DaemonLogFormatter>();
}

Result<void> install_daemon_logger(const std::filesystem::path& path, const std::optional<std::string>& directives) {
  // O_APPEND puts each write at the current end of the file, also when another process appends to
  // it.
  security::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.is_open()) return std::unexpected(Error::daemon("failed to open log file: " + os_error_message(errno)));
  auto sink = std::make_shared<DescriptorSink>(std::move(fd));
  sink->set_formatter(std::make_unique<DaemonLogFormatter>());
  auto logger = std::make_shared<spdlog::logger>(daemon_logger_name, std::move(sink));
  logger->set_level(spdlog::level::info);
  spdlog::set_default_logger(std::move(logger));
  // The catch-all info comes last, so only named targets can be raised.
  std::string levels = directives.value_or("");
  // "sync=debug" becomes "sync=debug,info"; without directives the text is just "info".
  if (!levels.empty()) levels += ',';
  levels += "info";
  spdlog::cfg::helpers::load_levels(levels);
  return {};
}

}  // namespace mw::daemon
