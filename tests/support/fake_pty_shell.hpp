#pragma once

// A shell that is no process: reads answer what the test queued (bytes, an
// error, the end), writes and resizes are recorded, and a failure can be
// set for each.

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/platform/pty_shell.hpp"

namespace mw::test {

class FakePtyShell final : public platform::PtyShell {
 public:
  struct Ended {};
  using Answer = std::variant<std::string, platform::PtyError, Ended>;

  struct Log {
    std::string written;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> resizes;  // rows, columns
    std::size_t reads = 0;
    std::optional<platform::PtyError> write_failure;
    std::optional<platform::PtyError> resize_failure;
    // How many bytes one non-blocking write takes; none: all of them.
    std::optional<std::size_t> takes;
    std::deque<Answer> answers;  // an empty queue: nothing waiting
    bool dropped = false;
  };

  // `log` outlives the shell, so a test sees what happened after dropping it.
  explicit FakePtyShell(Log& log) : log_(log) {}
  ~FakePtyShell() override { log_.dropped = true; }
  FakePtyShell(const FakePtyShell&) = delete;
  FakePtyShell& operator=(const FakePtyShell&) = delete;

  platform::PtyResult<platform::PtyRead> read(std::span<char> buffer) override {
    ++log_.reads;
    if (log_.answers.empty()) return platform::PtyRead{};
    auto& next = log_.answers.front();
    if (auto* bytes = std::get_if<std::string>(&next)) {
      const std::size_t n = std::min(buffer.size(), bytes->size());
      std::memcpy(buffer.data(), bytes->data(), n);
      bytes->erase(0, n);
      if (bytes->empty()) log_.answers.pop_front();
      return platform::PtyRead{platform::PtyRead::Kind::Data, n};
    }
    if (auto* error = std::get_if<platform::PtyError>(&next)) {
      auto copy = *error;
      log_.answers.pop_front();
      return std::unexpected(std::move(copy));
    }
    return platform::PtyRead{platform::PtyRead::Kind::Ended, 0};
  }

  platform::PtyResult<void> write_all(std::string_view bytes) override {
    if (log_.write_failure) return std::unexpected(*log_.write_failure);
    log_.written.append(bytes);
    return {};
  }

  platform::PtyResult<std::size_t> write_some(std::string_view bytes) override {
    if (log_.write_failure) return std::unexpected(*log_.write_failure);
    const std::size_t n = std::min(bytes.size(), log_.takes.value_or(bytes.size()));
    log_.written.append(bytes.substr(0, n));
    return n;
  }

  platform::PtyResult<void> resize(std::uint16_t rows, std::uint16_t columns) override {
    if (log_.resize_failure) return std::unexpected(*log_.resize_failure);
    log_.resizes.emplace_back(rows, columns);
    return {};
  }

  pid_t pid() const noexcept override { return 0; }

 private:
  Log& log_;
};

}  // namespace mw::test
