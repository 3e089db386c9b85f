#pragma once

// Where a storage's rows and schema stand: two stamps of one storage are
// equal only when no connection committed a change in between (its own
// connection's changes by their count, any other's, of this process or
// another, by the engine's data version), so that whatever was read at one
// stamp still holds while the stamp does.

#include <cstdint>

namespace mw::local {

struct ChangeStamp {
  const void* connection = nullptr;
  std::int64_t own_changes = 0;
  std::int64_t data_version = 0;
  std::int64_t schema_version = 0;

  bool operator==(const ChangeStamp&) const = default;
};

}  // namespace mw::local
