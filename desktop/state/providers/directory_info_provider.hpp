#pragma once

// What the folder details sheet asks of the application: how many notes and
// folders lie directly in a folder, and a folder by its id for the walk up
// to the root. It only reads.

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {

class DirectoryInfoDataProvider {
 public:
  virtual ~DirectoryInfoDataProvider() = default;

  // The notes directly in the folder, none of its subfolders'.
  [[nodiscard]] virtual ProviderTask<std::vector<models::Note>> fetch_notes_in_directory(std::string directory_id) = 0;
  // The folders directly inside it.
  [[nodiscard]] virtual ProviderTask<std::vector<models::Directory>> fetch_subdirectories_in_directory(
      std::string directory_id) = 0;
  // None when no folder has the id. Declared as the note details sheet's
  // provider declares it, so that one member serves both.
  [[nodiscard]] virtual ProviderTask<std::optional<models::Directory>> fetch_directory(std::string id) = 0;
};

}  // namespace mw::state
