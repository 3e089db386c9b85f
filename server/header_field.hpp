#pragma once

#include <string>

namespace mw::server {

// One header that a policy adds to an answer; names are lower case.
struct HeaderField {
  std::string name;
  std::string value;
  bool operator==(const HeaderField&) const = default;
};

}  // namespace mw::server
