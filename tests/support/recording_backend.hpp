#pragma once

// A back end for tests that records every call and answers empty values, or
// fails every operation with NotFound naming it, or answers what a test put
// in `answers` for the operation.

#include <any>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "core/backend/core_backend.hpp"

namespace mw::test {

template <class Request>
Result<typename Request::Result> empty_answer() {
  if constexpr (std::is_void_v<typename Request::Result>) {
    return {};
  } else {
    return typename Request::Result{};
  }
}

// The answer a test gave: a value of the operation's result type (nothing
// for an operation without one).
template <class Request>
Result<typename Request::Result> given_answer([[maybe_unused]] const std::any& answer) {
  if constexpr (std::is_void_v<typename Request::Result>) {
    return {};
  } else {
    return std::any_cast<typename Request::Result>(answer);
  }
}

class RecordingBackend : public CoreBackend {
 public:
  struct Call {
    std::string_view operation;
    std::any request;
  };

  std::vector<Call> calls;
  bool fail = false;
  // By operation name ("fetch_note_content"), before `fail`: the error an
  // operation fails with, else the value it answers.
  std::map<std::string_view, std::function<Error()>, std::less<>> failures;
  std::map<std::string_view, std::any, std::less<>> answers;

  std::string root = "root-directory";
  std::optional<SyncJob> job;
  bool version_history = true;
  std::optional<std::string> device_id;
  FileIndexHandle file_index;

#define MW_OPERATION(Request, name, Group, Proxy, Body)                                 \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request& request) override { \
    calls.push_back({#name, request});                                                  \
    if (const auto given = failures.find(#name); given != failures.end()) {             \
      return std::unexpected(given->second());                                          \
    }                                                                                   \
    if (const auto given = answers.find(#name); given != answers.end()) {               \
      return given_answer<ops::Request>(given->second);                                 \
    }                                                                                   \
    if (fail) return std::unexpected(Error::not_found(#name));                          \
    return empty_answer<ops::Request>();                                                \
  }
#include "core/backend/operations.def"

  std::string root_id() const override { return root; }
  std::optional<SyncJob> sync_job() const override { return job; }
  bool supports_version_history() const override { return version_history; }
  std::optional<std::string> current_device_id() const override { return device_id; }
  void set_current_device_id(std::optional<std::string> id) override { device_id = std::move(id); }
  void set_file_index(FileIndexHandle index) override { file_index = std::move(index); }
  bool supports_realtime() const override { return true; }
  bool supports_cloud_encryption() const override { return true; }
};

}  // namespace mw::test
