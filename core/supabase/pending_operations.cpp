#include "core/supabase/pending_operations.hpp"

#include <string>

namespace mw::supabase {

Error not_available_yet(std::string_view operation) {
  return Error::todo(std::string(operation) + " is not available yet in the cloud back end");
}

}  // namespace mw::supabase
