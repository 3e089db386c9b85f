#pragma once

// Answers to pings that could not be sent for want of a network, kept until
// the connection is back: at most 20, oldest first, one per ping, in one
// file of the configuration directory ("ping_offline_responses.json",
// 0600, replaced whole by an atomic write after every change, so a failed
// write leaves the previous file).
//
// A secret answer (a ping asking for secure text) is never kept: it would
// lie in the clear on disk. Answers never reach the log.
//
// The file holds a JSON array of {"notificationId", "response"} objects. A
// file that does not read is an empty queue, left as it is until the next
// write; the limit and the one-per-ping rule are not applied on loading.
//
// One thread uses it (the GUI thread).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mw::state {

struct OfflineResponse {
  std::string notification_id;
  std::string response;

  friend bool operator==(const OfflineResponse&, const OfflineResponse&) = default;
};

class OfflineResponses {
 public:
  static constexpr std::size_t max_entries = 20;
  static constexpr std::string_view file_name = "ping_offline_responses.json";

  // Loads the queue kept in `directory`.
  explicit OfflineResponses(std::filesystem::path directory);

  // Keeps `response` for the ping; false when it is not kept: a secret, or
  // a ping that already has one (the earlier answer stays). The oldest goes
  // to make room.
  bool add(std::string notification_id, std::string response, bool secret);
  // Removes the pings' answers (answers added meanwhile for other pings
  // stay) and writes the file, changed or not.
  void remove(const std::vector<std::string>& notification_ids);
  // Forgets every answer; the number forgotten.
  std::size_t clear();

  [[nodiscard]] const std::vector<OfflineResponse>& entries() const { return entries_; }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::filesystem::path path() const { return directory_ / file_name; }

 private:
  void persist();

  std::filesystem::path directory_;
  std::vector<OfflineResponse> entries_;
};

}  // namespace mw::state
