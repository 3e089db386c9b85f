#pragma once

// A sealed note's texts as the notebook's one save reads and writes them
// (local::NoteSave's `opened` and `seal`), with the vault key the core
// object holds at the moment of the call: VaultLocked while it holds none.

#include <functional>
#include <memory>
#include <string>

#include "core/error/error.hpp"

namespace mw::ffi {

class MarblewickCore;

struct SealedSaveTexts {
  std::function<Result<std::string>(const std::string& file_text)> opened;
  std::function<Result<std::string>(std::string text)> seal;
};
[[nodiscard]] SealedSaveTexts sealed_save_texts(const std::shared_ptr<MarblewickCore>& core);

}  // namespace mw::ffi
