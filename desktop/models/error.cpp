#include "desktop/models/error.hpp"

namespace mw::models {

std::string MarblewickError::description() const {
  switch (kind) {
#define MW_MARBLEWICK_ERROR_PREFIXED(name, prefix) \
  case MarblewickErrorKind::name: return std::string(prefix) + payload;
#define MW_MARBLEWICK_ERROR_FIXED(name, text) \
  case MarblewickErrorKind::name: return text;
    MW_MARBLEWICK_ERRORS(MW_MARBLEWICK_ERROR_PREFIXED, MW_MARBLEWICK_ERROR_FIXED)
#undef MW_MARBLEWICK_ERROR_PREFIXED
#undef MW_MARBLEWICK_ERROR_FIXED
  }
  return payload;
}

std::string_view case_name(MarblewickErrorKind kind) noexcept {
  switch (kind) {
#define MW_MARBLEWICK_ERROR_NAME(name, text) \
  case MarblewickErrorKind::name: return #name;
    MW_MARBLEWICK_ERRORS(MW_MARBLEWICK_ERROR_NAME, MW_MARBLEWICK_ERROR_NAME)
#undef MW_MARBLEWICK_ERROR_NAME
  }
  return "internal";
}

}  // namespace mw::models
