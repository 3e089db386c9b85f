#pragma once

// What the emulator saw, and the faults it was told to inject.

#include "tests/support/cloud/http_types.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mw::test::cloud {

// One HTTP request as it arrived, with the status it was answered with (0
// when the connection was cut before an answer).
struct JournalEntry {
  std::string method;
  std::string path;       // undecoded
  std::string raw_query;  // undecoded, after the "?"
  std::vector<Header> headers;
  std::string body;
  int status = 0;
};

// One websocket frame, either way.
struct FrameEntry {
  bool from_client = true;
  bool binary = false;
  std::string payload;
};

// A fault for the HTTP requests that match `method` and `path` (empty: any).
// With `nth` 0 it hits every match; with n it hits the nth match only,
// counted from when the fault was added.
struct Fault {
  enum class Kind {
    status,             // answer `status`, `headers` and `body` without running the request
    delay,              // wait `delay`, then run the request
    hold,               // wait until `Journal::release_held`, then run the request
    cut_before_commit,  // close the connection without running the request
    cut_after_commit,   // run the request (its changes stay), then close without answering
  };
  std::string method;
  std::string path;
  std::size_t nth = 0;
  Kind kind = Kind::status;
  int status = 500;
  std::vector<Header> headers;
  std::string body;
  std::chrono::milliseconds delay{0};
};

class Journal {
 public:
  void record(JournalEntry entry);
  void record(FrameEntry frame);
  [[nodiscard]] std::vector<JournalEntry> requests() const;
  [[nodiscard]] std::vector<FrameEntry> frames() const;
  void clear();

  // The fault that hits this request, if any, counting the match.
  [[nodiscard]] std::optional<Fault> fault_for(const std::string& method, const std::string& path);
  void add_fault(Fault fault);
  void clear_faults();

  // Requests a hold fault stopped: each waits in `hold` until released, so
  // a test decides when the answer comes instead of guessing how long the
  // client takes. Releasing also lets through every later hold.
  void hold();
  [[nodiscard]] std::size_t held() const;
  void release_held();

 private:
  struct Armed {
    Fault fault;
    std::size_t seen = 0;
  };
  mutable std::mutex mutex_;
  std::vector<JournalEntry> requests_;
  std::vector<FrameEntry> frames_;
  std::vector<Armed> faults_;
  std::condition_variable released_changed_;
  std::size_t held_ = 0;
  bool released_ = false;
};

}  // namespace mw::test::cloud
