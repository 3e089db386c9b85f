#pragma once

// A ServiceManager that keeps its units in memory: install stores the text,
// and any operation can be told to fail once.

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/service_manager.hpp"

namespace mw::test {

class MemoryServiceManager final : public platform::ServiceManager {
 public:
  MemoryServiceManager() = default;
  // With `files`, install also writes the unit file and uninstall removes
  // it, as the real manager does, so a unit can be lost behind its back.
  explicit MemoryServiceManager(bool files) : files_(files) {}

  // The next call of `operation` ("install", "uninstall", "start") fails
  // with Daemon `message`.
  void fail_next(std::string operation, std::string message) { failures_[std::move(operation)] = std::move(message); }

  [[nodiscard]] Result<void> install(const platform::ServiceUnit& unit, std::string_view text) override {
    if (auto failed = take("install"); !failed) return failed;
    units_[unit.file.string()] = std::string(text);
    if (files_) {
      std::filesystem::create_directories(unit.file.parent_path());
      std::ofstream(unit.file, std::ios::binary) << text;
    }
    return {};
  }
  [[nodiscard]] Result<void> uninstall(const platform::ServiceUnit& unit) override {
    if (auto failed = take("uninstall"); !failed) return failed;
    units_.erase(unit.file.string());
    if (files_) std::filesystem::remove(unit.file);
    return {};
  }
  [[nodiscard]] bool is_installed(const platform::ServiceUnit& unit) override {
    return units_.contains(unit.file.string());
  }
  [[nodiscard]] Result<void> start(const platform::ServiceUnit& unit) override {
    if (auto failed = take("start"); !failed) return failed;
    started_ = unit.name;
    return {};
  }

  [[nodiscard]] const std::map<std::string, std::string>& units() const { return units_; }
  [[nodiscard]] const std::optional<std::string>& started() const { return started_; }

 private:
  // The failure queued for `operation`, else success.
  Result<void> take(const std::string& operation) {
    const auto found = failures_.find(operation);
    if (found == failures_.end()) return {};
    Result<void> failed = std::unexpected(Error::daemon(found->second));
    failures_.erase(found);
    return failed;
  }

  std::map<std::string, std::string> failures_;
  std::map<std::string, std::string> units_;
  std::optional<std::string> started_;
  bool files_ = false;
};

}  // namespace mw::test
