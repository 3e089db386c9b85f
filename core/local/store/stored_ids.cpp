#include "core/local/store/stored_ids.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

Uuid new_row_id(const Db& db) {
  // A fresh id is canonical; it still goes the one way into a Uuid. Should
  // that ever fail, no id could be trusted.
  auto id = security::validate_uuid(db.new_uuid_v7());
  if (!id) std::abort();
  return std::move(*id);
}

std::vector<std::string> canonical_stored_ids(const std::vector<std::string>& ids, std::string_view what) {
  std::vector<std::string> canonical;
  canonical.reserve(ids.size());
  for (const std::string& id : ids) {
    auto valid = security::validate_uuid(id);
    if (!valid) {
      spdlog::warn("Skipping an id that is no UUID in a lookup table={} id={}", what, display_lossy(id));
      continue;
    }
    canonical.push_back(std::move(*valid));
  }
  return canonical;
}

}  // namespace mw::local
