#pragma once

// Captures what the default logger writes while it lives, as
// "<level> <message>" lines, and puts the previous logger back afterwards.
//
// Background threads (a realtime connection tearing down on its own io
// thread, say) may still log through the capture after the test let go of
// it, even through the raw default-logger pointer spdlog's free functions
// read. So the sink owns its text, and every capture logger is kept alive
// for the rest of the process: a late line is dropped by a closed sink,
// never written into freed memory.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace mw::test {

namespace detail {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Once its capture is gone: what came and what comes is dropped.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::string().swap(text_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    if (closed_) return;
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    text_.append(formatted.data(), formatted.size());
  }
  void flush_() override {}

 private:
  // Both guarded by base_sink's mutex_.
  std::string text_;
  bool closed_ = false;
};

inline void keep_for_the_process(std::shared_ptr<spdlog::logger> logger) {
  static std::mutex mutex;
  static auto* kept = new std::vector<std::shared_ptr<spdlog::logger>>();  // never destroyed
  std::lock_guard lock(mutex);
  kept->push_back(std::move(logger));
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace detail

// The lines a capture holds ("<level> <message>"), and the questions the
// tests ask of them.
class CapturedLines {
 public:
  std::string text() { return sink_->text(); }

  std::vector<std::string> lines() { return detail::lines_of(text()); }

  // How many lines are exactly `line`.
  std::size_t count(std::string_view line) {
    const auto all = lines();
    return static_cast<std::size_t>(std::ranges::count(all, line));
  }
  bool has(std::string_view line) { return count(line) > 0; }
  std::vector<std::string> lines_starting(std::string_view prefix) {
    return lines_where([&](const std::string& line) { return line.starts_with(prefix); });
  }
  std::vector<std::string> lines_containing(std::string_view part) {
    return lines_where([&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

 protected:
  CapturedLines() : sink_(std::make_shared<detail::CaptureSink>()) { sink_->set_pattern("%l %v"); }
  ~CapturedLines() { sink_->close(); }
  CapturedLines(const CapturedLines&) = delete;
  CapturedLines& operator=(const CapturedLines&) = delete;

  std::shared_ptr<detail::CaptureSink> sink_;

 private:
  template <class Keep>
  std::vector<std::string> lines_where(Keep keep) {
    std::vector<std::string> out;
    for (auto& line : lines()) {
      if (keep(line)) out.push_back(std::move(line));
    }
    return out;
  }
};

// Captures what the default logger writes while it lives.
class LogCapture : public CapturedLines {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    detail::keep_for_the_process(logger);
    spdlog::set_default_logger(std::move(logger));
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }

 private:
  std::shared_ptr<spdlog::logger> previous_;
};

// Captures one named logger's lines while it lives, for a component whose
// logger was cloned once from the default one; the logger's level is
// opened to `level` meanwhile.
class LoggerCapture : public CapturedLines {
 public:
  explicit LoggerCapture(spdlog::logger& logger, spdlog::level::level_enum level = spdlog::level::trace)
      : logger_(logger), previous_level_(logger.level()) {
    logger_.sinks().push_back(sink_);
    logger_.set_level(level);
  }
  ~LoggerCapture() {
    logger_.set_level(previous_level_);
    std::erase(logger_.sinks(), sink_);
  }

 private:
  spdlog::logger& logger_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace mw::test
