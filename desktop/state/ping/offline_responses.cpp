/*
 * Keeps a small queue in memory and mirrors it to a JSON file. The constructor reads the file
 * once; after that the vector is the authority, and add, remove and clear change it first and then
 * have persist write the whole queue again. A failed write is logged and not returned, so the
 * callers' results speak of the queue in memory.
 */
#include "desktop/state/ping/offline_responses.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/security/atomic_write.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

std::vector<OfflineResponse> read_responses(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // With exceptions turned off, malformed text gives a discarded value, which is no array and so
  // yields an empty queue below.
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<OfflineResponse> out;
  for (const auto& entry : parsed) {
    // One bad entry rejects the whole file, the entries read before it included.
    if (!entry.is_object()) return {};
    const auto id = entry.find("notificationId");
    const auto response = entry.find("response");
    if (id == entry.end() || response == entry.end() || !id->is_string() || !response->is_string()) return {};
    out.push_back(OfflineResponse{.notification_id = id->get<std::string>(), .response = response->get<std::string>()});
  }
  return out;
}

}  // namespace

// path() reads directory_, which is declared before entries_ and so is already set when the file
// is read; the order of the two members matters.
OfflineResponses::OfflineResponses(std::filesystem::path directory)
    : directory_(std::move(directory)), entries_(read_responses(path())) {}

bool OfflineResponses::add(std::string notification_id, std::string response, bool secret) {
  if (secret) return false;
  const bool known = std::ranges::any_of(
      entries_, [&](const OfflineResponse& entry) { return entry.notification_id == notification_id; });
  // Refused before room is made, so a repeated ping does not cost the oldest answer its place.
  // With 20 entries held, a new ping erases the first and is appended, leaving 20.
  if (known) return false;
  if (entries_.size() >= max_entries) entries_.erase(entries_.begin());
  entries_.push_back(OfflineResponse{.notification_id = std::move(notification_id), .response = std::move(response)});
  persist();
  return true;
}

void OfflineResponses::remove(const std::vector<std::string>& notification_ids) {
  std::erase_if(entries_, [&](const OfflineResponse& entry) {
    return std::ranges::find(notification_ids, entry.notification_id) != notification_ids.end();
  });
  persist();
}

std::size_t OfflineResponses::clear() {
  const std::size_t forgotten = entries_.size();
  entries_.clear();
  persist();
  return forgotten;
}

void OfflineResponses::persist() {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& entry : entries_) {
    array.push_back({{"notificationId", entry.notification_id}, {"response", entry.response}});
  }
  std::error_code made;
  std::filesystem::create_directories(directory_, made);
  security::AtomicWriteOptions options;
  options.mode = 0600;
  if (auto written = security::atomic_write(path(), array.dump(), options); !written) {
    app_state_log().error("Failed to persist offline response queue: {}", written.error().display());
  }
}

}  // namespace mw::state
