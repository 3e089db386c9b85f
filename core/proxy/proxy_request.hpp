#pragma once

// The proxy protocol's requests that the core sends outside the operation
// set. The operation requests get their wire form from the operation list.

#include <string>

namespace mw::proxy {

// The `Sync` request: a variant without data, so "method" alone and no
// "data" key: {"method":"Sync"}.
[[nodiscard]] std::string sync_request_body();

}  // namespace mw::proxy
