#pragma once

// The index of tracked note files, as far as the local store reads it: the
// file path of each indexed note, by note id. The indexer fills it; the
// local store only reads it, under the read lock of its shared handle
// (core/backend/file_index_handle.hpp).
//
// Not thread-safe on its own: share it through `FileIndexHandle`.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mw {

class FileIndex {
 public:
  // Records the file of a note; a note already held moves to `path`.
  void insert(std::string note_id, std::filesystem::path path) {
    paths_by_note_.insert_or_assign(std::move(note_id), std::move(path));
  }

  // Forgets a note; answers whether it was held.
  bool remove(std::string_view note_id) {
    auto found = paths_by_note_.find(note_id);
    if (found == paths_by_note_.end()) return false;
    paths_by_note_.erase(found);
    return true;
  }

  // A copy of the indexed path of the note whose id is exactly `id`, or
  // nothing.
  [[nodiscard]] std::optional<std::filesystem::path> path_for_note(std::string_view id) const {
    auto found = paths_by_note_.find(id);
    if (found == paths_by_note_.end()) return std::nullopt;
    return found->second;
  }

  [[nodiscard]] std::size_t size() const noexcept { return paths_by_note_.size(); }

 private:
  std::map<std::string, std::filesystem::path, std::less<>> paths_by_note_;
};

}  // namespace mw
