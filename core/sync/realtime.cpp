#include "core/sync/realtime.hpp"

namespace mw {

void RealtimeEventProcessor::initialize_versions(std::vector<std::pair<std::string, std::int64_t>> pairs) {
  for (auto& [note_id, version] : pairs) versions.insert_or_assign(std::move(note_id), version);
}

}  // namespace mw
